#include "desktop/earlier_windows.h"

#include <new>

#include "core/trace.h"

namespace {

const UINT kStepMs = 5;
// How long one program may take to put its windows on top before the next
// one is asked; a program that does not answer in time is dealt with when
// it does.
const DWORD kLiftWait = 200;
// A program slower than kLiftWait is waited for this long after the last
// run, in this many rounds at most.
const DWORD kLateWait = 3000;
const int kLateRounds = 4;
// A program that keeps opening windows is followed for this many at most.
const UINT kMostLifts = 4096;
const UINT kMostRuns = 4096;

// The one lifter whose answers are awaited, and its start's number.
EarlierWindows* g_lifter = nullptr;
DWORD g_serial = 0;

bool IsTopmost(HWND window) {
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool Reached(DWORD at) {
    return static_cast<LONG>(GetTickCount() - at) >= 0;
}

ULONG_PTR Cookie(DWORD serial, UINT run) {
    return (static_cast<ULONG_PTR>(serial & 0xFFFF) << 16) | (run & 0xFFFF);
}

BOOL CALLBACK RaiseOwnTopmost(HWND window, LPARAM) {
    if (IsWindowVisible(window) && IsTopmost(window))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    return TRUE;
}

}  // namespace

bool EarlierWindows::Begin(HWND desktop, HINSTANCE instance) {
    Stop();
    if (desktop == nullptr) return false;
    desktop_ = desktop;
    if (LowestToLift() == nullptr) {
        desktop_ = nullptr;
        list_.Release();
        return false;
    }
    asked_ = new (std::nothrow) HWND[kMostLifts];
    runs_ = new (std::nothrow) Run[kMostRuns];
    marker_ = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
    shown_ = false;
    if (asked_ == nullptr || runs_ == nullptr || marker_ == nullptr ||
        SetTimer(desktop_, kEarlierWindowsTimer, kStepMs, nullptr) == 0) {
        Trace("desktop: earlier windows not lifted (error %lu)", GetLastError());
        shown_ = true;  // the caller shows it
        Finish();
        return false;
    }
    g_serial = g_serial + 1 == 0 ? 1 : g_serial + 1;
    serial_ = g_serial;
    g_lifter = this;
    // The first step too runs from the loop, once the shell has started.
    return true;
}

void EarlierWindows::Stop() {
    if (desktop_ != nullptr || marker_ != nullptr || asked_ != nullptr || runs_ != nullptr) Finish();
}

void EarlierWindows::ShowDesktop() {
    if (shown_ || desktop_ == nullptr) return;
    shown_ = true;
    ShowWindow(desktop_, SW_SHOWNORMAL);
}

void EarlierWindows::Finish() {
    ShowDesktop();
    if (desktop_ != nullptr) KillTimer(desktop_, kEarlierWindowsTimer);
    if (g_lifter == this) g_lifter = nullptr;
    if (marker_ != nullptr) DestroyWindow(marker_);
    marker_ = nullptr;
    delete[] asked_;
    asked_ = nullptr;
    delete[] runs_;
    runs_ = nullptr;
    askedCount_ = runCount_ = current_ = 0;
    listing_ = true;
    lateUntil_ = 0;
    lateRounds_ = 0;
    list_.Release();
    const bool lifted = desktop_ != nullptr;
    desktop_ = nullptr;
    // The programs' windows went on top of the screen: this thread's
    // topmost windows (the bars) go back over them there.
    if (lifted) EnumThreadWindows(GetCurrentThreadId(), RaiseOwnTopmost, 0);
}

bool EarlierWindows::Asked(HWND window) const {
    for (UINT i = 0; i < askedCount_; ++i)
        if (asked_[i] == window) return true;
    return false;
}

bool EarlierWindows::ThreadStalled(DWORD thread) const {
    for (UINT i = 0; i < runCount_; ++i)
        if (runs_[i].thread == thread && runs_[i].stalled && !runs_[i].late) return true;
    return false;
}

HWND EarlierWindows::LowestToLift() {
    if (!list_.Take()) return nullptr;
    const UINT desktop = list_.PlaceOf(desktop_);
    const DWORD self = GetCurrentThreadId();
    // From the desktop window up: the first one not yet asked.
    for (UINT place = desktop; place-- > 0;) {
        const HWND window = list_.At(place);
        if (window == marker_ || (asked_ != nullptr && Asked(window))) continue;
        if (!IsWindowVisible(window)) continue;
        // The shell's own windows are shown after the desktop's.
        if (GetWindowThreadProcessId(window, nullptr) == self) continue;
        return window;
    }
    return nullptr;
}

bool EarlierWindows::AskNext() {
    if (askedCount_ >= kMostLifts || runCount_ >= kMostRuns) return false;
    const HWND lowest = LowestToLift();
    if (lowest == nullptr) return false;
    Run run = {askedCount_, 0, GetWindowThreadProcessId(lowest, nullptr), 0, false, false, false,
               false};
    const bool topmost = IsTopmost(lowest);
    // The windows of the same thread right above it go with it.
    for (UINT place = list_.PlaceOf(lowest) + 1; place-- > 0 && askedCount_ < kMostLifts;) {
        const HWND window = list_.At(place);
        if (window == marker_ || !IsWindowVisible(window)) continue;
        if (Asked(window) || GetWindowThreadProcessId(window, nullptr) != run.thread ||
            IsTopmost(window) != topmost)
            break;
        asked_[askedCount_++] = window;
        ++run.count;
    }
    runs_[runCount_++] = run;
    return true;
}

void EarlierWindows::Lift(const Run& run) {
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const HWND first = asked_[run.first];
    // HWND_NOTOPMOST would leave a marker that is not topmost where it is.
    HWND markerPlace = HWND_TOP;
    if (IsTopmost(first))
        markerPlace = HWND_TOPMOST;
    else if (IsTopmost(marker_))
        markerPlace = HWND_NOTOPMOST;
    SetWindowPos(marker_, markerPlace, 0, 0, 0, 0, keep);
    // Queued to the window's program: one that does not answer cannot hold
    // the shell.
    for (UINT i = run.first; i < run.first + run.count; ++i)
        if (IsWindow(asked_[i]))
            SetWindowPos(asked_[i], HWND_TOP, 0, 0, 0, 0,
                         keep | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
}

bool EarlierWindows::RunDone(const Run& run) {
    const HWND last = asked_[run.first + run.count - 1];
    if (!IsWindow(last) || !list_.Take()) return true;
    const UINT marker = list_.PlaceOf(marker_);
    return list_.PlaceOf(last) < marker && marker < list_.Count();
}

void CALLBACK EarlierWindows::Answered(HWND, UINT, ULONG_PTR cookie, LRESULT) {
    EarlierWindows* lifter = g_lifter;
    if (lifter == nullptr || (cookie >> 16) != (lifter->serial_ & 0xFFFF)) return;
    const UINT index = static_cast<UINT>(cookie & 0xFFFF);
    if (index >= lifter->runCount_) return;
    // It takes its requests in order: answering this, it has taken them all,
    // and its windows lie over those asked after them.
    Run& run = lifter->runs_[index];
    if (run.stalled && !run.late) run.late = true;
}

void EarlierWindows::AskAgainFromLate() {
    UINT first = runCount_;
    for (UINT i = 0; i < runCount_; ++i) {
        if (runs_[i].late && !runs_[i].done) {
            first = i;
            break;
        }
    }
    const UINT end = runCount_;
    for (UINT i = first; i < end; ++i) {
        Run& old = runs_[i];
        // Its thread has answered, or it never stalled: asked again.
        const bool gaveUp = old.stalled && !old.late;
        old.done = true;
        if (gaveUp || runCount_ >= kMostRuns) continue;
        Run again = {old.first, old.count, old.thread, 0, false, false, false, false};
        runs_[runCount_++] = again;
    }
    // What came late is done with; a thread that stalls again is waited for
    // again.
    for (UINT i = 0; i < end; ++i) {
        if (runs_[i].late) {
            runs_[i].stalled = false;
            runs_[i].late = false;
        }
    }
}

void EarlierWindows::Step() {
    if (desktop_ == nullptr) return;
    // Each turn moves on by a run; the bound keeps one step short.
    for (int turn = 0; turn < 64; ++turn) {
        if (current_ < runCount_) {
            Run& run = runs_[current_];
            if (!run.lifted) {
                Lift(run);
                run.lifted = true;
                run.askedAt = GetTickCount();
                // A thread that let a request wait too long is not waited
                // for again in this round.
                if (ThreadStalled(run.thread)) run.done = true;
            }
            if (!run.done) {
                if (RunDone(run)) {
                    run.done = true;
                } else if (GetTickCount() - run.askedAt >= kLiftWait) {
                    run.stalled = true;
                    SendMessageCallbackA(asked_[run.first + run.count - 1], WM_NULL, 0, 0,
                                         Answered, Cookie(serial_, current_));
                } else {
                    return;
                }
            }
            ++current_;
            continue;
        }
        if (listing_) {
            if (AskNext()) continue;
            listing_ = false;
            if (lateUntil_ == 0) lateUntil_ = (GetTickCount() + kLateWait) | 1;
            ShowDesktop();
        }
        bool late = false, waiting = false;
        for (UINT i = 0; i < runCount_; ++i) {
            late |= runs_[i].late && !runs_[i].done;
            waiting |= runs_[i].stalled && !runs_[i].late;
        }
        if (late && lateRounds_ < kLateRounds && !Reached(lateUntil_)) {
            AskAgainFromLate();
            ++lateRounds_;
            listing_ = true;
            continue;
        }
        if (!waiting || Reached(lateUntil_) || lateRounds_ >= kLateRounds) Finish();
        return;
    }
}
