// The Run dialog and the program it starts. The dialog is owned by the
// desktop window, so when it closes the platform activates the desktop
// again, sometimes after the started program's window came up (Wine with
// managed windows does so): the program then shows but the user's typing
// goes to the desktop. The handover gives the front back to the program.
#ifndef CORVANE_DESKTOP_RUN_HANDOVER_H
#define CORVANE_DESKTOP_RUN_HANDOVER_H

#include <windows.h>

// The desktop window's timer that drives the handover.
inline constexpr UINT_PTR kRunHandoverTimer = 0x52FE;

// Runs dialog (the platform's Run dialog, modal, owned by desktop) with the
// handover around it: while it is open it is kept in front; after it closes,
// a window that another program opened meanwhile is brought to the front
// whenever the desktop takes the front within the next few seconds.
// Answers what dialog answered.
int RunWithHandover(HWND desktop, int (*dialog)(HWND desktop, void* context), void* context);

// The desktop window's WM_TIMER for kRunHandoverTimer.
void RunHandoverTick(HWND desktop);

#endif
