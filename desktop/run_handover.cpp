#include "desktop/run_handover.h"

#include <new>

#include "desktop/desktop_service.h"

namespace {

// How long after the dialog closed the started program's window may still
// come up, and how long after that the desktop may take the front from it.
const DWORD kWaitForWindow = 8000;
const DWORD kHoldFront = 3000;
const UINT kTick = 100;

// The top-level windows that were there before; a window not among them is
// new. At most this many are remembered; the rest count as old.
const int kMostKnown = 8192;

struct Handover {
    HWND* known = nullptr;
    int knownCount = 0;
    bool dialogOpen = false;
    DWORD closedAt = 0;   // when the dialog returned
    HWND started = nullptr;
    DWORD foundAt = 0;
};

Handover g_handover;

BOOL CALLBACK Remember(HWND window, LPARAM) {
    if (g_handover.knownCount < kMostKnown) g_handover.known[g_handover.knownCount++] = window;
    return TRUE;
}

bool Known(HWND window) {
    for (int i = 0; i < g_handover.knownCount; ++i)
        if (g_handover.known[i] == window) return true;
    return false;
}

// A window a user would switch to: shown, not owned, not a tool window, of
// another program.
bool IsProgramWindow(HWND window) {
    if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return false;
    if ((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process != GetCurrentProcessId();
}

BOOL CALLBACK FindNew(HWND window, LPARAM) {
    if (Known(window) || !IsProgramWindow(window)) return TRUE;
    g_handover.started = window;
    return FALSE;
}

void Finish(HWND desktop) {
    KillTimer(desktop, kRunHandoverTimer);
    delete[] g_handover.known;
    g_handover = Handover();
}

// The front is the shell's: the desktop, nothing, or a window of this thread
// that is not the dialog's.
bool FrontIsTheShells(HWND desktop) {
    HWND front = GetForegroundWindow();
    return front == nullptr || IsDesktopFront(desktop, front);
}

}  // namespace

int RunWithHandover(HWND desktop, int (*dialog)(HWND desktop, void* context), void* context) {
    if (g_handover.known != nullptr) Finish(desktop);
    g_handover.known = new (std::nothrow) HWND[kMostKnown];
    if (g_handover.known != nullptr) {
        EnumWindows(Remember, 0);
        g_handover.dialogOpen = true;
        SetTimer(desktop, kRunHandoverTimer, kTick, nullptr);
    }
    int answer = dialog(desktop, context);
    if (g_handover.known != nullptr) {
        g_handover.dialogOpen = false;
        g_handover.closedAt = GetTickCount();
        RunHandoverTick(desktop);
    }
    return answer;
}

void RunHandoverTick(HWND desktop) {
    if (g_handover.known == nullptr) {
        KillTimer(desktop, kRunHandoverTimer);
        return;
    }
    if (g_handover.dialogOpen) {
        // The dialog takes the keys as soon as it shows.
        if (FrontIsTheShells(desktop)) {
            GUITHREADINFO info = {};
            info.cbSize = sizeof(info);
            HWND dialog = nullptr;
            if (GetGUIThreadInfo(GetCurrentThreadId(), &info)) dialog = info.hwndActive;
            if (dialog == nullptr || dialog == desktop) {
                dialog = FindWindowExA(nullptr, nullptr, "#32770", nullptr);
                while (dialog != nullptr && GetWindow(dialog, GW_OWNER) != desktop)
                    dialog = FindWindowExA(nullptr, dialog, "#32770", nullptr);
            }
            if (dialog != nullptr && IsWindowVisible(dialog)) SetForegroundWindow(dialog);
        }
        return;
    }
    DWORD now = GetTickCount();
    if (g_handover.started == nullptr) {
        EnumWindows(FindNew, 0);
        if (g_handover.started == nullptr) {
            if (now - g_handover.closedAt > kWaitForWindow) Finish(desktop);
            return;
        }
        g_handover.foundAt = now;
    }
    HWND started = g_handover.started;
    if (!IsWindow(started) || now - g_handover.foundAt > kHoldFront) {
        Finish(desktop);
        return;
    }
    HWND front = GetForegroundWindow();
    if (FrontIsTheShells(desktop)) {
        SetForegroundWindow(started);
    } else if (front != started && GetAncestor(front, GA_ROOTOWNER) != started) {
        // The user went elsewhere: that is their choice.
        Finish(desktop);
    }
}
