// The registry of edges: every appbar in the order it came, the strips they
// hold, the auto-hide bar of each edge, and the full-screen programs that the
// shell's bars step back for.
#include "tray/appbar.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "core/trace.h"
#include "core/work_area_change.h"

namespace {

struct AppBar {
    HWND window;
    UINT callbackMessage;
    bool own;     // one of the shell's bars (a window of this process)
    bool placed;  // holds a strip: rect at edge of monitor
    UINT edge;
    RECT rect;
    HMONITOR monitor;
    bool steppedBack;  // hidden behind a full-screen window
    AppBar* next;
};

struct AutoHideBar {
    HWND window;
    HMONITOR monitor;
    UINT edge;
    bool steppedBack;
    AutoHideBar* next;
};

// Monitors with something on them: whose work area the strips changed, and
// the full-screen window in front there.
struct MonitorState {
    HMONITOR monitor;
    bool areaChanged;
    HWND fullScreen;
};

const int kMaxMonitors = 16;
const char kDesktopClass[] = "DesktopBackgroundClass";
const char kStartButtonClass[] = "MoskinStartButton";

AppBar* firstBar = nullptr;
AutoHideBar* firstAutoHide = nullptr;
MonitorState monitors[kMaxMonitors];
int monitorCount = 0;
HWND lastFront = nullptr;  // the top plain window at the last tick

bool Horizontal(UINT edge) {
    return edge == ABE_TOP || edge == ABE_BOTTOM;
}

LONG Thickness(const RECT& rect, UINT edge) {
    return Horizontal(edge) ? rect.bottom - rect.top : rect.right - rect.left;
}

// The monitors as last read: asking the platform costs a display query each
// time under Wine, far more than an appbar message itself. Read again after
// a display change.
struct KnownMonitor {
    HMONITOR monitor;
    RECT rect;
    bool primary;
};
KnownMonitor known[kMaxMonitors];
int knownCount = -1;  // not read yet

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM) {
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (knownCount < kMaxMonitors && GetMonitorInfoA(monitor, &info))
        known[knownCount++] =
            KnownMonitor{monitor, info.rcMonitor, (info.dwFlags & MONITORINFOF_PRIMARY) != 0};
    return TRUE;
}

// What the monitors' layout looked like when read: a change of mode that
// this thread has not been told of yet is seen in it.
struct ScreenShape {
    int left, top, width, height, count;
};
ScreenShape knownShape = {};

ScreenShape ShapeNow() {
    return ScreenShape{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                       GetSystemMetrics(SM_CMONITORS)};
}

// Once for each message: a bar may ask about a change of mode before the
// tray's window has heard of it.
void NoticeNewScreen() {
    ScreenShape shape = ShapeNow();
    if (memcmp(&shape, &knownShape, sizeof(shape)) == 0) return;
    knownShape = shape;
    knownCount = -1;
}

void ReadMonitors() {
    if (knownCount >= 0) return;
    knownShape = ShapeNow();
    knownCount = 0;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, 0);
    if (knownCount == 0) {
        POINT origin = {0, 0};
        RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        known[knownCount++] =
            KnownMonitor{MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), screen, true};
    }
}

const KnownMonitor* KnownOf(HMONITOR monitor) {
    ReadMonitors();
    for (int i = 0; i < knownCount; ++i)
        if (known[i].monitor == monitor) return &known[i];
    return nullptr;
}

RECT MonitorRectOf(HMONITOR monitor) {
    const KnownMonitor* found = KnownOf(monitor);
    if (found != nullptr) return found->rect;
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return screen;
}

bool IsPrimary(HMONITOR monitor) {
    const KnownMonitor* found = KnownOf(monitor);
    return found != nullptr && found->primary;
}

// As MONITOR_DEFAULTTONEAREST: the monitor rect overlaps most, else the
// nearest one.
HMONITOR MonitorOfRect(const RECT& rect) {
    ReadMonitors();
    HMONITOR best = known[0].monitor;
    LONGLONG bestArea = 0, bestDistance = -1;
    for (int i = 0; i < knownCount; ++i) {
        RECT common;
        if (IntersectRect(&common, &rect, &known[i].rect)) {
            LONGLONG area =
                static_cast<LONGLONG>(common.right - common.left) * (common.bottom - common.top);
            if (area > bestArea) {
                bestArea = area;
                best = known[i].monitor;
            }
            continue;
        }
        if (bestArea > 0) continue;
        const RECT& m = known[i].rect;
        LONGLONG dx = rect.right <= m.left ? m.left - rect.right
                                           : (rect.left >= m.right ? rect.left - m.right : 0);
        LONGLONG dy = rect.bottom <= m.top ? m.top - rect.bottom
                                           : (rect.top >= m.bottom ? rect.top - m.bottom : 0);
        LONGLONG distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = known[i].monitor;
        }
    }
    return best;
}

