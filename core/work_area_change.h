// Changing the platform's work area, the part of the screen maximized
// windows fill: the desktop sets it from its configuration, the bars take
// their strips out of it.
#ifndef CORVANE_WORK_AREA_CHANGE_H
#define CORVANE_WORK_AREA_CHANGE_H

#include <windows.h>

// Sets the work area and has the platform announce it (WM_SETTINGCHANGE
// with SPI_SETWORKAREA to every top-level window), so that other programs'
// maximized windows follow it. Wine announces only a change that also asks
// for the profile to be updated, which for the work area stores nothing, so
// both flags go. The outcome is not examined.
inline void ChangeWorkArea(const RECT& area) {
    RECT copy = area;
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &copy, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

#endif
