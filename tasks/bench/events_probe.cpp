// Which of the platform's notifications reach a program from another
// process's windows: run it, and it starts itself again as that other
// process, which makes, changes and closes its windows step by step; or give
// it a program to start, whose first window it minimizes, restores and
// closes. It prints each step (standard error), each window event and shell
// hook message it gets, and each change of the other windows' state it sees
// by looking every 3 ms, with the milliseconds since its start.
//   events_probe [program]
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <string>

// Zero until main registers the message; ProbeProc already runs before that, while its window is
// being created.
static UINT g_shellHook;
// Both processes count from the same tick: main passes its own value to the second process on the
// command line.
static DWORD g_start;
// While this is 0, WinEvent lets windows of every process through; main sets it before its first
// Pump, so no callback runs without it.
static DWORD g_childPid;
static HWND g_probe;
// State bits are 1 for exists, 2 for visible and 4 for minimized; -1 means not looked at yet.
// Slots are never given back, so top-level windows created after the eighth are not watched.
static HWND g_watch[8]; static int g_watchState[8]; static int g_nwatch;

static const char* EventName(DWORD e) {
    switch (e) {
    case EVENT_OBJECT_CREATE: return "OBJECT_CREATE";
    case EVENT_OBJECT_DESTROY: return "OBJECT_DESTROY";
    case EVENT_OBJECT_SHOW: return "OBJECT_SHOW";
    case EVENT_OBJECT_HIDE: return "OBJECT_HIDE";
    case EVENT_OBJECT_NAMECHANGE: return "OBJECT_NAMECHANGE";
    case EVENT_OBJECT_LOCATIONCHANGE: return "OBJECT_LOCATIONCHANGE";
    case EVENT_OBJECT_REORDER: return "OBJECT_REORDER";
    case EVENT_OBJECT_FOCUS: return "OBJECT_FOCUS";
    case EVENT_OBJECT_STATECHANGE: return "OBJECT_STATECHANGE";
    case EVENT_SYSTEM_FOREGROUND: return "SYSTEM_FOREGROUND";
    case EVENT_SYSTEM_MINIMIZESTART: return "SYSTEM_MINIMIZESTART";
    case EVENT_SYSTEM_MINIMIZEEND: return "SYSTEM_MINIMIZEEND";
    case EVENT_SYSTEM_MOVESIZESTART: return "SYSTEM_MOVESIZESTART";
    case EVENT_SYSTEM_MOVESIZEEND: return "SYSTEM_MOVESIZEEND";
    case EVENT_SYSTEM_CAPTURESTART: return "SYSTEM_CAPTURESTART";
    case EVENT_SYSTEM_CAPTUREEND: return "SYSTEM_CAPTUREEND";
    case EVENT_OBJECT_PARENTCHANGE: return "OBJECT_PARENTCHANGE";
    }
    // The buffer is shared between calls, so a result must be printed before the next unknown
    // event is named.
    static char b[32]; sprintf(b, "0x%04lx", e); return b;
}

static void CALLBACK WinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG obj, LONG child, DWORD, DWORD) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // A destroyed window may be gone by the time its event arrives, leaving pid at 0. Destroy
    // events therefore pass whatever their process, and some printed ones can belong to other
    // programs.
    if (hwnd == nullptr || (g_childPid && pid != g_childPid)) {
        if (event != EVENT_OBJECT_DESTROY || hwnd == nullptr) return;
    }
    if (event == EVENT_OBJECT_LOCATIONCHANGE && obj != OBJID_WINDOW) return;
    if (obj == OBJID_CURSOR || obj == OBJID_CARET) return;
    bool top = GetAncestor(hwnd, GA_PARENT) == GetDesktopWindow();
    // The -1 equals no real state, so the next PollWatch prints the window's first state even if
    // it is already gone.
    if (top && event == EVENT_OBJECT_CREATE && g_nwatch < 8) { g_watch[g_nwatch] = hwnd; g_watchState[g_nwatch++] = -1; }
    printf("%6lu winevent %-22s hwnd=%p obj=%ld child=%ld top=%d pid=%lu\n", GetTickCount() - g_start,
           EventName(event), hwnd, obj, child, top ? 1 : 0, pid);
    fflush(stdout);
}

