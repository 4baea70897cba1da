/* Calls of the program's exports as a separately built caller in plain C
   makes them: found by name with GetProcAddress, called __stdcall. Each
   answers the export's result, or E_NOINTERFACE when it is not exported. */
#ifndef CORVANE_PLUGINS_TEST_EXPORTS_CALLER_H
#define CORVANE_PLUGINS_TEST_EXPORTS_CALLER_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

HRESULT CallGetShellList(const char* name, void** list);
HRESULT CallGetShellTree(const char* name, void** tree);
HRESULT CallShellRegister(HWND window, UINT mask);
HRESULT CallShellUnregister(HWND window, UINT mask);
HRESULT CallShellLoadPlugin(void* host, const char* name, LONG ignored);
HRESULT CallShellUnloadPlugin(void* plugin);
HRESULT CallShellCloseHost(void* host);
HRESULT CallShellOpenHost(void** host);
HRESULT CallShellGetVersion(DWORD* version, DWORD* revision);
HRESULT CallShellTrackMenu(HMENU menu, UINT flags, LONG x, LONG y, HWND owner, UINT* chosen);
HRESULT CallShellLoadPluginLibrary(const char* name, HMODULE* library);
HRESULT CallShellGetPluginKey(void* plugin, char* buffer, LONG size);
HRESULT CallShellMovePlugin(void* plugin, void* host, LONG position);
HRESULT CallShellLoadPluginW(void* host, const WCHAR* name, LONG ignored);
HRESULT CallShellLoadPluginLibraryW(const WCHAR* name, HMODULE* library);
/* A PluginRecord's names as a plugin in plain C reads them, through the
   kit's C header: the ANSI one, and the wide one of its wide form. */
const char* CallerAnsiPluginName(const void* record);
const WCHAR* CallerWidePluginName(const void* record);

#ifdef __cplusplus
}
#endif

#endif
