// The clock's month calendar: a popup of the shell's own beside the clock,
// holding the common controls' month view. It takes the keyboard while it
// shows and closes on Esc, when the user turns to another window (a click
// elsewhere), and when its opener asks.
#ifndef MOSKIN_CALENDAR_H
#define MOSKIN_CALENDAR_H

#include <windows.h>

// The popup's window class, and the month view's inside it.
inline constexpr char kCalendarClass[] = "MoskinCalendar";

// Opens the calendar beside anchor (a window on the bar), on the side of the
// bar away from the screen's edge; answers its window, or null.
HWND OpenCalendar(HWND anchor);
// Closes it; nothing for null or a window that is gone.
void CloseCalendar(HWND calendar);
// When the calendar last closed by itself (Esc, or the user turning away),
// as GetTickCount gives it; 0 before it ever did.
DWORD CalendarClosedAt();

#endif
