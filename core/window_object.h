// The one way from a window to the object behind it, for a window class the
// shell or one of its libraries defines: the object is the window's creation
// parameter (CreateWindowEx's last argument), kept in the window's user data
// from WM_NCCREATE on. Brisel's WndProc does this for ShellWindow objects.
// (The tray window and the task timer reach their objects through the
// service slots instead, as their contract says.)
#ifndef CORVANE_WINDOW_OBJECT_H
#define CORVANE_WINDOW_OBJECT_H

#include <windows.h>

// Call first thing in the window procedure with its message and lParam.
// Null for the messages that arrive before WM_NCCREATE, and for a window
// created without an object: those get the default handling.
template <typename Object>
Object* WindowObject(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE && GetWindowLongPtrA(window, GWLP_USERDATA) == 0) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        if (create != nullptr)
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    return reinterpret_cast<Object*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

#endif
