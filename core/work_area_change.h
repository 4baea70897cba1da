// Changing the platform's work area, the part of the screen maximized
// windows fill: the desktop sets it from its configuration, the bars take
// their strips out of it.
#ifndef CORVANE_WORK_AREA_CHANGE_H
#define CORVANE_WORK_AREA_CHANGE_H

#include <windows.h>

// Sets the work area of this process at once and announces it to every
// top-level window (WM_SETTINGCHANGE with SPI_SETWORKAREA) from a thread of
// its own, so that other programs' maximized windows follow it without the
// shell waiting for programs that are busy. Under Wine the area is also
// shown to other programs as Wine's own shell shows its own
// (ShowWorkAreaUnderWine). The outcome is not examined.
void ChangeWorkArea(const RECT& area);

// Waits up to milliseconds (answering messages sent to this thread) until
// every change so far has been told; true when it has.
bool WaitForWorkAreaTold(DWORD milliseconds);

// The work area the desktop sets from its configuration, as far as it lies
// on screen (a monitor's rectangle); screen itself when none is configured
// there. The desktop and every bar read the one configuration.
RECT ConfiguredWorkArea(const RECT& screen);

// Wine keeps SPI_SETWORKAREA inside the calling process. Another program
// there reads the work area of a Wine virtual desktop from the visible
// window of class "Shell_TrayWnd": the screen less that window's strip, at
// the top edge when the window starts at the screen's top, else at the
// bottom. So the shell's own "Shell_TrayWnd" (the tray's stand-in, of this
// process) is shown over the strip that area leaves at the top or bottom
// edge (the larger, when it leaves both; strips at the sides cannot be
// shown), with an empty region so that it draws nothing and takes no
// clicks, and hidden when the area is the whole screen. Running programs
// read the change after a display mode change to the mode there is, made
// only in a virtual desktop and only when the strip changed. Does nothing
// on the platform itself, or without the tray's window. Answers whether the
// tray's window now shows a strip.
bool ShowWorkAreaUnderWine(const RECT& area);

// The part of ShowWorkAreaUnderWine done on this thread: the tray's window
// over the strip. Answers whether running programs are still to be told
// (the display mode set again).
bool MarkWorkAreaUnderWine(const RECT& area);

#endif
