// The watcher's look at a shell that may have stopped answering: whether
// its thread still serves messages, and when it has not for a while, whose
// code the thread is in. Everything is read from outside, from the
// watcher's own process: the shell may be in any state.
#ifndef CORVANE_HANG_WATCH_H
#define CORVANE_HANG_WATCH_H

#include <windows.h>

struct HangBlame {
    DWORD address = 0;            // the thread's instruction pointer at the last look
    WCHAR library[MAX_PATH] = L"";  // the plugin library whose code the thread is in
};

class HangWatch {
public:
    // process must allow synchronisation, queries and reading its memory.
    HangWatch(HANDLE process, DWORD processId, DWORD hungAfterMs);
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // Called about once a second. True when the shell's thread has not
    // answered for hungAfterMs and, at every one of several looks since, was
    // in the code of one and the same library that is neither the shell's
    // own nor the platform's (its instruction pointer there, or the nearest
    // such caller on its stack): that library is in blame. A thread that
    // answers, one in the shell's own code or only in the platform's, and
    // one whose looks disagree, are slow, not hung.
    bool Check(HangBlame* blame);

private:
    // The shell's desktop window, found again while the shell has none.
    HWND Window();
    // Where the thread is now: false when it cannot be looked at.
    bool Look(HangBlame* look);

    HANDLE process_;
    DWORD processId_;
    DWORD hungAfterMs_;
    HWND window_ = nullptr;
    DWORD lastAnswer_;
    // Looks in a row that found the same library, since the thread stopped
    // answering long enough.
    int agreeing_ = 0;
    HangBlame last_;
};

#endif