static LRESULT CALLBACK ProbeProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The second test keeps message 0 (WM_NULL) from being taken for a shell hook message while
    // nothing is registered.
    if (m == g_shellHook && g_shellHook) {
        printf("%6lu shellhook code=%u hwnd=%p\n", GetTickCount() - g_start, (unsigned)wp, (void*)lp);
        fflush(stdout);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

static void PollWatch() {
    for (int i = 0; i < g_nwatch; ++i) {
        HWND h = g_watch[i];
        // A shown window gives 1 | 2 = 3, a minimized one that still has WS_VISIBLE gives 7, a
        // hidden one 1 and a destroyed one 0.
        int st = IsWindow(h) ? (1 | ((GetWindowLongA(h, GWL_STYLE) & WS_VISIBLE) ? 2 : 0) | ((GetWindowLongA(h, GWL_STYLE) & WS_MINIMIZE) ? 4 : 0)) : 0;
        if (st != g_watchState[i]) { g_watchState[i] = st; printf("%6lu state hwnd=%p exists=%d visible=%d min=%d\n", GetTickCount() - g_start, h, st&1, (st>>1)&1, (st>>2)&1); fflush(stdout);} }
}
static void Step(const char* what) { fprintf(stderr, "%6lu step %s\n", GetTickCount() - g_start, what); fflush(stderr); }
// Out-of-context event callbacks are delivered while this thread fetches messages, so WinEvent's
// output appears from in here. In the acting process the watch list is empty and PollWatch does
// nothing.
static void Pump(DWORD ms) {
    DWORD end = GetTickCount() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) { TranslateMessage(&msg); DispatchMessageA(&msg); }
        // The signed difference survives the tick count wrapping: from 0xFFFFFFF0, 300 ms ends at
        // 0x11C, and the subtraction still gives 300.
        LONG left = (LONG)(end - GetTickCount());
        if (left <= 0) return;
        // Any message ends the wait early; otherwise the short timeout brings the next poll, cut
        // to what is left, such as 2 ms.
        MsgWaitForMultipleObjects(0, 0, FALSE, left < 3 ? left : 3, QS_ALLINPUT);
        PollWatch();
    }
}

// Runs in the second process. Each step is followed by 300 ms of pumping, so that the
// notifications it causes stand apart from the next step's.
static int Act(DWORD start) {
    g_start = start;
    WNDCLASSA c = {}; c.lpfnWndProc = DefWindowProcA; c.hInstance = GetModuleHandleA(0); c.lpszClassName = "ProbeActor";
    c.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    RegisterClassA(&c);
    Pump(300);
    Step("CreateWindow (hidden)");
    HWND w = CreateWindowExA(0, "ProbeActor", "first", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, 0, 0, c.hInstance, 0);
    Pump(300); Step("ShowWindow SW_SHOW"); ShowWindow(w, SW_SHOW); Pump(300);
    Step("SetWindowText"); SetWindowTextA(w, "second"); Pump(300);
    Step("ShowWindow SW_MINIMIZE"); ShowWindow(w, SW_MINIMIZE); Pump(300);
    Step("ShowWindow SW_RESTORE"); ShowWindow(w, SW_RESTORE); Pump(300);
    Step("SC_MINIMIZE via DefWindowProc"); SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0); Pump(300);
    Step("SC_RESTORE via DefWindowProc"); SendMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0); Pump(300);
    // Created before its step line is printed, so its events can carry an earlier time than that
    // line.
    HWND w2 = CreateWindowExA(0, "ProbeActor", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 300, 200, 0, 0, c.hInstance, 0);
    Step("second window created visible"); Pump(300);
    Step("SetForegroundWindow first"); SetForegroundWindow(w); Pump(300);
    Step("FlashWindow"); FlashWindow(w, TRUE); Pump(300);
    Step("SetWindowPos HIDEWINDOW"); SetWindowPos(w, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW); Pump(300);
    Step("SetWindowPos SHOWWINDOW"); SetWindowPos(w, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW); Pump(300);
    Step("SetWindowLong EXSTYLE toolwindow"); SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) | WS_EX_TOOLWINDOW); Pump(300);
    Step("SetWindowLong EXSTYLE back"); SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW); Pump(300);
    Step("SetWindowLong GWL_HWNDPARENT (owner)"); SetWindowLongA(w, GWL_HWNDPARENT, (LONG)(LONG_PTR)w2); Pump(300);
    // Changes the text without sending the window a message, unlike SetWindowTextA above.
    Step("DefWindowProc WM_SETTEXT direct (bypass)"); DefWindowProcA(w, WM_SETTEXT, 0, (LPARAM)"third"); Pump(300);
    Step("ShowWindow SW_HIDE"); ShowWindow(w, SW_HIDE); Pump(300);
    Step("ShowWindow SW_SHOW"); ShowWindow(w, SW_SHOW); Pump(300);
    // The first window goes before its owner, since destroying the owner would take it along and
    // merge the two steps.
    Step("DestroyWindow first"); DestroyWindow(w); Pump(300);
    Step("WM_CLOSE second (DefWindowProc -> DestroyWindow)"); SendMessageA(w2, WM_CLOSE, 0, 0); Pump(300);
    Step("exit");
    return 0;
}

