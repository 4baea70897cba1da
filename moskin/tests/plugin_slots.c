/* Knows the plugin only as a table of thiscall functions, called by slot. */
#include <windows.h>

#include "moskin/tests/plugin_slots.h"

/* The object starts with a pointer to its table of functions, so the first read gives the table
   and the index picks the entry. The indices 0 to 6 used below must follow the order of the
   plugin's virtual functions. */
#define SLOT(object, index) ((*(void***)(object))[index])

typedef HRESULT(WINAPI* GetObjectProc)(LONG, void**);
/* Each type must match its slot exactly. On 32-bit x86 a thiscall function takes the object in a
   register and removes its own stack arguments, so a wrong parameter list would unbalance the
   caller's stack. */
typedef HWND(__thiscall* GetWindowSlot)(void*);
typedef HRESULT(__thiscall* GetSizeSlot)(void*, SIZE*);
typedef HRESULT(__thiscall* SetBoundsSlot)(void*, const RECT*);
typedef LRESULT(__thiscall* HandleMessageSlot)(void*, UINT, WPARAM, LPARAM);
typedef HRESULT(__thiscall* GetTitleSlot)(void*, char*, LONG);
typedef HRESULT(__thiscall* AttachSlot)(void*, void*, LONG, LONG, const char*);
typedef HRESULT(__thiscall* ReleaseSlot)(void*);

HRESULT CGetObject(HMODULE library, LONG index, void** plugin) {
    GetObjectProc getObject = (GetObjectProc)(void*)GetProcAddress(library, "DllGetObject");
    /* A library without the export gives a failing code here, and plugin is left untouched. */
    if (getObject == NULL) return E_NOTIMPL;
    return getObject(index, plugin);
}
HWND CPlugin_GetWindow(void* plugin) { return ((GetWindowSlot)SLOT(plugin, 0))(plugin); }
HRESULT CPlugin_GetSize(void* plugin, SIZE* size) {
    return ((GetSizeSlot)SLOT(plugin, 1))(plugin, size);
}
HRESULT CPlugin_SetBounds(void* plugin, const RECT* bounds) {
    return ((SetBoundsSlot)SLOT(plugin, 2))(plugin, bounds);
}
LRESULT CPlugin_HandleMessage(void* plugin, UINT message, WPARAM wParam, LPARAM lParam) {
    return ((HandleMessageSlot)SLOT(plugin, 3))(plugin, message, wParam, lParam);
}
HRESULT CPlugin_GetTitle(void* plugin, char* buffer, LONG size) {
    return ((GetTitleSlot)SLOT(plugin, 4))(plugin, buffer, size);
}
HRESULT CPlugin_Attach(void* plugin, void* host, LONG reserved1, LONG reserved2,
                       const char* arguments) {
    return ((AttachSlot)SLOT(plugin, 5))(plugin, host, reserved1, reserved2, arguments);
}
HRESULT CPlugin_Release(void* plugin) { return ((ReleaseSlot)SLOT(plugin, 6))(plugin); }
