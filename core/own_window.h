// Finding this process's own top-level window of a class, among the windows
// of that class that other processes (another shell, Wine's own) may have.
// Header only, so that the libraries that do not link the core have it too.
#ifndef CORVANE_OWN_WINDOW_H
#define CORVANE_OWN_WINDOW_H

#include <windows.h>

// This process's top-level window of className; null when it has none.
inline HWND OwnTopLevelWindow(const char* className) {
    const DWORD self = GetCurrentProcessId();
    for (HWND window = FindWindowExA(nullptr, nullptr, className, nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, className, nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == self) return window;
    }
    return nullptr;
}

#endif
