// Window class and window procedure helpers, window icons and switching.
#include "platform/brisel.h"
#include "core/result.h"
#include "kit/shell_api.h"
#include "core/window_object.h"

HRESULT WINAPI BriselRegisterClass(const WNDCLASSA* description) {
    if (description == nullptr) return E_INVALIDARG;
    WNDCLASSA cls = *description;
    // A class without instance serves windows created with the executable's.
    if (cls.hInstance == nullptr) cls.hInstance = GetModuleHandleA(nullptr);
    if (RegisterClassA(&cls) != 0) return S_OK;
    DWORD error = GetLastError();
    if (error == ERROR_CLASS_ALREADY_EXISTS) return S_FALSE;
    return error != 0 ? ToResult(error) : E_FAIL;
}

LRESULT WINAPI BriselWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ShellWindow* object = WindowObject<ShellWindow>(window, message, lParam);
    // Messages before WM_NCCREATE (WM_GETMINMAXINFO) have no object yet.
    if (object == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    return object->HandleMessage(window, message, wParam, lParam);
}

HICON WINAPI GetWindowIcon(HWND window, int size) {
    if (!IsWindow(window)) return nullptr;
    DWORD_PTR answer = 0;
    // One question to the window at most: a hung program must not stall the
    // shell's only thread, and every send to another process costs a round trip.
    const UINT flags = SMTO_ABORTIFHUNG | SMTO_BLOCK;
    if (size <= 16) {
        // ICON_SMALL2 gives the window's small icon, or one made from its large icon.
        if (SendMessageTimeoutA(window, WM_GETICON, ICON_SMALL2, 0, flags, 200, &answer) && answer)
            return reinterpret_cast<HICON>(answer);
        HICON icon = reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICONSM));
        if (icon) return icon;
        return reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
    }
    if (SendMessageTimeoutA(window, WM_GETICON, ICON_BIG, 0, flags, 200, &answer) && answer)
        return reinterpret_cast<HICON>(answer);
    return reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON));
}

// Nothing here waits for the window's thread: the restore and the raise are
// queued to it, so a program that does not answer cannot hold the caller.
void WINAPI BriselSwitchToThisWindow(HWND window, BOOL altTab) {
    (void)altTab;
    if (!IsWindow(window)) return;
    if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
    SetForegroundWindow(window);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_ASYNCWINDOWPOS);
}