struct F { DWORD pid; HWND w; };
// Returning FALSE stops the enumeration at the first visible window of the process that has no
// owner; with no match, w stays null.
static BOOL CALLBACK FindMain(HWND h, LPARAM l) { F* f = (F*)l; DWORD p; GetWindowThreadProcessId(h, &p);
    if (p == f->pid && IsWindowVisible(h) && !GetWindow(h, GW_OWNER)) { f->w = h; return FALSE; } return TRUE; }
int main(int argc, char** argv) {
    // Both words are needed: "act 5000" plays the steps with times counted from tick 5000, while
    // "act" alone is taken as a program to start.
    if (argc > 2 && !strcmp(argv[1], "act")) return Act(strtoul(argv[2], 0, 10));
    g_start = GetTickCount();
    WNDCLASSA c = {}; c.lpfnWndProc = ProbeProc; c.hInstance = GetModuleHandleA(0); c.lpszClassName = "ProbeListener";
    RegisterClassA(&c);
    g_probe = CreateWindowExA(0, "ProbeListener", "probe", WS_POPUP, 0, 0, 1, 1, 0, 0, c.hInstance, 0);
    g_shellHook = RegisterWindowMessageA("SHELLHOOK");
    // Cleared so that the error printed below cannot be left over from an earlier call.
    SetLastError(0);
    BOOL reg = RegisterShellHookWindow(g_probe);
    printf("RegisterShellHookWindow -> %d (error %lu), SHELLHOOK message %u\n", reg, GetLastError(), g_shellHook);
    // Installed before the other process starts, so that its first window is not missed. It covers
    // all processes but this one; WinEvent narrows that to the started one.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, 0, WinEvent, 0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    printf("SetWinEventHook -> %p\n", hook);
    const char* program = argc > 1 ? argv[1] : nullptr;
    char cmd[512];
    char self[MAX_PATH]; GetModuleFileNameA(0, self, MAX_PATH);
    // The argument is used as the whole command line, while this program's own path is quoted
    // because it may contain spaces.
    if (program) snprintf(cmd, sizeof cmd, "%s", program);
    else snprintf(cmd, sizeof cmd, "\"%s\" act %lu", self, g_start);
    STARTUPINFOA si = {}; si.cb = sizeof si; PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(0, cmd, 0, 0, FALSE, 0, 0, 0, &si, &pi)) { printf("CreateProcess failed %lu\n", GetLastError()); return 1; }
    g_childPid = pi.dwProcessId;
    if (program) {
        // A real program: wait for its window, then drive it as a user would.
        Pump(2500);
        HWND w = 0;
        F f = {pi.dwProcessId, 0};
        EnumWindows(FindMain, (LPARAM)&f);
        w = f.w;
        printf("%6lu main window %p\n", GetTickCount() - g_start, w); fflush(stdout);
        // Posted, not sent, so a program that is slow to answer does not hold up the pumping and
        // polling here.
        Step("post SC_MINIMIZE"); PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0); Pump(500);
        Step("post SC_RESTORE"); PostMessageA(w, WM_SYSCOMMAND, SC_RESTORE, 0); Pump(500);
        Step("post WM_CLOSE"); PostMessageA(w, WM_CLOSE, 0, 0); Pump(1500);
    } else {
        // Waits in slices of 100 ms instead of on the process handle, so that events keep being
        // printed while the steps run.
        for (;;) { Pump(100); DWORD code; if (GetExitCodeProcess(pi.hProcess, &code) && code != STILL_ACTIVE) break; }
        // Events still queued when the process ended are printed in this last stretch.
        Pump(300);
    }
    return 0;
}
