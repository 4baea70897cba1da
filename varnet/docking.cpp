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

// Under Wine's X11 driver the screen's stacking drifts from the window order:
// a window goes on top of the screen when it is made (and shows there when it
// is shown), and whenever it takes the keyboard (activated by a click, by its
// program or by the shell), whatever the z-order says; nothing ever goes down
// on the screen. So a program's window that opens or comes to the front
// covers the bars and the shell's menus on the screen while the window order
// keeps them in front, and clicks there reach the window. When another
// program makes a top-level window, or a window takes the front or the
// keyboard, the bars are put in front again, and this process's menus and
// popups over them after them, soon and a few times over the next second or
// so, by when the program has done so. Wine tells other processes of the
// window's creation (not of its showing), of the front and of the focus.
HWINEVENTHOOK g_createdHook = nullptr;
HWINEVENTHOOK g_frontHook = nullptr;
HWINEVENTHOOK g_focusHook = nullptr;
UINT_PTR g_raiseTimer = 0;
int g_raisesLeft = 0;
const UINT kFirstRaiseMs = 40;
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

bool IsBar(HWND window) {
    for (DockedBar* bar = firstBar; bar != nullptr; bar = bar->next)
        if (bar->window == window) return true;
    return false;
}

// A hidden window kept on top before each window is raised: the platform
// restacks a window on the screen only when the window order really changes
// and leaves it the first window shown, and a window that is first already
// does not change.
HWND g_marker = nullptr;

void RaiseOnScreen(HWND window) {
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    if (g_marker == nullptr)
        g_marker = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "STATIC", "",
                                   WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (g_marker != nullptr) SetWindowPos(g_marker, HWND_TOPMOST, 0, 0, 0, 0, keep);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, keep);
}

struct OnTop {
    // This process's shown topmost windows above every plain window that are
    // no bars (its menus, a plugin's popup or tooltip), from the lowest up.
    HWND popups[32];
    int popupCount = 0;
};

void ReadOnTop(OnTop* top) {
    HWND found[32];
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (HWND window = GetTopWindow(nullptr); window != nullptr && count < 32;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if ((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) {
            if (IsWindowVisible(window)) break;
            continue;
        }
        DWORD process = 0;
        if (!IsWindowVisible(window) || IsBar(window) || window == g_marker ||
            GetWindowThreadProcessId(window, &process) == 0 || process != self)
            continue;
        found[count++] = window;
    }
    for (int i = count - 1; i >= 0; --i) top->popups[top->popupCount++] = found[i];
}

bool IsMenuWindow(HWND window) {
    char name[16] = "";
    return GetClassNameA(window, name, sizeof(name)) > 0 && lstrcmpA(name, "#32768") == 0;
}

// The platform keeps a window's shown topmost popups above it, so that it
// cannot come first while one shows: they step down while it goes up, and
// go up again after it (see RaiseBars). A bar with a menu open is left as it
// is: it is raised once the menu has closed.
void RaiseBar(HWND bar, const OnTop& top) {
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    HWND owned[32];
    int ownedCount = 0;
    for (int i = 0; i < top.popupCount; ++i) {
        if (GetWindow(top.popups[i], GW_OWNER) != bar) continue;
        if (IsMenuWindow(top.popups[i])) return;
        owned[ownedCount++] = top.popups[i];
    }
    for (int i = 0; i < ownedCount; ++i) SetWindowPos(owned[i], HWND_NOTOPMOST, 0, 0, 0, 0, keep);
    RaiseOnScreen(bar);
}

void CALLBACK RaiseBars(HWND, UINT, UINT_PTR, DWORD) {
    OnTop top;
    ReadOnTop(&top);
    for (DockedBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        if (bar->window != nullptr && IsWindowVisible(bar->window) && !bar->fullScreen)
            RaiseBar(bar->window, top);
    }
    // Each goes on top again in its order: the menus and popups stay in front
    // of the bars, a submenu in front of its menu.
    for (int i = 0; i < top.popupCount; ++i)
        if (IsWindowVisible(top.popups[i])) RaiseOnScreen(top.popups[i]);
    if (--g_raisesLeft <= 0) {
        StopRaising();
    } else if (g_raisesLeft == kRaises - 1) {
        // The first came soon; the others come at the longer step.
        KillTimer(nullptr, g_raiseTimer);
        g_raiseTimer = SetTimer(nullptr, 0, kRaiseEveryMs, RaiseBars);
        if (g_raiseTimer == 0) g_raisesLeft = 0;
    }
}

// Raised soon, unless raises are under way already: they go on as they are,
// so that a stream of windows opening one after the other does not hold
// them off, and the last ones come after the last window.
void RaiseSoon() {
    if (g_raiseTimer != 0) {
        g_raisesLeft = g_raisesLeft < kRaises - 1 ? kRaises - 1 : g_raisesLeft;
        return;
    }
    g_raisesLeft = kRaises;
    g_raiseTimer = SetTimer(nullptr, 0, kFirstRaiseMs, RaiseBars);
    if (g_raiseTimer == 0) g_raisesLeft = 0;
}

void CALLBACK WindowCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (object != OBJID_WINDOW || window == nullptr || GetAncestor(window, GA_ROOT) != window) return;
    RaiseSoon();
}

// The front or the keyboard went to a window that is not a bar.
void CALLBACK FrontChanged(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    if (window == nullptr || IsBar(GetAncestor(window, GA_ROOT))) return;
    RaiseSoon();
}

void WatchOtherWindows(bool watch) {
    if (watch && g_createdHook == nullptr && UnderWine()) {
        g_createdHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, WindowCreated, 0,
                                        0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        g_frontHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                      FrontChanged, 0, 0, WINEVENT_OUTOFCONTEXT);
        g_focusHook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, FrontChanged,
                                      0, 0, WINEVENT_OUTOFCONTEXT);
    } else if (!watch && g_createdHook != nullptr) {
        UnhookWinEvent(g_createdHook);
        g_createdHook = nullptr;
        if (g_frontHook != nullptr) UnhookWinEvent(g_frontHook);
        g_frontHook = nullptr;
        if (g_focusHook != nullptr) UnhookWinEvent(g_focusHook);
        g_focusHook = nullptr;
        StopRaising();
        if (g_marker != nullptr) DestroyWindow(g_marker);
        g_marker = nullptr;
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
