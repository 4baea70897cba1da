/*
 * Puts a month view in a popup owned by the bar and gives it the keyboard. Make creates the popup
 * and then the view, and Place sizes both from the view's needs before anything is shown. Esc and
 * the loss of activation end in CloseByItself, which notes the time before destroying the window.
 * CloseCalendar destroys it without noting a time, so CalendarClosedAt reports only closings the
 * opener did not ask for.
 */
#include "moskin/calendar.h"

#include <commctrl.h>

#include <new>

#include "moskin/moskin.h"

namespace {

// Kept outside the class because it is read after the popup and its object are gone.
DWORD g_closedAt = 0;

class Calendar final : public WindowHandler {
public:
    static HWND Make(HWND anchor);

protected:
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ~Calendar() override = default;
    static LRESULT CALLBACK ViewKeys(HWND view, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);
    void Place(HWND anchor);
    void CloseByItself();

    HWND window_ = nullptr;
    HWND view_ = nullptr;
};

// Esc in the month view closes the popup it lies in.
LRESULT CALLBACK Calendar::ViewKeys(HWND view, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR) {
    // Posted, so the view is not destroyed inside its own procedure; going through WM_CLOSE also
    // gets the time noted.
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        PostMessageA(GetParent(view), WM_CLOSE, 0, 0);
        return 0;
    }
    // Claims every key for the view, so a dialog-style message loop does not take Esc or the
    // arrows for itself.
    if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
    if (message == WM_NCDESTROY) RemoveWindowSubclass(view, ViewKeys, id);
    return DefSubclassProc(view, message, wParam, lParam);
}

HWND Calendar::Make(HWND anchor) {
    if (!UseWindowClass(kCalendarClass, WindowHandler::Procedure, CS_DROPSHADOW)) return nullptr;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    Calendar* calendar = new (std::nothrow) Calendar();
    if (calendar == nullptr) return nullptr;
    // Owned by the bar, so that it stays above it and goes with it.
    HWND owner = GetAncestor(anchor, GA_ROOT);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kCalendarClass, "Calendar",
                                  WS_POPUP | WS_BORDER, 0, 0, 0, 0, owner, nullptr,
                                  MoskinModule(), static_cast<WindowHandler*>(calendar));
    if (window == nullptr) {
        delete calendar;
        return nullptr;
    }
    calendar->window_ = window;
    calendar->view_ = CreateWindowExA(0, MONTHCAL_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                                      0, 0, 0, 0, window, nullptr, MoskinModule(), nullptr);
    if (calendar->view_ == nullptr) {
        // No delete here: the object already belongs to the window, and WM_NCDESTROY retires it.
        DestroyWindow(window);
        return nullptr;
    }
    SetWindowSubclass(calendar->view_, ViewKeys, 1, 0);
    calendar->Place(anchor);
    ShowWindow(window, SW_SHOW);
    // The keyboard goes to the month view: arrows move the day, Esc closes.
    SetForegroundWindow(window);
    SetFocus(calendar->view_);
    return window;
}

// Beside the anchor's bar, on the inner side, its right edge at the
// anchor's right edge, and wholly on the anchor's monitor.
void Calendar::Place(HWND anchor) {
    RECT need = {};
    MonthCal_GetMinReqRect(view_, &need);
    // One border on each side, so the client area comes out exactly as large as the view.
    const int frame = 2 * GetSystemMetrics(SM_CXBORDER);
    const int width = need.right - need.left + frame, height = need.bottom - need.top + frame;
    RECT at = {}, bar = {};
    GetWindowRect(anchor, &at);
    GetWindowRect(GetAncestor(anchor, GA_ROOT), &bar);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoA(MonitorFromWindow(anchor, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT screen = monitor.rcMonitor;
    // Compares midpoints. On a monitor from 0 to 1080, a bar from 1050 to 1080 has its middle at
    // 1065, below 540, so a calendar 200 high starts at 850.
    const bool barAtTop = (bar.top + bar.bottom) / 2 < (screen.top + screen.bottom) / 2;
    int x = at.right - width;
    int y = barAtTop ? bar.bottom : bar.top - height;
    // The left and top edges are checked last and win if the calendar is larger than the monitor.
    if (x + width > screen.right) x = screen.right - width;
    if (x < screen.left) x = screen.left;
    if (y + height > screen.bottom) y = screen.bottom - height;
    if (y < screen.top) y = screen.top;
    MoveWindow(window_, x, y, width, height, FALSE);
    MoveWindow(view_, 0, 0, need.right - need.left, need.bottom - need.top, FALSE);
}

void Calendar::CloseByItself() {
    // Setting the lowest bit keeps 0 free to mean "never", even when the tick count wraps to 0;
    // the time is off by 1 ms at most.
    g_closedAt = GetTickCount() | 1;
    DestroyWindow(window_);
}

LRESULT Calendar::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Posted because the activation change is still under way. When CloseCalendar's own
    // DestroyWindow causes it, the posted close is lost with the window and no time is noted.
    case WM_ACTIVATE:
        // The user turned to another window: a click elsewhere, a switch.
        if (LOWORD(wParam) == WA_INACTIVE) PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETFOCUS:
        // The view is still null while the popup is being created.
        if (view_ != nullptr) SetFocus(view_);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) CloseByItself();
        return 0;
    case WM_CLOSE:
        CloseByItself();
        return 0;
    case WM_NCDESTROY:
        window_ = nullptr;
        Retire();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

HWND OpenCalendar(HWND anchor) {
    return Calendar::Make(anchor);
}

// Must run on the thread that opened the calendar, since DestroyWindow fails on any other.
void CloseCalendar(HWND calendar) {
    if (calendar != nullptr && IsWindow(calendar)) DestroyWindow(calendar);
}

DWORD CalendarClosedAt() {
    return g_closedAt;
}
