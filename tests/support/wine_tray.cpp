/*
 * Finds another process's tray window and removes it by way of its parent: DestroyWindow refuses a
 * window of another thread, but destroying a parent takes its children along.
 */
#include "tests/support/wine_tray.h"

#include "tests/support/windows.h"

HWND FindForeignTrayWindow() {
    const DWORD self = GetCurrentProcessId();
    return FindTopLevelWindow([self](HWND, DWORD process, const std::string& className) {
        return className == "Shell_TrayWnd" && process != self;
    });
}

bool VacateWineTray() {
    // Each try waits up to 50 times 20 ms, so five take about five seconds at most.
    for (int attempt = 0; attempt < 5; ++attempt) {
        HWND tray = FindForeignTrayWindow();
        if (tray == nullptr) return true;
        HWND adopter = CreateWindowExA(0, "STATIC", "tray adopter", WS_POPUP, 0, 0, 1, 1, nullptr,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
        if (adopter == nullptr) return false;
        SetParent(tray, adopter);
        DestroyWindow(adopter);
        // The window belongs to explorer's thread; let it go there.
        for (int wait = 0; wait < 50 && IsWindow(tray); ++wait) Sleep(20);
    }
    return FindForeignTrayWindow() == nullptr;
}
