// The platform's work area: the part of the screen maximised windows fill.
#ifndef CORVANE_WORK_AREA_H
#define CORVANE_WORK_AREA_H

#include <windows.h>

// Sets the work area and has the platform announce it to every top-level
// window. The outcome is not examined.
void SetWorkArea(LONG left, LONG top, LONG right, LONG bottom);
// Shrinks the work area to the configured rectangle when the configuration
// asks for it ("SetDesktopArea" 1); otherwise leaves it alone.
void ApplyDesktopArea();
// Gives the whole screen back.
void ResetWorkArea();

#endif
