/* A plugin of Moskin.dll as a separately built caller in plain C uses it:
   the library's DllGetObject by name, the object by slot (plugin_slots.c). */
#ifndef MOSKIN_TESTS_PLUGIN_SLOTS_H
#define MOSKIN_TESTS_PLUGIN_SLOTS_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

HRESULT CGetObject(HMODULE library, LONG index, void** plugin);
HWND CPlugin_GetWindow(void* plugin);
HRESULT CPlugin_GetSize(void* plugin, SIZE* size);
HRESULT CPlugin_SetBounds(void* plugin, const RECT* bounds);
LRESULT CPlugin_HandleMessage(void* plugin, UINT message, WPARAM wParam, LPARAM lParam);
HRESULT CPlugin_GetTitle(void* plugin, char* buffer, LONG size);
HRESULT CPlugin_Attach(void* plugin, void* host, LONG reserved1, LONG reserved2, const char* arguments);
HRESULT CPlugin_Release(void* plugin);

#ifdef __cplusplus
}
#endif

#endif
