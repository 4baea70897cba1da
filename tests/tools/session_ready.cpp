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
#include <windows.h>
#include <string.h>

int main(int argc, char** argv) {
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