HMONITOR MonitorOfWindow(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return MonitorOfRect(rect);
}

MonitorState* StateOf(HMONITOR monitor, bool make) {
    for (int i = 0; i < monitorCount; ++i)
        if (monitors[i].monitor == monitor) return &monitors[i];
    if (!make || monitorCount == kMaxMonitors) return nullptr;
    monitors[monitorCount] = MonitorState{monitor, false, nullptr};
    return &monitors[monitorCount++];
}

// The desktop's configured area as far as it lies on monitor; the whole
// monitor when none is configured there.
RECT BaseWorkArea(HMONITOR monitor) { return ConfiguredWorkArea(MonitorRectOf(monitor)); }

RECT CurrentWorkArea(HMONITOR monitor) {
    RECT area = {};
    if (IsPrimary(monitor) && SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return area;
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoA(monitor, &info)) return info.rcWork;
    return MonitorRectOf(monitor);
}

// The monitor's base area less every strip held there: each appbar's
// rectangle, from its edge inwards.
RECT AreaLeftBy(HMONITOR monitor, bool* any) {
    RECT area = BaseWorkArea(monitor);
    *any = false;
    for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        if (!bar->placed || bar->monitor != monitor) continue;
        *any = true;
        const RECT& rect = bar->rect;
        switch (bar->edge) {
            case ABE_TOP:
                if (rect.bottom > area.top) area.top = rect.bottom;
                break;
            case ABE_BOTTOM:
                if (rect.top < area.bottom) area.bottom = rect.top;
                break;
            case ABE_LEFT:
                if (rect.right > area.left) area.left = rect.right;
                break;
            default:
                if (rect.left < area.right) area.right = rect.left;
                break;
        }
    }
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

// Windows that other programs opened before the shell's bars first took
// their strips were placed as if the whole screen were theirs, and a title
// bar under a bar cannot be reached. For a moment after the first strip is
// taken (the shell's start), each such window is moved once to where its
// title shows; later the user's own placing is left alone.
const DWORD kEarlyWindowsMs = 3000;
DWORD firstStripAt = 0;
bool stripTaken = false;
HWND earlyMoved[64];
int earlyMovedCount = 0;

struct EarlyArea {
    HMONITOR monitor;
    RECT area;
};

BOOL CALLBACK MoveEarlyWindow(HWND window, LPARAM parameter) {
    const EarlyArea& early = *reinterpret_cast<const EarlyArea*>(parameter);
    DWORD process = 0;
    if (GetWindowThreadProcessId(window, &process) == 0 || process == GetCurrentProcessId())
        return TRUE;
    if (!IsWindowVisible(window) || IsIconic(window) || IsZoomed(window)) return TRUE;
    if ((GetWindowLongA(window, GWL_STYLE) & WS_CAPTION) != WS_CAPTION) return TRUE;
    for (int i = 0; i < earlyMovedCount; ++i)
        if (earlyMoved[i] == window) return TRUE;
    RECT rect;
    if (!GetWindowRect(window, &rect) || MonitorOfRect(rect) != early.monitor) return TRUE;
    const RECT& area = early.area;
    const LONG height = rect.bottom - rect.top;
    const LONG title = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    LONG top = rect.top;
    if (rect.top < area.top)
        top = area.top;
    else if (rect.top + title > area.bottom)
        top = area.bottom - height > area.top ? area.bottom - height : area.top;
    if (top == rect.top) return TRUE;
    // Asynchronously: a program that is busy does not hold the shell up.
    SetWindowPos(window, nullptr, rect.left, top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    if (earlyMovedCount < 64) earlyMoved[earlyMovedCount++] = window;
    return TRUE;
}

void MoveEarlyWindows(HMONITOR monitor, const RECT& area) {
    if (firstStripAt == 0 || GetTickCount() - firstStripAt > kEarlyWindowsMs) return;
    EarlyArea early = {monitor, area};
    EnumWindows(MoveEarlyWindow, reinterpret_cast<LPARAM>(&early));
}

void ArrangeWorkArea(HMONITOR monitor) {
    if (monitor == nullptr) return;
    bool any = false;
    RECT area = AreaLeftBy(monitor, &any);
    MonitorState* state = StateOf(monitor, any);
    if (state == nullptr || (!any && !state->areaChanged)) return;
    RECT current = CurrentWorkArea(monitor);
    if (!EqualRect(&current, &area)) {
        ChangeWorkArea(area);
        if (any && !stripTaken) {
            stripTaken = true;
            firstStripAt = GetTickCount();
            if (firstStripAt == 0) firstStripAt = 1;
        }
        MoveEarlyWindows(monitor, area);
    }
    state->areaChanged = any;
}

void Notify(const AppBar* bar, WPARAM code, LPARAM lParam) {
    if (bar->callbackMessage != 0) PostMessageA(bar->window, bar->callbackMessage, code, lParam);
}

RECT PlaceOf(const AppBar* bar, UINT edge, const RECT& proposed, HMONITOR* where);

// Where one of the shell's bars goes when it asks again, as it asks: its
// strip proposed at the monitor's edge, then its thickness kept from the
// edge the answer gives.
RECT OwnPlaceNow(const AppBar* bar) {
    RECT screen = MonitorRectOf(bar->monitor);
    RECT proposed = screen;
    LONG thickness = Thickness(bar->rect, bar->edge);
    switch (bar->edge) {
        case ABE_TOP:
            proposed.bottom = screen.top + thickness;
            break;
        case ABE_BOTTOM:
            proposed.top = screen.bottom - thickness;
            break;
        case ABE_LEFT:
            proposed.right = screen.left + thickness;
            break;
        default:
            proposed.left = screen.right - thickness;
            break;
    }
    HMONITOR where = nullptr;
    RECT asked = PlaceOf(bar, bar->edge, proposed, &where);
    switch (bar->edge) {
        case ABE_TOP:
            asked.bottom = asked.top + thickness;
            break;
        case ABE_BOTTOM:
            asked.top = asked.bottom - thickness;
            break;
        case ABE_LEFT:
            asked.right = asked.left + thickness;
            break;
        default:
            asked.left = asked.right - thickness;
            break;
    }
    return PlaceOf(bar, bar->edge, asked, &where);
}

// The strips changed at moved (null: one went). Programs' appbars all hear
// it, as on the platform; the shell's own bars only when their place has
// changed, since each of them asks again for its place when told and moving
// a bar is a round trip to the display: telling every bar of every change
// would cost the square of their number.
void NotifyPositions(const AppBar* moved) {
    bool after = moved == nullptr;
    for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        if (bar == moved) {
            after = true;
            continue;
        }
        if (!bar->own) {
            Notify(bar, ABN_POSCHANGED, 0);
            continue;
        }
        // A place depends only on the strips that came before it.
        if (!after || !bar->placed) continue;
        RECT now = OwnPlaceNow(bar);
        if (!EqualRect(&now, &bar->rect)) Notify(bar, ABN_POSCHANGED, 0);
    }
}

