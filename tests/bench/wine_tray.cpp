/*
 * Gets rid of another process's Shell_TrayWnd window by making it the child of a temporary window
 * and destroying that parent. DestroyWindow refuses a window of another thread, hence the detour.
 */
#include "tests/bench/wine_tray.h"

namespace {

struct Search {
    HWND found;
};

BOOL CALLBACK FindTray(HWND window, LPARAM context) {
    char name[32];
    if (!GetClassNameA(window, name, sizeof(name)) || lstrcmpA(name, "Shell_TrayWnd") != 0) return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // A tray window of this process is left alone.
    if (process == GetCurrentProcessId()) return TRUE;
    reinterpret_cast<Search*>(context)->found = window;
    return FALSE;
}

}  // namespace

HWND FindForeignTrayWindow() {
    Search search = {nullptr};
    EnumWindows(FindTray, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool VacateWineTray() {
    // Another such window may turn up, so there are five rounds, each waiting up to 50 * 20 ms,
    // about a second.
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
