// Windows of the tests' own and finding top-level windows of any process.
#ifndef CORVANE_SUPPORT_WINDOWS_H
#define CORVANE_SUPPORT_WINDOWS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A hidden 1x1 popup window of className, whose procedure is procedure;
// the class is registered on first use.
HWND MakeTestWindow(const char* className, WNDPROC procedure);

// The first top-level window, topmost first, for which match holds; it is
// given the window, the process that owns it and its class name.
HWND FindTopLevelWindow(
    const std::function<bool(HWND window, DWORD process, const std::string& className)>& match);

// The visible top-level windows of process of class wantedClass, topmost first.
std::vector<HWND> WindowsOf(DWORD process, const char* wantedClass);

#endif
