/* A test plugin library written in plain C (CPlugin.dll), as a separately
   built plugin would be: it knows the shell's objects only as tables of
   thiscall functions, reaches them by slot, and lays out its own table the
   same way. Every call is logged. */
#include <windows.h>

#include <stdlib.h>

#include "plugins/tests/test_log.h"

#define SLOT(object, index) ((*(void***)(object))[index])

/* The host's slots it calls. */
typedef HWND(__thiscall* HostGetWindowSlot)(void*);
typedef LRESULT(__thiscall* HostSendMessageSlot)(void*, UINT, WPARAM, LPARAM);

typedef struct CPlugin {
    const void* const* table; /* first, where the shell looks for the slots */
    LONG index;
    char tag[32];
    void* host;
} CPlugin;

static LONG g_made = 0;

static HWND __thiscall CPlugin_GetWindow(CPlugin* self) {
    TestLog("%s GetWindow", self->tag);
    return NULL;
}

static HRESULT __thiscall CPlugin_GetSize(CPlugin* self, SIZE* size) {
    TestLog("%s GetSize", self->tag);
    size->cx = 0;
    size->cy = 0;
    return S_OK;
}

static HRESULT __thiscall CPlugin_SetBounds(CPlugin* self, const RECT* bounds) {
    (void)bounds;
    TestLog("%s SetBounds", self->tag);
    return E_NOTIMPL;
}

static LRESULT __thiscall CPlugin_HandleMessage(CPlugin* self, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    TestLog("%s HandleMessage %u", self->tag, message);
    return 0;
}

static HRESULT __thiscall CPlugin_GetTitle(CPlugin* self, LPSTR buffer, LONG size) {
    if (buffer == NULL || size <= 0) return E_INVALIDARG;
    lstrcpynA(buffer, self->tag, size);
    return S_OK;
}

static HRESULT __thiscall CPlugin_Attach(CPlugin* self, void* host, LONG reserved1, LONG reserved2,
                                         LPCSTR arguments) {
    HWND hostWindow;
    TestLog("%s Attach %ld %ld %s", self->tag, reserved1, reserved2,
            arguments ? arguments : "(null)");
    self->host = host;
    /* The host from C: its window (slot 1), and a layout request (slot 2). */
    hostWindow = ((HostGetWindowSlot)SLOT(host, 1))(host);
    TestLog("%s host window %s", self->tag, hostWindow ? "yes" : "none");
    ((HostSendMessageSlot)SLOT(host, 2))(host, WM_USER + 1, 0, 0);
    return S_OK;
}

static HRESULT __thiscall CPlugin_Release(CPlugin* self) {
    TestLog("%s Release", self->tag);
    free(self);
    return S_OK;
}

static const void* const kTable[7] = {
    (const void*)CPlugin_GetWindow,     (const void*)CPlugin_GetSize,
    (const void*)CPlugin_SetBounds,     (const void*)CPlugin_HandleMessage,
    (const void*)CPlugin_GetTitle,      (const void*)CPlugin_Attach,
    (const void*)CPlugin_Release,
};

__declspec(dllexport) HRESULT WINAPI DllGetObject(LONG index, void** plugin) {
    CPlugin* made;
    if (index < 0) return E_FAIL;
    made = (CPlugin*)calloc(1, sizeof(CPlugin));
    if (made == NULL) return E_OUTOFMEMORY;
    made->table = kTable;
    made->index = index;
    wsprintfA(made->tag, "C%ld#%ld", index, ++g_made);
    *plugin = made;
    return S_OK;
}
