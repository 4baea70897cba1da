// Starts the Wine session's desktop process and waits until its tray window
// is up. Run first in a new session, detached from any pipe, so that the
// desktop process (which inherits the standard handles of the program that
// starts it) holds no pipe of a test runner open.
//
// With --keep it then stays, holding a hidden window, until the session is
// ended: Wine's desktop process quits soon after the last program of the
// session, and the next program would bring it back with a new tray window.
//
// With --wait-for CLASS it waits (up to a minute) until a window of that
// class is there instead, and answers 0 when it came.
//
// With --hold it holds the session open with no window at all, so that an
// end of the session (which ends the programs with windows) does not end
// it; one holder is enough, a second one ends at once.
//
// With --programs it prints the programs that an end of the session would
// ask, one line each: the program's file name, a colon and the title of
// its first window that has one.
//
// With --follow-shell it waits while the session has a shell (its desktop
// window) or the shell's watcher (its window), following each shell the
// watcher starts again after a fault; it prints "restarted" when it finds
// a shell to follow, and at the end "shell N", N the exit code of the last
// shell it saw end (nothing when it saw none).
#include <windows.h>
#include <stdio.h>
#include <string.h>

namespace {

// The windows an end of the session asks, as the platform picks them:
// top-level, not a thread's input-method window, not the desktop's own.
struct Programs {
    DWORD desktop = 0;
    DWORD ids[256] = {};
    HWND titled[256] = {};
    int count = 0;
};

BOOL CALLBACK AddProgram(HWND window, LPARAM context) {
    Programs& programs = *reinterpret_cast<Programs*>(context);
    char name[8] = "";
    if (GetClassNameA(window, name, sizeof(name)) > 0 && lstrcmpiA(name, "IME") == 0) return TRUE;
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (id == 0 || id == programs.desktop || id == GetCurrentProcessId()) return TRUE;
    int at = 0;
    while (at < programs.count && programs.ids[at] != id) ++at;
    if (at == programs.count) {
        if (programs.count == 256) return TRUE;
        programs.ids[programs.count++] = id;
    }
    if (programs.titled[at] == nullptr && GetWindowTextLengthA(window) > 0)
        programs.titled[at] = window;
    return TRUE;
}

int ListPrograms() {
    static Programs programs;
    GetWindowThreadProcessId(GetDesktopWindow(), &programs.desktop);
    EnumWindows(AddProgram, reinterpret_cast<LPARAM>(&programs));
    for (int i = 0; i < programs.count; ++i) {
        char path[MAX_PATH] = "?";
        DWORD length = sizeof(path);
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, programs.ids[i]);
        if (process == nullptr || !QueryFullProcessImageNameA(process, 0, path, &length))
            lstrcpyA(path, "?");
        if (process != nullptr) CloseHandle(process);
        const char* file = path;
        for (const char* c = path; *c != 0; ++c)
            if (*c == '\\' || *c == '/') file = c + 1;
        char title[256] = "";
        if (programs.titled[i] != nullptr) GetWindowTextA(programs.titled[i], title, sizeof(title));
        printf("%s: %s\n", file, title);
    }
    fflush(stdout);
    return 0;
}

int FollowShell() {
    bool seen = false;
    DWORD last = 0;
    for (;;) {
        HWND desktop = FindWindowA("DesktopBackgroundClass", nullptr);
        DWORD id = 0;
        if (desktop != nullptr) GetWindowThreadProcessId(desktop, &id);
        HANDLE shell = id != 0 ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, id)
                               : nullptr;
        if (shell != nullptr) {
            if (!seen) {
                printf("restarted\n");
                fflush(stdout);
            }
            WaitForSingleObject(shell, INFINITE);
            GetExitCodeProcess(shell, &last);
            CloseHandle(shell);
            seen = true;
            continue;
        }
        // Without its watcher no shell comes back.
        if (FindWindowA("CorvaneWatcher", nullptr) == nullptr) break;
        Sleep(100);
    }
    if (seen) printf("shell %lu\n", static_cast<unsigned long>(last));
    fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "--programs") == 0) return ListPrograms();
    if (argc > 1 && strcmp(argv[1], "--follow-shell") == 0) return FollowShell();
    if (argc > 1 && strcmp(argv[1], "--hold") == 0) {
        HANDLE held = CreateMutexA(nullptr, FALSE, "CorvaneSessionHolder");
        if (held == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 0;
        Sleep(INFINITE);
        return 0;
    }
    if (argc > 2 && strcmp(argv[1], "--wait-for") == 0) {
        for (int wait = 0; wait < 3000; ++wait) {
            if (FindWindowA(argv[2], nullptr) != nullptr) return 0;
            Sleep(20);
        }
        return 1;
    }
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return 1;
    for (int wait = 0; wait < 500 && FindWindowA("Shell_TrayWnd", nullptr) == nullptr; ++wait) Sleep(20);
    if (argc > 1 && strcmp(argv[1], "--keep") == 0) {
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    }
    DestroyWindow(window);
    return 0;
}
