// The keyboard for a dialog the desktop opens from a hotkey (Run, shut down,
// log off) while another program has it. Under Wine's X11 driver the dialog
// takes the focus while still hidden, which the display refuses, and asks the
// display's keyboard focus again only once, as it shows, stamped with the
// thread's last message time on a clock that may lag the display's; the
// display ignores a request stamped before its last focus change, which the
// program that had the keys may have made just before. The dialog then looks
// in front while every key goes on to that program. So, while the dialog is
// open, it asks for the keyboard again a few times, later each time.
#ifndef CORVANE_DESKTOP_DIALOG_KEYS_H
#define CORVANE_DESKTOP_DIALOG_KEYS_H

#include <windows.h>

// The desktop window's timer that asks again.
inline constexpr UINT_PTR kDialogKeysTimer = 0x52FD;

// Runs dialog (modal, owned by desktop) and asks the keyboard for it again
// while it is open. Answers what dialog answered.
int WithDialogKeys(HWND desktop, int (*dialog)(HWND desktop, void* context), void* context);

// The desktop window's WM_TIMER for kDialogKeysTimer.
void DialogKeysTick(HWND desktop);

#endif
