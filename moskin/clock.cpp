#include "moskin/clock.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdlib.h>

#include <new>

#include "moskin/calendar.h"
#include "moskin/moskin.h"
#include "moskin/paint.h"

namespace {

const char kWatchClass[] = "MoskinClockWatch";
const UINT_PTR kMinuteTimer = 1;
// The watch and the tooltip, both top-level windows, are made once the bar
// has been painted (a timer's message comes after the first paint): making
// them takes longer than the rest of the clock's start.
const UINT_PTR kLaterTimer = 2;
const DWORD kLaterDelay = 10;
const int kPaddingX = 6;  // on each side of the text, at 96 dots per inch
// A click this soon after the calendar closed by itself was the click that
// closed it (the bar took it while the calendar lost the front).
const DWORD kReopenGuard = 300;

// The platform's date and time settings, where this system has them (Wine
// has none).
bool HasDateTimeSettings() {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 16 > MAX_PATH) return false;
    lstrcatA(path, "\\timedate.cpl");
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// In 100 ns units; 0 unless a test set its variable.
LONGLONG TestOffset() {
    char text[16];
    DWORD length = GetEnvironmentVariableA(kClockTestOffsetVariable, text, sizeof(text));
    if (length == 0 || length >= sizeof(text)) return 0;
    return static_cast<LONGLONG>(strtol(text, nullptr, 10)) * 10000;
}

class Clock final : public WindowHandler {
public:
    // The clock's window, which owns the object from then on, or null.
    static HWND Make(HWND parent);

protected:
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ~Clock() override;
    SYSTEMTIME Now() const;
    // Shows the time of now and sets the timer for the next boundary.
    void Tick();
    // Measures the widest time of the current format again.
    void Measure();
    // Makes the watch and the tooltip.
    void MakeLater();
    void Paint();

