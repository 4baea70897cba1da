/*
 * Registers a class and then creates its window, undoing the registration when the creation fails.
 */
#include "core/standin_window.h"

#include "core/trace.h"
#include "platform/brisel.h"

HRESULT CreateStandInWindow(const WNDCLASSA& cls, LPCSTR title, HWND parent, HINSTANCE instance,
                            HWND* window) {
    *window = nullptr;
    if (BriselRegisterClass(&cls) < 0) {
        Trace("no window class %s (error %lu)", cls.lpszClassName, GetLastError());
        // The caller gets this code whatever the cause; only the trace carries the actual error.
        return E_OUTOFMEMORY;
    }
    *window = CreateWindowExA(0, cls.lpszClassName, title, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                              0, 0, 100, 100, parent, nullptr, instance, nullptr);
    if (*window != nullptr) return S_OK;
    // Traced before the class is unregistered, since that call can overwrite the last error.
    Trace("no %s window (error %lu)", cls.lpszClassName, GetLastError());
    UnregisterClassA(cls.lpszClassName, instance);
    return E_OUTOFMEMORY;
}
