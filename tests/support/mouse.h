// The real mouse through SendInput, as a user's hand moves it.
#ifndef CORVANE_SUPPORT_MOUSE_H
#define CORVANE_SUPPORT_MOUSE_H

#include <windows.h>

#include <vector>

// An absolute move of the pointer to the pixel at of the screen, with
// buttons (MOUSEEVENTF_LEFTDOWN, ...; 0 for none) pressed or released there.
INPUT MouseMoveInput(POINT at, DWORD buttons = 0);
// buttons pressed or released where the pointer is.
INPUT MouseButtonInput(DWORD buttons);
// Sends the events in order, in one SendInput. Answers how many of them the
// platform took: all of them when all went in.
UINT SendMouse(const std::vector<INPUT>& events);

#endif