    HWND window_ = nullptr;
    HWND watch_ = nullptr;  // a hidden top-level window: broadcasts reach only those
    HWND tooltip_ = nullptr;
    HWND calendar_ = nullptr;
    bool skipUp_ = false;  // the release of a double click's second press
    HFONT font_ = nullptr;
    bool owned_ = false;   // the window was made and holds the object
    SIZE size_ = {};
    char text_[64] = "";
    char date_[128] = "";
};

Clock::~Clock() {
    if (font_ != nullptr) DeleteObject(font_);
}

HWND Clock::Make(HWND parent) {
    if (!UseWindowClass(kClockClass, WindowHandler::Procedure, CS_DBLCLKS) ||
        !UseWindowClass(kWatchClass, WindowHandler::Procedure, 0))
        return nullptr;
    Clock* clock = new (std::nothrow) Clock();
    if (clock == nullptr) return nullptr;
    clock->font_ = MakeBarFont(false);
    HWND window = CreateWindowExA(0, kClockClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                                  nullptr, MoskinModule(), static_cast<WindowHandler*>(clock));
    if (window == nullptr) {
        delete clock;
        return nullptr;
    }
    // From here on the window owns the object: it goes with WM_NCDESTROY.
    clock->owned_ = true;
    clock->window_ = window;
    if (!SetTimer(window, kLaterTimer, kLaterDelay, nullptr)) clock->MakeLater();
    clock->Measure();
    clock->Tick();
    return window;
}

void Clock::MakeLater() {
    if (window_ == nullptr) return;
    KillTimer(window_, kLaterTimer);
    if (watch_ == nullptr)
        watch_ = CreateWindowExA(WS_EX_TOOLWINDOW, kWatchClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, MoskinModule(), static_cast<WindowHandler*>(this));
    if (tooltip_ == nullptr) {
        tooltip_ = MakeTooltip(window_);
        AddTool(tooltip_, window_, window_);
    }
}

SYSTEMTIME Clock::Now() const {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const LONGLONG offset = TestOffset();
    if (offset == 0) return now;
    FILETIME file;
    SystemTimeToFileTime(&now, &file);
    ULARGE_INTEGER value;
    value.LowPart = file.dwLowDateTime;
    value.HighPart = file.dwHighDateTime;
    value.QuadPart += static_cast<ULONGLONG>(offset);
    file.dwLowDateTime = value.LowPart;
    file.dwHighDateTime = value.HighPart;
    FileTimeToSystemTime(&file, &now);
    return now;
}

void Clock::Tick() {
    SYSTEMTIME now = Now();
    char text[sizeof(text_)];
    if (!FormatClockTime(now, text, sizeof(text))) text[0] = 0;
    if (lstrcmpA(text, text_) != 0) {
        lstrcpynA(text_, text, sizeof(text_));
        SetWindowTextA(window_, text_);
        InvalidateRect(window_, nullptr, FALSE);
    }
    SetTimer(window_, kMinuteTimer, MillisecondsToNextMinute(now), nullptr);
}

void Clock::Measure() {
    SIZE widest = {0, 0};
    WindowDc screen(window_);
    if (screen.Dc() != nullptr) {
        ScopedSelect font(screen.Dc(), font_);
        SYSTEMTIME sample = Now();
        sample.wMinute = 58;
        for (WORD hour = 0; hour < 24; ++hour) {
            sample.wHour = hour;
            char text[64];
            if (!FormatClockTime(sample, text, sizeof(text))) continue;
            SIZE extent;
            if (GetTextExtentPoint32A(screen.Dc(), text, lstrlenA(text), &extent)) {
                if (extent.cx > widest.cx) widest.cx = extent.cx;
                if (extent.cy > widest.cy) widest.cy = extent.cy;
            }
        }
    }
    SIZE size = {widest.cx + 2 * Scaled(window_, kPaddingX), widest.cy + Scaled(window_, 4)};
    bool changed = size.cx != size_.cx || size.cy != size_.cy;
    size_ = size;
    if (changed && size_.cx > 0) {
        HWND parent = GetParent(window_);
        if (parent != nullptr) PostMessageA(parent, MOSKIN_MSG_CLOCK_RESIZED, 0, 0);
    }
}

void Clock::Paint() {
    BufferedPaint paint(window_);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    ScopedSelect font(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT area = paint.Client();
    DrawTextA(dc, text_, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    HWND parent = GetParent(window_);
    if (parent != nullptr &&
        SendMessageA(parent, MOSKIN_MSG_CLOCK_HAS_KEYS, 0, reinterpret_cast<LPARAM>(window_)) != 0) {
        InflateRect(&area, -1, -1);
        DrawFocusRect(dc, &area);
    }
}

LRESULT Clock::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The clock's window is the first to arrive; the other is the watch.
    if (window_ == nullptr && message == WM_NCCREATE) window_ = window;
    if (window != window_) {
        // The watch window: time and format changes go to the clock.
        if (message == WM_TIMECHANGE) {
            Tick();
            return 0;
        }
        if (message == WM_SETTINGCHANGE) {
            // The user's time format or the locale changed.
            Measure();
            Tick();
            InvalidateRect(window_, nullptr, FALSE);
            return 0;
        }
        if (message == WM_NCDESTROY && window == watch_) watch_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case MOSKIN_MSG_CLOCK_SIZE:
        return MAKELONG(size_.cx, size_.cy);
    case WM_TIMER:
        if (wParam == kMinuteTimer) Tick();
        if (wParam == kLaterTimer) MakeLater();
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_LBUTTONUP: {
        // A click shows the month calendar, or closes it when it shows.
        if (skipUp_) {
            skipUp_ = false;
            return 0;
        }
        if (calendar_ != nullptr && IsWindow(calendar_)) {
            CloseCalendar(calendar_);
            calendar_ = nullptr;
            return 0;
        }
        const DWORD closed = CalendarClosedAt();
        if (closed != 0 && GetTickCount() - closed < kReopenGuard) return 0;
        if (tooltip_ != nullptr) SendMessageA(tooltip_, TTM_POP, 0, 0);
        calendar_ = OpenCalendar(window);
        return 0;
    }
    case WM_LBUTTONDBLCLK:
        // The platform's date and time settings where there are any; the
        // calendar the first click opened stays otherwise.
        skipUp_ = true;
        if (HasDateTimeSettings()) {
            CloseCalendar(calendar_);
            calendar_ = nullptr;
            ShellExecuteA(window, "open", "control.exe", "timedate.cpl", nullptr, SW_SHOWNORMAL);
        }
        return 0;
    case WM_NOTIFY: {
        HWND tool = nullptr;
        if (IsTooltipTextRequest(window, lParam, &tool)) {
            SYSTEMTIME now = Now();
            if (!FormatClockDate(now, date_, sizeof(date_))) date_[0] = 0;
            AnswerTooltip(lParam, date_);
            return 0;
        }
        break;
    }
    case WM_DESTROY:
        KillTimer(window, kMinuteTimer);
        KillTimer(window, kLaterTimer);
        if (tooltip_ != nullptr) {
            ForgetTooltip(tooltip_);
            DestroyWindow(tooltip_);
        }
        tooltip_ = nullptr;
        if (watch_ != nullptr) DestroyWindow(watch_);
        watch_ = nullptr;
        CloseCalendar(calendar_);
        calendar_ = nullptr;
        return 0;
    case WM_NCDESTROY:
        window_ = nullptr;
        if (owned_) Retire();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND MakeClockWindow(HWND parent) {
    return Clock::Make(parent);
}

SIZE ClockSize(HWND clock) {
    DWORD size = static_cast<DWORD>(SendMessageA(clock, MOSKIN_MSG_CLOCK_SIZE, 0, 0));
    SIZE answer = {LOWORD(size), HIWORD(size)};
    return answer;
}
