// Starts the Wine session's desktop process and waits until its tray window
// is up. Run first in a new session, detached from any pipe, so that the
// desktop process (which inherits the standard handles of the program that
// starts it) holds no pipe of a test runner open.
#include <windows.h>

int main() {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    for (int wait = 0; wait < 500 && FindWindowA("Shell_TrayWnd", nullptr) == nullptr; ++wait) Sleep(20);
    if (window) DestroyWindow(window);
    return window ? 0 : 1;
}
