// Wine's own tray window. Wine's explorer always makes a "Shell_TrayWnd";
// tests of a shell that must be the only tray remove it from their session,
// tests of the refusal keep it.
#ifndef CORVANE_SUPPORT_WINE_TRAY_H
#define CORVANE_SUPPORT_WINE_TRAY_H

#include <windows.h>

// A "Shell_TrayWnd" of another process, or null.
HWND FindForeignTrayWindow();
// Destroys another process's tray window by adopting it into a window of
// our own and destroying that. True when no foreign tray window is left.
bool VacateWineTray();

#endif
