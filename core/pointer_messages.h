// Messages whose second parameter points at a record in the receiver's own
// memory (WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM,
// WM_COMPAREITEM, WM_HELP). Controls and the platform send them from the
// window's own thread; any program can post them, or send them from its own
// thread, with whatever number it likes in place of the pointer.
#ifndef CORVANE_POINTER_MESSAGES_H
#define CORVANE_POINTER_MESSAGES_H

#include <windows.h>

bool IsPointerMessage(UINT message);

// True when the message a window procedure is handling now (window,
// message and lParam as it got them) was sent from the window's own thread,
// so its pointer can be read. A send from any other thread (another
// program's, whose pointer means nothing here) is not; a post is caught
// earlier, by the filter below. While the thread serves another thread's
// send, the platform counts every send made inside it as that one's: only
// the watch below tells them apart, and without it they are refused too.
bool SentFromOwnThread(HWND window, UINT message, LPARAM lParam);

// Watches the sends to the calling thread's windows (a hook of this
// module's own), for SentFromOwnThread. Counted: each WatchSends that
// answered true is undone by one UnwatchSends, before the module goes.
bool WatchSends();
void UnwatchSends();

// Turns every posted pointer message, and every posted request of the
// WM_USER range to a tooltip control, into WM_NULL on the calling thread,
// before any loop (the shell's, a box's, a menu's) dispatches it. False
// when the filter could not be set; RemovePostedPointerFilter undoes it and
// forgets the messages below.
bool FilterPostedPointerMessages();
void RemovePostedPointerFilter();

// Messages of the shell's own that are only ever sent, from the window's
// own thread, with a pointer or a request no other program may make: the
// filter turns a posted one into WM_NULL too, when addressed to a window
// for which to answers true (every window when to is null). A registered
// message is unique to its name, so null suits it; a number of the WM_USER
// range means other things to other windows. False when the table is full.
typedef bool (*PostedMessageTarget)(HWND window);
bool RefusePostedMessage(UINT message, PostedMessageTarget to);
// True when the filter would turn this posted message into WM_NULL.
bool IsRefusedPost(HWND window, UINT message);

#endif
