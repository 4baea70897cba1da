#include "desktop/dialog_keys.h"

#include "desktop/desktop_service.h"

namespace {

// The first request again this long after the dialog was asked for, each
// next one twice as late, the last one at kLastAsk.
const DWORD kFirstAsk = 100;
const DWORD kLastAsk = 1600;
const UINT kTick = 50;

struct Asking {
    int depth = 0;    // dialogs open through WithDialogKeys
    DWORD since = 0;  // when the last one was asked for
    DWORD next = 0;   // how long after since the next request goes; 0: no more
};

Asking g_asking;

bool IsEdit(HWND window) {
    char name[8] = "";
    return GetClassNameA(window, name, sizeof(name)) > 0 && lstrcmpiA(name, "Edit") == 0;
}

// The front window when it is a dialog of the desktop's on this thread.
HWND DesktopDialogInFront(HWND desktop) {
    HWND front = GetForegroundWindow();
    if (front == nullptr || IsDesktopFront(desktop, front) ||
        GetWindow(front, GW_OWNER) != desktop ||
        GetWindowThreadProcessId(front, nullptr) != GetCurrentThreadId() ||
        !IsWindowVisible(front))
        return nullptr;
    return front;
}

// The platform asks the display for the keyboard whenever the focus moves:
// to the dialog and back to where it was, its text selection kept (a combo
// box selects all of its text as it takes the focus).
void AskAgain(HWND dialog) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetCurrentThreadId(), &info)) return;
    HWND focus = info.hwndFocus;
    if (focus == nullptr || (focus != dialog && !IsChild(dialog, focus))) return;
    DWORD start = 0, end = 0;
    const bool edit = IsEdit(focus);
    if (edit)
        SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
    if (focus == dialog) {
        SetFocus(nullptr);
    } else {
        SetFocus(dialog);
    }
    SetFocus(focus);
    if (edit) SendMessageA(focus, EM_SETSEL, start, end);
}

}  // namespace

int WithDialogKeys(HWND desktop, int (*dialog)(HWND desktop, void* context), void* context) {
    // A dialog opened over another one is asked for from its start.
    ++g_asking.depth;
    g_asking.since = GetTickCount();
    g_asking.next = kFirstAsk;
    SetTimer(desktop, kDialogKeysTimer, kTick, nullptr);
    int answer = dialog(desktop, context);
    if (--g_asking.depth == 0) {
        KillTimer(desktop, kDialogKeysTimer);
        g_asking = Asking();
    }
    return answer;
}

void DialogKeysTick(HWND desktop) {
    if (g_asking.depth == 0 || g_asking.next == 0) {
        KillTimer(desktop, kDialogKeysTimer);
        return;
    }
    if (GetTickCount() - g_asking.since < g_asking.next) return;
    g_asking.next = g_asking.next >= kLastAsk ? 0 : g_asking.next * 2;
    if (g_asking.next == 0) KillTimer(desktop, kDialogKeysTimer);
    if (HWND dialog = DesktopDialogInFront(desktop)) AskAgain(dialog);
}
