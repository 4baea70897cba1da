// Messages whose second parameter points at a record in the receiver's own
// memory (WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM,
// WM_COMPAREITEM, WM_HELP). Controls and the platform send them from the
// window's own thread; any program can post them, or send them from its own
// thread, with whatever number it likes in place of the pointer.
#ifndef CORVANE_POINTER_MESSAGES_H
#define CORVANE_POINTER_MESSAGES_H

#include <windows.h>

bool IsPointerMessage(UINT message);

// True when the message a window procedure is handling now was sent from
// the window's own thread, so its pointer can be read. A send from any
// other thread (another program's, whose pointer means nothing here) is
// not; a post is caught earlier, by the filter below.
bool SentFromOwnThread();

// Turns every posted pointer message into WM_NULL on the calling thread,
// before any loop (the shell's, a box's, a menu's) dispatches it. False
// when the filter could not be set; RemovePostedPointerFilter undoes it.
bool FilterPostedPointerMessages();
void RemovePostedPointerFilter();

#endif
