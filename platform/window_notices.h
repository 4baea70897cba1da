/* What WindowNotices.dll says and to whom: the library's global hooks post
 * each notice to the listener window of the shell's task list, a
 * message-only window of class WINDOW_NOTICES_CLASS, as the registered
 * message WINDOW_NOTICES_MESSAGE: wParam is the notice's kind (low byte)
 * and detail (second byte), lParam the window it is about. A notice only
 * says that a window may have changed: whoever hears one looks at the
 * window itself. Plain C, shared by the library and the shell. */
#ifndef CORVANE_WINDOW_NOTICES_H
#define CORVANE_WINDOW_NOTICES_H

#define WINDOW_NOTICES_LIBRARY "WindowNotices.dll"
#define WINDOW_NOTICES_CLASS "CorvaneWindowNotices"
#define WINDOW_NOTICES_MESSAGE "CorvaneWindowNotice"
/* Sent by the hooks' owner to the listener when it set or removed them. */
#define WINDOW_NOTICES_CHANGED_MESSAGE "CorvaneWindowNoticesChanged"

/* The hook procedures the library exports (undecorated, __stdcall). */
#define WINDOW_NOTICES_CBT_PROC "WindowNoticeCbt"
#define WINDOW_NOTICES_MESSAGES_PROC "WindowNoticeMessages"

/* Kinds. The first four come from the computer-based-training hook, in the
 * window's own thread, just before the change; the others from the hook on
 * the thread of the platform's desktop window (Wine's own notices to its
 * taskbar), after it. */
enum WindowNoticeKind {
    WINDOW_NOTICE_CREATING = 1,    /* a top-level window is being made */
    WINDOW_NOTICE_DESTROYING = 2,  /* ... is being destroyed */
    WINDOW_NOTICE_ACTIVATING = 3,  /* ... is being activated */
    WINDOW_NOTICE_MINMAX = 4,      /* ... minimized, maximized or restored (detail: the SW_ code) */
    WINDOW_NOTICE_CREATED = 5,     /* a top-level window was made */
    WINDOW_NOTICE_DESTROYED = 6,   /* ... was destroyed */
    WINDOW_NOTICE_ACTIVATED = 7,   /* ... was activated or deactivated */
    WINDOW_NOTICE_REDRAWN = 8      /* ... has its frame drawn again: title, shown, style */
};

/* Which hooks are in place, as the owner records them. */
#define WINDOW_NOTICES_CBT 1u
#define WINDOW_NOTICES_DESKTOP 2u

#endif
