#include "varnet/docking.h"

#include <shellapi.h>

#include "core/appbar_wire.h"
#include "core/work_area_change.h"

namespace {

DockedBar* firstBar = nullptr;

// Monitors whose work area a bar changed, to be given back when their last
// bar goes. A handful of monitors at most.
HMONITOR changedMonitors[16];
int changedCount = 0;

bool IsPrimary(HMONITOR monitor) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    return GetMonitorInfoA(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
}

// The work area the desktop sets from its configuration, as far as it lies
// on monitor; the whole monitor when none is configured there.
RECT BaseWorkArea(HMONITOR monitor) { return ConfiguredWorkArea(MonitorRect(monitor)); }

int ChangedIndex(HMONITOR monitor) {
    for (int i = 0; i < changedCount; ++i) {
        if (changedMonitors[i] == monitor) return i;
    }
    return -1;
}

// Under Wine a window that another program shows after a bar covers the bar
// on the screen, although the bar stays in front of it in the window order:
// Wine restacks a window on the screen only when it becomes the very top
// one, and a window shown later lands on top. So when another program makes
// a top-level window, the bars are put in front again a few times over the
// next second or so, by when it has shown. Wine tells other processes of
// the window's creation (not of its showing).
HWINEVENTHOOK g_createdHook = nullptr;
UINT_PTR g_raiseTimer = 0;
int g_raisesLeft = 0;
const UINT kRaiseEveryMs = 300;
const int kRaises = 4;

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void StopRaising() {
    if (g_raiseTimer != 0) KillTimer(nullptr, g_raiseTimer);
    g_raiseTimer = 0;
    g_raisesLeft = 0;
}

void CALLBACK RaiseBars(HWND, UINT, UINT_PTR, DWORD) {
    // Not over a menu of the shell's that is open now; the next time.
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof(gui);
    if (GetGUIThreadInfo(GetCurrentThreadId(), &gui) && (gui.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE)))
        return;
    for (DockedBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        if (bar->window != nullptr && IsWindowVisible(bar->window))
            SetWindowPos(bar->window, HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    if (--g_raisesLeft <= 0) StopRaising();
}

void CALLBACK WindowCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (object != OBJID_WINDOW || window == nullptr || GetAncestor(window, GA_ROOT) != window) return;
    g_raisesLeft = kRaises;
    if (g_raiseTimer == 0) g_raiseTimer = SetTimer(nullptr, 0, kRaiseEveryMs, RaiseBars);
}

void WatchOtherWindows(bool watch) {
    if (watch && g_createdHook == nullptr && UnderWine()) {
        g_createdHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, WindowCreated, 0,
                                        0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    } else if (!watch && g_createdHook != nullptr) {
        UnhookWinEvent(g_createdHook);
        g_createdHook = nullptr;
        StopRaising();
    }
}

void SetWorkAreaOf(HMONITOR monitor, const RECT& area) {
    RECT current = CurrentWorkArea(monitor);
    if (EqualRect(&current, &area)) return;
    ChangeWorkArea(area);
}

void Register(DockedBar* bar) {
    if (bar->registered) return;
    HWND tray = ShellTrayWindow();
    if (tray == nullptr) return;
    APPBARDATA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = bar->window;
    data.uCallbackMessage = DOCK_MSG_APPBAR;
    bar->registered = SendAppBarMessage(tray, ABM_NEW, &data) == TRUE;
}

void Unregister(DockedBar* bar) {
    if (!bar->registered) return;
    bar->registered = false;
    bar->fullScreen = false;
    HWND tray = ShellTrayWindow();
    if (tray == nullptr) return;
    APPBARDATA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = bar->window;
    SendAppBarMessage(tray, ABM_REMOVE, &data);
}

// Keeps the bar's height from the side of rect at its edge.
void KeepHeight(const DockedBar* bar, RECT* rect) {
    if (bar->edge == ABE_TOP)
        rect->bottom = rect->top + bar->height;
    else
        rect->top = rect->bottom - bar->height;
}

// The place the shell's registry gives a registered bar, asked as programs
// ask: its strip at the edge proposed, the side that the answer moves kept
// and the height taken from there, then set. Its lone place when the tray
// does not answer.
RECT RegisteredPlace(const DockedBar* bar) {
    RECT proposed = LoneDockRect(bar);
    HWND tray = ShellTrayWindow();
    if (tray == nullptr) return proposed;
    APPBARDATA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = bar->window;
    data.uCallbackMessage = DOCK_MSG_APPBAR;
    data.uEdge = bar->edge;
    data.rc = proposed;
    if (SendAppBarMessage(tray, ABM_QUERYPOS, &data) != TRUE) return proposed;
    KeepHeight(bar, &data.rc);
    data.uEdge = bar->edge;
    if (SendAppBarMessage(tray, ABM_SETPOS, &data) != TRUE) return proposed;
    return data.rc;
}

void PlaceRegistered(DockedBar* bar) {
    bar->monitor = DockMonitor(bar);
    RECT wanted = RegisteredPlace(bar);
    // The tray keeps the bar's place in the z-order: on top, or behind a
    // full-screen window.
    RECT now = {};
    if (GetWindowRect(bar->window, &now) && EqualRect(&now, &wanted)) return;
    SetWindowPos(bar->window, bar->fullScreen ? nullptr : HWND_TOPMOST, wanted.left, wanted.top,
                 wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER | (bar->fullScreen ? SWP_NOZORDER : 0));
}

}  // namespace