AppBar* Find(HWND window) {
    for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next)
        if (bar->window == window) return bar;
    return nullptr;
}

bool OwnWindow(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

void DropAutoHide(HWND window) {
    for (AutoHideBar** link = &firstAutoHide; *link != nullptr;) {
        AutoHideBar* bar = *link;
        if (bar->window == window) {
            *link = bar->next;
            delete bar;
        } else {
            link = &bar->next;
        }
    }
}

void Remove(AppBar* gone) {
    for (AppBar** link = &firstBar; *link != nullptr; link = &(*link)->next) {
        if (*link != gone) continue;
        *link = gone->next;
        bool held = gone->placed;
        HMONITOR monitor = gone->monitor;
        delete gone;
        if (held) {
            ArrangeWorkArea(monitor);
            NotifyPositions(nullptr);
        }
        return;
    }
}

// Appbars whose window is gone, as the tray drops the icons of ended
// programs.
void Purge() {
    for (AppBar* bar = firstBar; bar != nullptr;) {
        AppBar* next = bar->next;
        if (!IsWindow(bar->window)) {
            DropAutoHide(bar->window);
            Remove(bar);
        }
        bar = next;
    }
    for (AutoHideBar** link = &firstAutoHide; *link != nullptr;) {
        AutoHideBar* bar = *link;
        if (!IsWindow(bar->window)) {
            *link = bar->next;
            delete bar;
        } else {
            link = &bar->next;
        }
    }
}

LONG Length(const RECT& rect, bool across) {
    return across ? rect.bottom - rect.top : rect.right - rect.left;
}

// Moves the side of rect that faces a strip at edge to to, when that is
// further in; a rectangle that would be left empty or inverted keeps keep
// pixels from there.
void Push(RECT* rect, UINT edge, LONG to, LONG keep) {
    switch (edge) {
        case ABE_TOP:
            if (to <= rect->top) return;
            rect->top = to;
            if (rect->bottom <= rect->top) rect->bottom = rect->top + keep;
            return;
        case ABE_BOTTOM:
            if (to >= rect->bottom) return;
            rect->bottom = to;
            if (rect->top >= rect->bottom) rect->top = rect->bottom - keep;
            return;
        case ABE_LEFT:
            if (to <= rect->left) return;
            rect->left = to;
            if (rect->right <= rect->left) rect->right = rect->left + keep;
            return;
        default:
            if (to >= rect->right) return;
            rect->right = to;
            if (rect->left >= rect->right) rect->left = rect->right - keep;
            return;
    }
}

// The inner side of a strip at edge.
LONG InnerSide(const RECT& rect, UINT edge) {
    switch (edge) {
        case ABE_TOP:
            return rect.bottom;
        case ABE_BOTTOM:
            return rect.top;
        case ABE_LEFT:
            return rect.right;
        default:
            return rect.left;
    }
}

// Keeps lo..hi a range of at least one pixel inside low..high.
void KeepInside(LONG* lo, LONG* hi, LONG low, LONG high) {
    if (*lo < low) *lo = low;
    if (*hi > high) *hi = high;
    if (*lo >= high) *lo = high - 1;
    if (*hi <= *lo) *hi = *lo + 1;
}

// Where bar may lie at edge, as the platform answers it: the proposal as it
// came, only its sides that run into the strips held before it on its
// monitor (in the order the appbars came) moved clear of them: at its own
// edge the side towards the screen's edge, at the other edges the ends or
// the inner side. Never empty or inverted, and on the monitor.
RECT PlaceOf(const AppBar* bar, UINT edge, const RECT& proposed, HMONITOR* where) {
    RECT rect = proposed;
    if (rect.right < rect.left) {
        LONG swap = rect.left;
        rect.left = rect.right;
        rect.right = swap;
    }
    if (rect.bottom < rect.top) {
        LONG swap = rect.top;
        rect.top = rect.bottom;
        rect.bottom = swap;
    }
    HMONITOR monitor = MonitorOfRect(rect);
    *where = monitor;
    RECT screen = MonitorRectOf(monitor);
    KeepInside(&rect.left, &rect.right, screen.left, screen.right);
    KeepInside(&rect.top, &rect.bottom, screen.top, screen.bottom);
    const LONG wide = Length(rect, false), high = Length(rect, true);
    for (AppBar* other = firstBar; other != nullptr && other != bar; other = other->next) {
        if (!other->placed || other->monitor != monitor) continue;
        RECT common;
        if (!IntersectRect(&common, &rect, &other->rect)) continue;
        Push(&rect, other->edge, InnerSide(other->rect, other->edge),
             Horizontal(other->edge) ? high : wide);
    }
    KeepInside(&rect.left, &rect.right, screen.left, screen.right);
    KeepInside(&rect.top, &rect.bottom, screen.top, screen.bottom);
    (void)edge;
    return rect;
}

void SetPosition(AppBar* bar, UINT edge, const RECT& rect, HMONITOR monitor) {
    bool moved = !bar->placed || bar->edge != edge || bar->monitor != monitor ||
                 !EqualRect(&bar->rect, &rect);
    if (!moved) return;
    HMONITOR left = bar->placed ? bar->monitor : nullptr;
    bar->placed = true;
    bar->edge = edge;
    bar->rect = rect;
    bar->monitor = monitor;
    if (left != nullptr && left != monitor) ArrangeWorkArea(left);
    ArrangeWorkArea(monitor);
    NotifyPositions(bar);
}

// The caller's handle as one of this process: duplicated from the process
// the message names, which must not be this one unless the message comes
// from inside (a handle named as this process's own is never used as one).
// Null when it cannot be had; the caller closes it.
HANDLE CallersHandle(const AppBarRequest& request) {
    if (request.shared == nullptr || request.process == 0) return nullptr;
    const DWORD own = GetCurrentProcessId();
    if (request.process == own && !request.inside) return nullptr;
    HANDLE from = request.process == own
                      ? GetCurrentProcess()
                      : OpenProcess(PROCESS_DUP_HANDLE, FALSE, request.process);
    if (from == nullptr) return nullptr;
    HANDLE local = nullptr;
    if (!DuplicateHandle(from, request.shared, GetCurrentProcess(), &local, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        local = nullptr;
    if (request.process != own) CloseHandle(from);
    return local;
}

// Whether size bytes from view lie in memory this process may write.
bool Writable(void* view, size_t size) {
    MEMORY_BASIC_INFORMATION region = {};
    return VirtualQuery(view, &region, sizeof(region)) == sizeof(region) &&
           region.State == MEM_COMMIT &&
           (region.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)) != 0 &&
           static_cast<BYTE*>(region.BaseAddress) + region.RegionSize >=
               static_cast<BYTE*>(view) + size;
}

// Writes the answer into the caller's shared block: size bytes of data,
// only when the block is mapped that far.
bool WriteShared(const AppBarRequest& request, const void* data, size_t size) {
    const SharedMemoryCalls& calls = SharedMemory();
    if (calls.lock == nullptr || calls.unlock == nullptr) return false;
    HANDLE local = CallersHandle(request);
    if (local == nullptr) return false;
    bool fits = false;
    void* view = calls.lock(local, GetCurrentProcessId());
    if (view != nullptr) {
        fits = Writable(view, size);
        if (fits) memcpy(view, data, size);
        calls.unlock(view);
    }
    CloseHandle(local);
    return fits;
}

// Wine's way back: the caller's mapping gets the answer and the APPBARDATA
// it copies back.
bool WriteWineAnswer(const AppBarRequest& request, UINT_PTR result, UINT edge, const RECT& rect,
                     HWND window) {
    HANDLE local = CallersHandle(request);
    if (local == nullptr) return false;
    bool written = false;
    void* view = MapViewOfFile(local, FILE_MAP_WRITE, 0, 0, sizeof(WineAppBarAnswer));
    if (view != nullptr) {
        WineAppBarAnswer answer = {};
        answer.result = static_cast<DWORD>(result);
        answer.window = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
        answer.callbackMessage = request.callbackMessage;
        answer.edge = edge;
        answer.rect = rect;
        answer.lParam = static_cast<DWORD>(request.lParam);
        answer.lParamHigh = request.lParam < 0 ? 0xFFFFFFFFu : 0;
        written = Writable(view, sizeof(answer));
        if (written) memcpy(view, &answer, sizeof(answer));
        UnmapViewOfFile(view);
    }
    CloseHandle(local);
    return written;
}

// The caller's APPBARDATA with edge and rect as the answer, in its form.
bool Answer(AppBarRequest& request, UINT edge, const RECT& rect, HWND window) {
    bool written;
    if (request.wine) {
        written = WriteWineAnswer(request, TRUE, edge, rect, window);
    } else if (request.form == sizeof(AppBarMessage48)) {
        AppBarData36 data =
            MakeAppBarData<AppBarData36>(window, request.callbackMessage, edge, rect, request.lParam);
        written = WriteShared(request, &data, sizeof(data));
    } else {
        AppBarData40 data = MakeAppBarData<AppBarData40>(window, request.callbackMessage, edge,
                                                         rect, request.lParam);
        written = WriteShared(request, &data, sizeof(data));
    }
    request.answered = written;
    return written;
}

// The sender's own window: a live window of the process the message names,
// and one of this process only when the message comes from inside it. (A
// copy-data message tells nothing of its sender but what it carries.)
bool SendersWindow(const AppBarRequest& request) {
    // No thread for a window that is not one (or no longer is).
    DWORD process = 0;
    if (request.window == nullptr || GetWindowThreadProcessId(request.window, &process) == 0)
        return false;
    if (process != request.process) return false;
    return process != GetCurrentProcessId() || request.inside;
}

// The shell's taskbar: the bar that holds the start button, or the first of
// the shell's bars; an auto-hidden one counts as well.
HWND Taskbar() {
    HWND first = nullptr;
    for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next) {
        if (!bar->own) continue;
        if (FindWindowExA(bar->window, nullptr, kStartButtonClass, nullptr) != nullptr)
            return bar->window;
        if (first == nullptr) first = bar->window;
    }
    for (AutoHideBar* bar = firstAutoHide; bar != nullptr; bar = bar->next) {
        if (!OwnWindow(bar->window)) continue;
        if (FindWindowExA(bar->window, nullptr, kStartButtonClass, nullptr) != nullptr)
            return bar->window;
        if (first == nullptr) first = bar->window;
    }
    return first;
}

AutoHideBar* AutoHideAt(HMONITOR monitor, UINT edge) {
    for (AutoHideBar* bar = firstAutoHide; bar != nullptr; bar = bar->next)
        if (bar->monitor == monitor && bar->edge == edge) return bar;
    return nullptr;
}

bool IsAutoHide(HWND window) {
    for (AutoHideBar* bar = firstAutoHide; bar != nullptr; bar = bar->next)
        if (bar->window == window) return true;
    return false;
}

UINT_PTR SetAutoHide(const AppBarRequest& request, HMONITOR monitor) {
    if (request.edge > ABE_BOTTOM || !SendersWindow(request)) return FALSE;
    AutoHideBar* holder = AutoHideAt(monitor, request.edge);
    if (request.lParam == 0) {
        if (holder == nullptr || holder->window != request.window) return FALSE;
        DropAutoHide(request.window);
        return TRUE;
    }
    if (holder != nullptr) return holder->window == request.window ? TRUE : FALSE;
    AutoHideBar* bar =
        new (std::nothrow) AutoHideBar{request.window, monitor, request.edge, false, nullptr};
    if (bar == nullptr) return FALSE;
    AutoHideBar** tail = &firstAutoHide;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = bar;
    return TRUE;
}

UINT State() {
    HWND taskbar = Taskbar();
    return ABS_ALWAYSONTOP | (taskbar != nullptr && IsAutoHide(taskbar) ? ABS_AUTOHIDE : 0);
}

UINT_PTR NewAppBar(const AppBarRequest& request) {
    if (!SendersWindow(request)) return FALSE;
    if (Find(request.window) != nullptr) return FALSE;
    AppBar* bar = new (std::nothrow) AppBar{request.window,
                                            request.callbackMessage,
                                            OwnWindow(request.window),
                                            false,
                                            ABE_TOP,
                                            RECT{},
                                            nullptr,
                                            false,
                                            nullptr};
    if (bar == nullptr) return FALSE;
    AppBar** tail = &firstBar;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = bar;
    return TRUE;
}

UINT_PTR Position(AppBarRequest& request, bool set) {
    AppBar* bar = SendersWindow(request) ? Find(request.window) : nullptr;
    if (bar == nullptr || request.edge > ABE_BOTTOM) return FALSE;
    HMONITOR monitor = nullptr;
    RECT rect = PlaceOf(bar, request.edge, request.rect, &monitor);
    // A caller that cannot hear the answer gets no strip either.
    if (!Answer(request, request.edge, rect, request.window)) return FALSE;
    if (set) SetPosition(bar, request.edge, rect, monitor);
    return TRUE;
}

UINT_PTR TaskbarPosition(AppBarRequest& request) {
    // Only the size is the caller's to give on the platform: any window, or
    // none. The block is still only ever one of the caller's own.
    HWND taskbar = Taskbar();
    if (taskbar == nullptr) return FALSE;
    RECT rect = {};
    GetWindowRect(taskbar, &rect);
    UINT edge = ABE_BOTTOM;
    if (AppBar* bar = Find(taskbar); bar != nullptr && bar->placed) {
        edge = bar->edge;
    } else {
        for (AutoHideBar* hidden = firstAutoHide; hidden != nullptr; hidden = hidden->next)
            if (hidden->window == taskbar) edge = hidden->edge;
    }
    return Answer(request, edge, rect, taskbar) ? TRUE : FALSE;
}

UINT_PTR SetState(const AppBarRequest& request) {
    HWND taskbar = Taskbar();
    if (taskbar == nullptr) return FALSE;
    UINT before = State();
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(taskbar, BarStateMessage(),
                        static_cast<WPARAM>(request.lParam & ABS_AUTOHIDE), 0, SMTO_NORMAL, 5000,
                        &answer);
    if (State() != before)
        for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next)
            Notify(bar, ABN_STATECHANGE, 0);
    return TRUE;
}

