/* WindowNotices.dll: global hooks that tell the shell's task list of window
 * changes in every program, where the platform tells it nothing. It runs
 * inside every program the hooks enter, so it does nothing but tell: no
 * allocation, no wait, no call that sends a message; a notice is one posted
 * message, and everything else returns at once. */
#include <windows.h>

#include "platform/window_notices.h"

/* Per process: the listener and the message, looked up when none is known
 * (the shell starting again makes a new listener); a notice that finds none
 * is dropped, as the shell lists every window when it starts. */
static HWND g_listener;
static DWORD g_listenerProcess;
static UINT g_message;

static BOOL FindListener(void) {
    if (g_message == 0) g_message = RegisterWindowMessageA(WINDOW_NOTICES_MESSAGE);
    g_listener = FindWindowExA(HWND_MESSAGE, NULL, WINDOW_NOTICES_CLASS, NULL);
    g_listenerProcess = 0;
    if (g_listener != NULL) GetWindowThreadProcessId(g_listener, &g_listenerProcess);
    return g_listener != NULL && g_message != 0;
}

static void Tell(UINT kind, UINT detail, HWND window) {
    WPARAM what = (WPARAM)((kind & 0xFF) | ((detail & 0xFF) << 8));
    if (window == NULL) return;
    if (g_listener == NULL && !FindListener()) return;
    /* The shell looks at its own windows itself. */
    if (g_listenerProcess == GetCurrentProcessId()) return;
    if (PostMessageA(g_listener, g_message, what, (LPARAM)window)) return;
    /* Gone (the shell ended or started again): found again, later. */
    g_listener = NULL;
    if (FindListener() && g_listenerProcess != GetCurrentProcessId())
        PostMessageA(g_listener, g_message, what, (LPARAM)window);
}

/* A window of this thread: its style is read without asking anyone. */
static BOOL IsTopLevel(HWND window) {
    return window != NULL && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) == 0;
}

LRESULT CALLBACK WindowNoticeCbt(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const CBT_CREATEWNDA* create = (const CBT_CREATEWNDA*)lParam;
        if (create != NULL && create->lpcs != NULL && (create->lpcs->style & WS_CHILD) == 0)
            Tell(WINDOW_NOTICE_CREATING, 0, (HWND)wParam);
    } else if (code == HCBT_DESTROYWND) {
        if (IsTopLevel((HWND)wParam)) Tell(WINDOW_NOTICE_DESTROYING, 0, (HWND)wParam);
    } else if (code == HCBT_ACTIVATE) {
        Tell(WINDOW_NOTICE_ACTIVATING, 0, (HWND)wParam);
    } else if (code == HCBT_MINMAX) {
        if (IsTopLevel((HWND)wParam)) Tell(WINDOW_NOTICE_MINMAX, LOWORD(lParam), (HWND)wParam);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

/* On the desktop window's thread: what the platform tells its taskbar, a
 * WM_PARENTNOTIFY for each top-level window made, destroyed, activated or
 * drawn again. */
LRESULT CALLBACK WindowNoticeMessages(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* message = (const MSG*)lParam;
    if (code == HC_ACTION && wParam == PM_REMOVE && message != NULL &&
        message->message == WM_PARENTNOTIFY) {
        switch (LOWORD(message->wParam)) {
        case WM_CREATE:
            Tell(WINDOW_NOTICE_CREATED, 0, (HWND)message->lParam);
            break;
        case WM_DESTROY:
            Tell(WINDOW_NOTICE_DESTROYED, 0, (HWND)message->lParam);
            break;
        case WM_NCACTIVATE:
            Tell(WINDOW_NOTICE_ACTIVATED, 0, (HWND)message->lParam);
            break;
        case WM_NCPAINT:
            Tell(WINDOW_NOTICE_REDRAWN, 0, (HWND)message->lParam);
            break;
        default:
            break;
        }
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