HWND ShellTrayWindow() {
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    DWORD process = 0;
    if (tray == nullptr || GetWindowThreadProcessId(tray, &process) == 0 ||
        process != GetCurrentProcessId())
        return nullptr;
    return tray;
}

void ChooseDock(DockedBar* bar, POINT at) {
    HMONITOR monitor = MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST);
    RECT screen = MonitorRect(monitor);
    LONG middle = screen.top + (screen.bottom - screen.top) / 2;
    bar->edge = at.y < middle ? ABE_TOP : ABE_BOTTOM;
    bar->anchor.x = screen.left + (screen.right - screen.left) / 2;
    bar->anchor.y = middle;
}

HMONITOR DockMonitor(const DockedBar* bar) {
    return MonitorFromPoint(bar->anchor, MONITOR_DEFAULTTONEAREST);
}

RECT MonitorRect(HMONITOR monitor) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoA(monitor, &info)) return info.rcMonitor;
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return screen;
}

RECT CurrentWorkArea(HMONITOR monitor) {
    RECT area = {};
    // The platform keeps the primary monitor's work area where
    // SPI_GETWORKAREA reads it; Wine's monitor information does not follow
    // SPI_SETWORKAREA at all.
    if (IsPrimary(monitor) && SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return area;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoA(monitor, &info)) return info.rcWork;
    return MonitorRect(monitor);
}

RECT LoneDockRect(const DockedBar* bar) {
    RECT rect = MonitorRect(DockMonitor(bar));
    if (bar->edge == ABE_TOP)
        rect.bottom = rect.top + bar->height;
    else
        rect.top = rect.bottom - bar->height;
    return rect;
}

void Dock(DockedBar* bar) {
    if (!bar->docked) {
        bar->next = nullptr;
        DockedBar** tail = &firstBar;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = bar;
        bar->docked = true;
        WatchOtherWindows(true);
    }
    Register(bar);
    PlaceBar(bar);
}

void PlaceBar(DockedBar* bar) {
    if (!bar->docked) return;
    // The tray tells every registered bar whose place the others moved, so
    // a bar places itself alone: placing every bar at each change would
    // cost the square of their number, and more as they tell each other.
    if (bar->registered)
        PlaceRegistered(bar);
    else
        ArrangeMonitor(DockMonitor(bar));
}

