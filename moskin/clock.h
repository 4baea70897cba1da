// The clock: a child window whose text is the local time in the user's
// short time format. It changes at each minute boundary (the timer is set
// again for the next boundary at every change, so it never drifts), shows
// the long date as its tooltip, shows a month calendar on a click (closed by
// Esc, a click elsewhere or another click on the clock), and opens the
// platform's date and time settings on a double-click where they exist.
#ifndef MOSKIN_CLOCK_H
#define MOSKIN_CLOCK_H

#include <windows.h>

// The clock's window class; its window text is what it shows.
inline constexpr char kClockClass[] = "MoskinClock";

// Sent by the clock to its parent when the room its text needs changed
// (the user's time format changed).
#define MOSKIN_MSG_CLOCK_RESIZED (WM_APP + 0x120)

// Answers the room the clock needs: MAKELONG(width, height).
#define MOSKIN_MSG_CLOCK_SIZE (WM_APP + 0x122)

// Asked by the clock of its parent while it paints: nonzero when the
// keyboard is on the clock (lParam the clock's window), which then shows
// the focus mark.
#define MOSKIN_MSG_CLOCK_HAS_KEYS (WM_APP + 0x123)

// For tests: this variable of the process's own environment, when set,
// holds an offset in milliseconds that every clock adds to the local time
// from its next tick on, so a test can stand just before a minute
// boundary. No other program can change it once the shell runs.
inline constexpr char kClockTestOffsetVariable[] = "CORVANE_TEST_CLOCK_OFFSET";

// A clock under parent, or null.
HWND MakeClockWindow(HWND parent);
// The room the clock needs at its scale.
SIZE ClockSize(HWND clock);

// The texts the clock shows for a time: the short time and the long date.
bool FormatClockTime(const SYSTEMTIME& time, char* text, int size);
bool FormatClockDate(const SYSTEMTIME& time, char* text, int size);
// Milliseconds from time to the next minute boundary, 1 to 60000.
UINT MillisecondsToNextMinute(const SYSTEMTIME& time);

#endif