HMONITOR PrimaryMonitor() {
    ReadMonitors();
    for (int i = 0; i < knownCount; ++i)
        if (known[i].primary) return known[i].monitor;
    return known[0].monitor;
}

// A window that covers its whole monitor and is neither the desktop nor a
// bar: where it is, or null.
HMONITOR FullScreenMonitor(HWND window) {
    if (window == nullptr || !IsWindowVisible(window) || IsIconic(window)) return nullptr;
    if (window == GetDesktopWindow() || window == GetShellWindow()) return nullptr;
    if (Find(window) != nullptr || IsAutoHide(window)) return nullptr;
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    if (strcmp(name, kDesktopClass) == 0 || strcmp(name, "Progman") == 0 ||
        strcmp(name, "WorkerW") == 0)
        return nullptr;
    // A maximized window with a caption is one the platform let cover the
    // bars (under Wine each program has a work area of its own), not a
    // full-screen program.
    LONG style = GetWindowLongA(window, GWL_STYLE);
    if (IsZoomed(window) && (style & WS_CAPTION) == WS_CAPTION) return nullptr;
    RECT rect;
    if (!GetWindowRect(window, &rect)) return nullptr;
    HMONITOR monitor = MonitorOfRect(rect);
    RECT screen = MonitorRectOf(monitor);
    if (rect.left > screen.left || rect.top > screen.top || rect.right < screen.right ||
        rect.bottom < screen.bottom)
        return nullptr;
    return monitor;
}

