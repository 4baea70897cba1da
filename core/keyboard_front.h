// Giving another program's window the front so that the keys follow it.
// Under Wine's X11 driver a program takes the display's keyboard focus when
// one of its windows becomes active, stamped with the time of the last
// message the program took; the display ignores a focus stamped earlier than
// the one it has. A program the shell activates (from a task button, after a
// minimize, when windows come back) may have taken no message for a long
// while: its window would look active while the keys went on to the program
// that had them. So the program first takes a message of this moment.
#ifndef CORVANE_KEYBOARD_FRONT_H
#define CORVANE_KEYBOARD_FRONT_H

#include <windows.h>

// Called with the window once its program has taken a message posted now.
typedef void (*FrontStep)(HWND window);

// Posts window's program a message, and calls then(window) on this thread
// once the program has taken it (from the thread's message loop; never when
// the program does not answer). False when the program could not be asked.
bool AfterFreshMessage(HWND window, FrontStep then);

// The front for window, its program having taken a message of this moment
// first: FrontStep for AfterFreshMessage. Announced as AnnounceFront does.
void TakeFront(HWND window);

// Tells this process's own listeners that window was given the front: Wine
// tells a thread's WinEvent hooks of no change of the front that the thread
// made itself (the task buttons, the bars kept in front on the screen).
void AnnounceFront(HWND window);

#endif
