// Where bars sit. Each bar is docked at the top or bottom edge of a monitor
// and spans its width; bars at one edge are stacked in the order they
// docked. A monitor's work area is what its bars and the desktop's
// configured area leave: the desktop's rectangle (when "SetDesktopArea" is
// 1) with the bars' strips taken off, and that rectangle again once the
// last bar has left the monitor.
//
// Main thread only, like every window of the shell.
#ifndef VARNET_DOCKING_H
#define VARNET_DOCKING_H

#include <windows.h>

// The callback message of a bar docked through the shell's appbar service.
#define DOCK_MSG_APPBAR (WM_APP + 3)

struct DockedBar {
    HWND window;
    POINT anchor;      // a point of the bar's monitor: its centre
    UINT edge;         // ABE_TOP or ABE_BOTTOM
    LONG height;       // the bar's height in pixels
    HMONITOR monitor;  // where it was arranged last, or null
    bool docked;       // in the list: shown, and holding its strip
    bool registered;   // an appbar of the shell's tray, which places it
    bool fullScreen;   // a full-screen window is in front on its monitor
    DockedBar* next;
};

// The shell's tray window when it runs in this process and speaks the
// appbar protocol: bars then take their places from its registry of edges,
// which programs' appbars share; without it they arrange themselves.
HWND ShellTrayWindow();

// Picks the monitor and edge for a bar that opens at at, a saved position
// that may be off every screen now: the nearest monitor, the edge of the
// half that at lies in.
void ChooseDock(DockedBar* bar, POINT at);

// The monitor the bar belongs to, and that monitor's rectangle.
HMONITOR DockMonitor(const DockedBar* bar);
RECT MonitorRect(HMONITOR monitor);

// The rectangle a bar takes at its edge while it is not in the list.
RECT LoneDockRect(const DockedBar* bar);

// Puts a shown bar into the list (last at its edge) and arranges its
// monitor; takes it out again and arranges the monitor it left.
void Dock(DockedBar* bar);
void Undock(DockedBar* bar);

// Places a docked bar again where it belongs now (its height or its place
// among the others changed).
void PlaceBar(DockedBar* bar);

// Follows the pointer during a drag: true when at lies at another monitor
// or edge than the bar's, which then moves there, last in its new stack.
// The caller lays the bar out again and arranges both monitors.
bool RedockAt(DockedBar* bar, POINT at, HMONITOR* left);

// Places every docked bar of monitor that arranges itself (those
// registered with the shell's tray place themselves) and sets the
// monitor's work area for them (the tray sets it for the registered ones).
void ArrangeMonitor(HMONITOR monitor);
// The same for every monitor, after the display changed.
void ArrangeAllMonitors();

// The work area of monitor as the platform reports it now.
RECT CurrentWorkArea(HMONITOR monitor);

#endif