HMONITOR MonitorOf(const AppBar* bar) {
    return bar->placed ? bar->monitor : MonitorOfWindow(bar->window);
}

// Back into the topmost band. Wine lets a window whose topmost owned popups
// (a plugin's tooltips) lie above it back only as their neighbour, without
// the topmost style; so they step down first and go back up after it.
void RaiseBar(HWND window) {
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    HWND owned[32];
    int count = 0;
    for (HWND above = GetTopWindow(nullptr); above != nullptr && above != window && count < 32;
         above = GetWindow(above, GW_HWNDNEXT)) {
        if (GetWindow(above, GW_OWNER) == window &&
            (GetWindowLongA(above, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0)
            owned[count++] = above;
    }
    for (int i = 0; i < count; ++i) SetWindowPos(owned[i], HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
    for (int i = count - 1; i >= 0; --i) SetWindowPos(owned[i], HWND_TOPMOST, 0, 0, 0, 0, flags);
}

// Puts each of the shell's bars (its strips and its auto-hidden ones) where
// it belongs: out of the way of the full-screen window of its monitor, or
// above every program's window. A bar steps back by leaving the screen
// while it lasts: the full-screen window covers its whole place anyway, and
// under Wine a bar that gave up its topmost place cannot always take it
// back (see RaiseBar).
void KeepBarInPlace(HWND window, HMONITOR monitor, bool* steppedBack, bool raise, bool onTop) {
    MonitorState* state = StateOf(monitor, false);
    bool fullScreen = state != nullptr && state->fullScreen != nullptr;
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER;
    if (fullScreen) {
        if (!*steppedBack && IsWindowVisible(window)) {
            *steppedBack = true;
            SetWindowPos(window, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW);
        }
        return;
    }
    if (*steppedBack) {
        *steppedBack = false;
        SetWindowPos(window, nullptr, 0, 0, 0, 0, flags | SWP_SHOWWINDOW);
    }
    if (!IsWindowVisible(window)) return;
    // Only topmost windows belong above a bar: one below a plain window, or
    // no longer topmost, lost its place.
    if (!onTop) {
        RaiseBar(window);
    } else if (raise) {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
}

void FollowFullScreen() {
    HWND front = GetForegroundWindow();
    HMONITOR monitor = FullScreenMonitor(front);
    for (int i = 0; i < monitorCount; ++i) {
        MonitorState& state = monitors[i];
        HWND now = state.monitor == monitor ? front : nullptr;
        if ((state.fullScreen != nullptr) == (now != nullptr)) {
            state.fullScreen = now;
            continue;
        }
        state.fullScreen = now;
        for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next)
            if (MonitorOf(bar) == state.monitor) Notify(bar, ABN_FULLSCREENAPP, now != nullptr);
    }
    if (monitor != nullptr && StateOf(monitor, false) == nullptr) {
        MonitorState* state = StateOf(monitor, true);
        if (state != nullptr) {
            state->fullScreen = front;
            for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next)
                if (MonitorOf(bar) == monitor) Notify(bar, ABN_FULLSCREENAPP, TRUE);
        }
    }
    // A window shown or brought to the front since the last tick: Wine's X11
    // driver puts it on top of the screen whatever the z-order says, so the
    // bars are raised on the screen again.
    // One walk down the z-order to the first plain window tells both that
    // and which windows lie above every plain one.
    HWND topPlain = nullptr;
    HWND above[64];
    int aboveCount = 0;
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT)) {
        if ((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) == 0) {
            if (!IsWindowVisible(window)) continue;
            topPlain = window;
            break;
        }
        if (aboveCount < 64) above[aboveCount++] = window;
    }
    auto onTop = [&](HWND window) {
        for (int i = 0; i < aboveCount; ++i)
            if (above[i] == window) return true;
        // More topmost windows than were kept: asked the long way.
        return aboveCount == 64 && (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    };
    bool raise = topPlain != lastFront;
    lastFront = topPlain;
    for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next)
        if (bar->own)
            KeepBarInPlace(bar->window, MonitorOf(bar), &bar->steppedBack, raise,
                           onTop(bar->window));
    for (AutoHideBar* bar = firstAutoHide; bar != nullptr; bar = bar->next)
        if (OwnWindow(bar->window) && Find(bar->window) == nullptr)
            KeepBarInPlace(bar->window, bar->monitor, &bar->steppedBack, raise, onTop(bar->window));
}

}  // namespace

