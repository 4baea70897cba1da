// The windows of programs that ran before the shell, put on top again by
// their own programs once the desktop window shows, lowest first, so that
// they lie above it on the screen in their order. A display server may stack
// a window it shows for the first time above every window already on the
// screen, whatever the z-order says: Wine's X11 driver does so, and only
// ever restacks a window to the top.
//
// Each program is asked for the windows of one thread that lie one above the
// other at once (a thread takes its requests in order); the next run is
// asked once that thread has done it (a hidden marker window put on top
// before tells), since two programs may take their requests in either order,
// or once it has let them wait too long. A program may open windows
// meanwhile: each run starts at the lowest window not yet asked. A program
// slower than the wait is waited for once more at the end, as long as it
// answers at all: then the windows asked from its first late request on are
// asked again in their order.
//
// The desktop window is shown once every program has been asked (before the
// late answers): lifted while it was not on the screen yet, the windows keep
// their place on the screen when it comes. The shell waits for none of it:
// each step runs from a timer of the desktop window, and a late answer is
// taken when it comes.
#ifndef CORVANE_EARLIER_WINDOWS_H
#define CORVANE_EARLIER_WINDOWS_H

#include <windows.h>

#include "core/top_level_list.h"

// The desktop window's WM_TIMER for the steps.
inline constexpr UINT_PTR kEarlierWindowsTimer = 0x52FF;

class EarlierWindows {
public:
    EarlierWindows() = default;
    ~EarlierWindows() { Stop(); }
    EarlierWindows(const EarlierWindows&) = delete;
    EarlierWindows& operator=(const EarlierWindows&) = delete;

    // Sets the steps going (the first runs from the loop too); false when
    // there was nothing to lift (or no room to keep track), and no timer
    // runs: the caller shows the desktop window itself then.
    bool Begin(HWND desktop, HINSTANCE instance);
    // The timer's step; ends the timer once everything is done.
    void Step();
    // Ends at once (the desktop window is shown if it was not yet); answers
    // that come later are dropped.
    void Stop();
    bool Running() const { return desktop_ != nullptr; }

private:
    // The windows of one thread lying one above the other, asked together:
    // a thread takes its requests in order.
    struct Run {
        UINT first;   // into asked_
        UINT count;
        DWORD thread;
        DWORD askedAt;
        bool lifted;   // asked
        bool done;     // its thread has taken the requests (or they are moot)
        bool stalled;  // its thread let them wait too long
        bool late;     // a stalled run whose thread has taken them since
    };

    // The lowest visible window above the desktop not yet asked, or null.
    HWND LowestToLift();
    // Asks the next run from the lowest window not yet asked; false when
    // there is none.
    bool AskNext();
    // Puts the marker on top, then has the run's programs put its windows
    // on top, lowest first.
    void Lift(const Run& run);
    bool RunDone(const Run& run);
    bool Asked(HWND window) const;
    bool ThreadStalled(DWORD thread) const;
    // The runs from the first late one on are asked again, in their order.
    void AskAgainFromLate();
    void Finish();
    void ShowDesktop();
    static void CALLBACK Answered(HWND window, UINT message, ULONG_PTR cookie, LRESULT result);

    HWND desktop_ = nullptr;
    HWND marker_ = nullptr;
    TopLevelList list_;
    HWND* asked_ = nullptr;
    UINT askedCount_ = 0;
    Run* runs_ = nullptr;
    UINT runCount_ = 0;
    UINT current_ = 0;        // the run being waited for, or runCount_
    bool listing_ = true;     // new windows are still looked for
    DWORD lateUntil_ = 0;     // the late answers are waited for until then
    int lateRounds_ = 0;
    DWORD serial_ = 0;        // tells this start's answers from an earlier one's
    bool shown_ = false;      // the desktop window has been shown
};

#endif
