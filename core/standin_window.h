// The hidden window a service keeps in place of one of the platform's own
// (the task switcher's "MSTaskSwWClass", the tray's "Shell_TrayWnd"), so
// that other programs find it by its class.
#ifndef CORVANE_STANDIN_WINDOW_H
#define CORVANE_STANDIN_WINDOW_H

#include <windows.h>

// Registers cls through Brisel (a class without instance serves windows of
// the executable's) and creates its window: never shown, a popup that clips
// its children and siblings, at 0, 0, 100 x 100, under parent, with instance.
// S_OK with *window set; E_OUTOFMEMORY when the class or the window cannot
// be made, and then the class is not left registered by a failed creation.
HRESULT CreateStandInWindow(const WNDCLASSA& cls, LPCSTR title, HWND parent, HINSTANCE instance,
                            HWND* window);

#endif