UINT_PTR HandleAppBarMessage(AppBarRequest& request) {
    NoticeNewScreen();
    // The timer drops the appbars of ended programs; a message that changes
    // the strips does so first as well.
    if (request.message == ABM_NEW || request.message == ABM_SETPOS) Purge();
    switch (request.message) {
        case ABM_NEW:
            return NewAppBar(request);
        case ABM_REMOVE: {
            if (!SendersWindow(request)) return FALSE;
            DropAutoHide(request.window);
            if (AppBar* bar = Find(request.window); bar != nullptr) Remove(bar);
            return TRUE;
        }
        case ABM_QUERYPOS:
            return Position(request, false);
        case ABM_SETPOS:
            return Position(request, true);
        case ABM_GETSTATE:
            return State();
        case ABM_GETTASKBARPOS:
            return TaskbarPosition(request);
        case ABM_ACTIVATE:
        case ABM_WINDOWPOSCHANGED:
            return SendersWindow(request) && Find(request.window) != nullptr ? TRUE : FALSE;
        case ABM_GETAUTOHIDEBAR:
        case ABM_GETAUTOHIDEBAREX: {
            if (request.edge > ABE_BOTTOM) return 0;
            HMONITOR monitor = request.message == ABM_GETAUTOHIDEBAR ? PrimaryMonitor()
                                                                     : MonitorOfRect(request.rect);
            AutoHideBar* bar = AutoHideAt(monitor, request.edge);
            return bar != nullptr ? reinterpret_cast<UINT_PTR>(bar->window) : 0;
        }
        case ABM_SETAUTOHIDEBAR:
            return SetAutoHide(request, PrimaryMonitor());
        case ABM_SETAUTOHIDEBAREX:
            return SetAutoHide(request, MonitorOfRect(request.rect));
        case ABM_SETSTATE:
            return SetState(request);
        default:
            return 0;
    }
}