static void Unlink(DockedBar* bar) {
    Unregister(bar);
    for (DockedBar** link = &firstBar; *link != nullptr; link = &(*link)->next) {
        if (*link == bar) {
            *link = bar->next;
            break;
        }
    }
    bar->next = nullptr;
    bar->docked = false;
    if (firstBar == nullptr) WatchOtherWindows(false);
}

void Undock(DockedBar* bar) {
    if (!bar->docked) return;
    HMONITOR left = bar->monitor;
    // The tray moves the registered bars that its strip leaves room for.
    Unlink(bar);
    bar->monitor = nullptr;
    if (left != nullptr) ArrangeMonitor(left);
}

bool RedockAt(DockedBar* bar, POINT at, HMONITOR* left) {
    DockedBar target = *bar;
    ChooseDock(&target, at);
    HMONITOR from = DockMonitor(bar);
    if (target.edge == bar->edge && DockMonitor(&target) == from) return false;
    *left = bar->monitor != nullptr ? bar->monitor : from;
    bar->edge = target.edge;
    bar->anchor = target.anchor;
    if (bar->docked) {
        // Last in its new stack: it lands inside the bars already there.
        Unlink(bar);
        Dock(bar);
    }
    return true;
}

void ArrangeMonitor(HMONITOR monitor) {
    RECT screen = MonitorRect(monitor);
    LONG top = screen.top, bottom = screen.bottom;
    bool any = false;
    for (DockedBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        // The tray places the registered ones, each when told.
        if (bar->registered || DockMonitor(bar) != monitor) continue;
        bar->monitor = monitor;
        RECT now = {};
        any = true;
        LONG y;
        if (bar->edge == ABE_TOP) {
            y = top;
            top += bar->height;
        } else {
            bottom -= bar->height;
            y = bottom;
        }
        RECT wanted = {screen.left, y, screen.right, y + bar->height};
        // A bar already in place is left alone: every move is a message to
        // its plugins and, under Wine, a round trip to the display.
        if (GetWindowRect(bar->window, &now) && EqualRect(&now, &wanted) &&
            (GetWindowLongA(bar->window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0)
            continue;
        SetWindowPos(bar->window, HWND_TOPMOST, wanted.left, wanted.top,
                     wanted.right - wanted.left, wanted.bottom - wanted.top,
                     SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }

    int changed = ChangedIndex(monitor);
    RECT area = BaseWorkArea(monitor);
    if (any) {
        if (top > area.top) area.top = top;
        if (bottom < area.bottom) area.bottom = bottom;
        if (area.bottom < area.top) area.bottom = area.top;
        SetWorkAreaOf(monitor, area);
        if (changed < 0 && changedCount < static_cast<int>(sizeof(changedMonitors) /
                                                             sizeof(changedMonitors[0])))
            changedMonitors[changedCount++] = monitor;
    } else if (changed >= 0) {
        SetWorkAreaOf(monitor, area);
        changedMonitors[changed] = changedMonitors[--changedCount];
    }
}

void ArrangeAllMonitors() {
    // Once for each monitor that has bars (the registered ones place
    // themselves).
    HMONITOR done[16];
    int doneCount = 0;
    for (DockedBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        if (bar->registered) continue;
        HMONITOR monitor = DockMonitor(bar);
        bool seen = false;
        for (int i = 0; i < doneCount; ++i) seen = seen || done[i] == monitor;
        if (seen) continue;
        if (doneCount < 16) done[doneCount++] = monitor;
        ArrangeMonitor(monitor);
    }
    // Monitors that lost their bars with the change get their area back;
    // those that are gone are dropped.
    for (int i = changedCount - 1; i >= 0; --i) {
        HMONITOR monitor = changedMonitors[i];
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoA(monitor, &info)) {
            changedMonitors[i] = changedMonitors[--changedCount];
            continue;
        }
        ArrangeMonitor(monitor);
    }
}