LRESULT HandleAppBarCopyData(const COPYDATASTRUCT* record) {
    AppBarRequest request;
    if (!DecodeAppBarMessage(record, &request)) return 0;
    // Taken whatever else tells: a mark is good for one message.
    const bool marked = TakeAppBarInsideMark();
    request.inside = marked || !InSendMessage();
    return static_cast<LRESULT>(HandleAppBarMessage(request));
}

namespace {

HWND wineWindow = nullptr;
const char kWineWindowClass[] = "WineAppBar";

LRESULT CALLBACK WineAppBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COPYDATA) return DefWindowProcA(window, message, wParam, lParam);
    AppBarRequest request;
    if (!DecodeWineAppBarMessage(reinterpret_cast<const COPYDATASTRUCT*>(lParam), &request))
        return 0;
    request.inside = !InSendMessage();
    UINT_PTR result = HandleAppBarMessage(request);
    // Every answer goes back through the caller's mapping; the APPBARDATA
    // it copies back is its own unless the message placed it.
    if (!request.answered)
        WriteWineAnswer(request, result, request.edge, request.rect, request.window);
    return static_cast<LRESULT>(result);
}

// Wine's programs find the first window of the class among the message-only
// ones; Wine's desktop process makes one of its own.
void KeepWineWindowFirst() {
    if (wineWindow == nullptr) return;
    if (FindWindowExA(HWND_MESSAGE, nullptr, kWineWindowClass, nullptr) == wineWindow) return;
    SetWindowPos(wineWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void StartWineWindow(HWND tray) {
    if (wineWindow != nullptr) return;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) return;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(tray, GWLP_HINSTANCE));
    WNDCLASSA cls = {};
    cls.lpfnWndProc = WineAppBarProc;
    cls.hInstance = instance;
    cls.lpszClassName = kWineWindowClass;
    RegisterClassA(&cls);
    wineWindow = CreateWindowExA(0, kWineWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 instance, nullptr);
    if (wineWindow == nullptr) {
        Trace("appbar: no window for Wine's programs (error %lu)", GetLastError());
        return;
    }
    KeepWineWindowFirst();
}

void StopWineWindow() {
    if (wineWindow == nullptr) return;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(wineWindow, GWLP_HINSTANCE));
    DestroyWindow(wineWindow);
    wineWindow = nullptr;
    UnregisterClassA(kWineWindowClass, instance);
}

}  // namespace

HWND WineAppBarWindow() {
    return wineWindow;
}

void StartAppBars(HWND tray) {
    SetTimer(tray, kAppBarTimer, kAppBarInterval, nullptr);
    stripTaken = false;
    firstStripAt = 0;
    earlyMovedCount = 0;
    StartWineWindow(tray);
}

void StopAppBars(HWND tray) {
    if (tray != nullptr) KillTimer(tray, kAppBarTimer);
    StopWineWindow();
    while (firstBar != nullptr) {
        AppBar* bar = firstBar;
        firstBar = bar->next;
        delete bar;
    }
    while (firstAutoHide != nullptr) {
        AutoHideBar* bar = firstAutoHide;
        firstAutoHide = bar->next;
        delete bar;
    }
    for (int i = 0; i < monitorCount; ++i)
        if (monitors[i].areaChanged) {
            RECT base = BaseWorkArea(monitors[i].monitor);
            ChangeWorkArea(base);
        }
    WaitForWorkAreaTold(2000);
    monitorCount = 0;
    lastFront = nullptr;
}

void AppBarDisplayChanged() {
    knownCount = -1;
    // The strips stay where they were until their appbars ask again; the
    // work area follows the new screen at once, and programs' appbars hear
    // that their place may have moved.
    ReadMonitors();
    for (int i = 0; i < monitorCount; ++i) ArrangeWorkArea(monitors[i].monitor);
    for (AppBar* bar = firstBar; bar != nullptr; bar = bar->next)
        if (!bar->own) Notify(bar, ABN_POSCHANGED, 0);
}

void AppBarTick() {
    Purge();
    FollowFullScreen();
    KeepWineWindowFirst();
    // Windows shown since the first strip that were placed before it.
    if (firstStripAt != 0 && GetTickCount() - firstStripAt <= kEarlyWindowsMs)
        for (int i = 0; i < monitorCount; ++i) {
            bool any = false;
            RECT area = AreaLeftBy(monitors[i].monitor, &any);
            if (monitors[i].areaChanged && any) MoveEarlyWindows(monitors[i].monitor, area);
        }
}
