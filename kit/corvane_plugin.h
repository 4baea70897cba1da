/* Corvane's plugin contract for plugins written in C.
 *
 * The same contract as kit/shell_api.h, which C++ plugins include: the
 * records handed to plugins, the interfaces as tables of operations called
 * by slot, the messages between a bar and its plugins, and the functions
 * corvane.exe exports. Every record is a fixed sequence of 32-bit fields;
 * every operation uses the 32-bit member calling convention (thiscall:
 * the object in ECX, the arguments on the stack, removed by the callee),
 * which GCC and Clang give C functions with __thiscall. With Visual C++,
 * write the plugin in C++ against kit/shell_api.h instead.
 *
 * A plugin library exports, undecorated and __stdcall:
 *     HRESULT DllGetObject(LONG index, ShellPlugin** plugin)
 * which makes a new plugin object for index, or fails (nothing stored).
 */
#ifndef CORVANE_PLUGIN_H
#define CORVANE_PLUGIN_H

#include <windows.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#error "Visual C++ cannot define thiscall functions in C: include kit/shell_api.h from C++."
#endif

#define CORVANE_METHOD __thiscall
/* GCC takes thiscall on a C function for the extension it is, and says so
 * under -pedantic unless told. */
#if defined(__GNUC__)
#define CORVANE_TABLE __extension__
#else
#define CORVANE_TABLE
#endif

/* ------------------------------------------------------------------------
 * Messages. */

/* To a bar (PluginHost_SendMessage or _PostMessage) with 0, 0: lay the
 * plugins out again, for instance after the plugin's wanted size changed.
 * The shell sends it too, after a bar's plugins are in place. */
#define HOST_MSG_LAYOUT (WM_USER + 1)

/* From the shell to a bar (its SendMessage) after Create, before the first
 * HOST_MSG_LAYOUT: wParam 0, lParam the name of the bar's key under
 * Software\Tesk\Corvane\Services\Plugins, valid during the call. A bar
 * keeps settings of its own in a subkey of that key. */
#define HOST_MSG_CONFIG_KEY (WM_USER + 3)

/* To a plugin (its HandleMessage) after each layout that changed the edge
 * its bar is docked at, and after its first layout: wParam ABE_TOP (1) or
 * ABE_BOTTOM (3), lParam 0. Open menus and tips away from that edge. */
#define PLUGIN_MSG_EDGE (WM_USER + 100)

/* GetSize's width for a plugin that takes the room the fixed-width plugins
 * leave (shared equally when several ask). */
#define PLUGIN_SIZE_FILL (-1)

/* Change notifications, sent (never posted) to windows registered with
 * ShellRegister: wParam 0, lParam the address of a ShellNotification that
 * is valid only during the call. */
#define WM_SHELL_NOTIFICATION (WM_USER + 2)
#define NOTIFY_CAT_TASKS 2
#define NOTIFY_CAT_TRAY 4
/* The launch tree is read after the bars open: CHANGED, index 0, data the
 * ShellTree, once every folder has been read. A folder Find answers is
 * always read whole; a plugin that showed the tree before may read it
 * again then. */
#define NOTIFY_CAT_LAUNCH 16
#define NOTIFY_EVT_CHANGED 1
#define NOTIFY_EVT_ADDED 2
#define NOTIFY_EVT_REMOVED 3
/* For plugins that draw the tray (register it alone or with NOTIFY_CAT_TRAY):
 * BALLOON, data a TrayBalloon, and LOCATE, data a TrayIconPlace; index the
 * icon's position. Hidden icons (NIS_HIDDEN) are not in the tray list that
 * plugins read and are never counted in an index: hiding an icon arrives as
 * its REMOVED, showing it as its ADDED. See shell_api.h for the whole
 * contract of balloons (taken, the NIN_BALLOON* callbacks through Command). */
#define NOTIFY_CAT_TRAY_VIEW 8
#define NOTIFY_EVT_BALLOON 4
#define NOTIFY_EVT_LOCATE 5
#define NOTIFY_EVT_ATTENTION 6

/* Revisions. A revision adds exports, messages and Command verbs; it never
 * changes a slot, a record or the meaning of what an earlier revision has.
 * A plugin of an older revision sees no difference (it never asks for the
 * new exports, and answers 0 to messages it does not know); a plugin of a
 * newer one finds an older shell by a null GetProcAddress("ShellGetVersion")
 * (revision 1) or by the revision that export answers.
 *   1: the eight exports, the slots, records and messages above.
 *   2: ShellGetVersion, ShellTrackMenu, PLUGIN_MSG_DPICHANGED, WM_CONTEXTMENU
 *      passed to the plugin, and the task list's SC_MINIMIZE and SC_RESTORE.
 *   3: wide text: the wide forms of the shell's records, plugin names of
 *      any script (ShellLoadPluginW, PLUGIN_MSG_TITLEW; section "Wide
 *      text"); each plugin's own key (ShellGetPluginKey), the order of a bar's
 *      plugins (ShellMovePlugin, HOST_MSG_ORDER), bars of several rows
 *      (PLUGIN_MSG_ROWS), and the exports declared for the import library;
 *      see the section at the end. */
#define CORVANE_CONTRACT_REVISION 3

/* Sent to every plugin of a bar (its HandleMessage) when the bar's monitor
 * or scale changed its dots per inch, before the bar lays out again: wParam
 * the new dots per inch (96 is 100%), lParam 0. Remake fonts and icons for
 * it; GetSize then answers in the new scale. */
#define PLUGIN_MSG_DPICHANGED (WM_USER + 101)

/* The bar passes WM_CONTEXTMENU that reaches it from a plugin's window, or
 * from a control inside it, to that plugin's HandleMessage: wParam the
 * window it came from (DefWindowProc of a child passes the message to its
 * parent naming itself, so a control of the plugin's window arrives as the
 * plugin's window), lParam the screen point (-1, -1 from the keyboard). A
 * plugin's controls need no subclassing for their right-click. The bar's
 * own menu opens only for the bar's own area, whatever the plugin answers. */

/* What mingw-w64's and older SDKs' headers may leave out, by their
 * _WIN32_WINNT. GetDpiForWindow is found at run time (user32.dll of
 * Windows 10 1607 and later, and Wine's); without it, LOGPIXELSY of a
 * screen DC is the scale. */
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
typedef UINT(WINAPI* GetDpiForWindowProc)(HWND window);

/* ------------------------------------------------------------------------
 * Records. Plugins read them and never free them. */

typedef struct ShellNotification {
    UINT category;
    UINT event;
    LONG index;
    void* data;
} ShellNotification;

typedef struct LaunchNode LaunchNode;
struct LaunchNode {
    char* name;
    char* path;
    char* arguments;
    HICON largeIcon;
    HICON smallIcon;
    LONG isFolder;
    UINT hotkeyModifiers;
    UINT hotkeyKey;
    LaunchNode* next;
    LaunchNode* firstChild;
};

typedef struct TaskItem {
    HWND window;
    char* title;
    HICON largeIcon;
    HICON smallIcon;
    LONG shown;
    DWORD reserved;
} TaskItem;

typedef struct TrayIcon {
    HWND window;
    char* tip;
    HICON icon;
    UINT callbackMessage;
    UINT id;
} TrayIcon;

/* One balloon; texts and image valid only during the call. */
typedef struct TrayBalloon {
    TrayIcon* icon;
    const char* title;
    const char* text; /* empty: remove the icon's balloon */
    UINT infoFlags;   /* NIIF_* */
    HICON image;      /* NIIF_USER: the program's image */
    UINT timeout;     /* milliseconds */
    LONG taken;       /* set to 1 by the plugin that shows it */
} TrayBalloon;

/* Where an icon is drawn: the plugin that draws it fills rect, found = 1. */
typedef struct TrayIconPlace {
    TrayIcon* icon;
    RECT rect;
    LONG found;
} TrayIconPlace;

typedef struct TrayNode TrayNode;
struct TrayNode {
    LONG index;
    TrayIcon* item;
    TrayNode* next;
};

typedef struct PluginHost PluginHost;
typedef struct ShellPlugin ShellPlugin;

/* One loaded plugin, the shell's: what the bar was given by AddPlugin. */
typedef struct PluginRecord PluginRecord;
struct PluginRecord {
    HMODULE library;
    ShellPlugin* plugin;
    char* name;
    char* arguments;
    PluginRecord* next;
    DWORD reserved;
};

/* ------------------------------------------------------------------------
 * What each notification is about. */

/* Every notification the shell sends, and what its index and data are. The
 * record lives in the sender's frame and data is valid only while the
 * message is being delivered: copy what you need before returning. A
 * removed entry is still in its list (and counted) during delivery.
 *
 *   category event    sent when                          index            data points at
 *   TASKS    CHANGED  Command switched to the task       Command's index  a cell holding the
 *                     (WM_COMMAND, WM_LBUTTONUP), asked                   TaskItem* (TaskItem**)
 *                     for its window menu (WM_RBUTTONUP),
 *                     minimized or restored it
 *                     (SC_MINIMIZE, SC_RESTORE)
 *   TASKS    REMOVED  the task's window is gone or no    its position     the TaskItem
 *                     longer a task (tick or Command)                     (TaskItem*)
 *   TRAY     ADDED    an icon was added (NIM_ADD)        0                its TrayNode: index,
 *                                                                         item, next (TrayNode*)
 *   TRAY     CHANGED  an icon was changed (NIM_MODIFY,   its position     the TrayIcon
 *                     or NIM_ADD of an existing key)                      (TrayIcon*)
 *   TRAY     REMOVED  NIM_DELETE, or its owner window    0                the node's item field
 *                     is gone (purged once a second)                      (TrayIcon**)
 *   LAUNCH   CHANGED  the launch tree has been read      0                the tree's ShellTree
 *                     whole (once, soon after start)                      (ShellTree*)
 *
 * The launch tree's folders are read after the bars open, while the shell
 * is idle. Find reads the folder it answers whole first, so what it gives
 * is complete; LAUNCH CHANGED tells a plugin that showed the tree before
 * that every folder is there now.
 *
 * Find also reads again the folders below it whose entries changed since
 * they were read (files added, removed or renamed): an entry that went is
 * unlinked from its folder, and its record stays readable until the shell
 * stops, so that a plugin still holding one never reads freed memory.
 *
 * Nothing above announces an added task, nor a task's new title or icon;
 * the message below does. NotificationEntry reads data in the right shape
 * for each row of both messages.
 *
 * Any program can post or send a window any number. The shell turns a
 * posted WM_SHELL_NOTIFICATION (or a posted change message below) into
 * nothing before it reaches a registered window of its thread; a send from
 * another program can still arrive, with a number that points nowhere. The
 * standard plugins read the record only when their own thread sent it: a
 * WH_CALLWNDPROC hook of the thread is told so in its wParam (InSendMessageEx
 * alone also answers "another thread" for the shell's own sends made while
 * its thread serves another program's). */

/* The task list's additions and changes, apart from the rows above so that
 * what WM_SHELL_NOTIFICATION carries stays as it is. Its number is
 * RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE); it is sent (never
 * posted) to every window registered for NOTIFY_CAT_TASKS, wParam 0, lParam
 * a ShellNotification: category TASKS, event ADDED (a new task, at the tail)
 * or CHANGED (its title, its icons or its minimized state), or ATTENTION (the task's
 * window asks for the user's attention, as FlashWindowEx does: show it
 * until the user switches to the task), index the entry's position, data
 * the TaskItem (TaskItem*), valid while the message is delivered. A task's
 * icons may be 0 at its ADDED: the shell asks the program for them without
 * waiting, and a CHANGED of the entry follows when they come (a program
 * that has none keeps 0, and the task buttons draw a generic one). */
#define SHELL_TASK_CHANGE_MESSAGE "CorvaneTaskChange"

/* The TaskItem or TrayIcon a notification is about, read in the shape of
 * the row it comes under: message is the number the window procedure got
 * (WM_SHELL_NOTIFICATION, or the number of SHELL_TASK_CHANGE_MESSAGE, whose
 * data is the TaskItem itself for each of its events) and notification its
 * lParam. Null for a null notification or data, for any other message, and
 * for a category and event that are none of that message's rows. */
static __inline void* NotificationEntry(UINT message, const ShellNotification* notification) {
    static UINT change;
    void* data;
    if (notification == NULL || notification->data == NULL) return NULL;
    data = notification->data;
    if (message != WM_SHELL_NOTIFICATION) {
        if (change == 0) change = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
        if (message != change || change == 0 || notification->category != NOTIFY_CAT_TASKS)
            return NULL;
        if (notification->event == NOTIFY_EVT_ADDED || notification->event == NOTIFY_EVT_CHANGED ||
            notification->event == NOTIFY_EVT_ATTENTION)
            return data;
        return NULL;
    }
    if (notification->category == NOTIFY_CAT_TASKS) {
        if (notification->event == NOTIFY_EVT_CHANGED) return *(TaskItem**)data;
        if (notification->event == NOTIFY_EVT_REMOVED) return data;
    } else if (notification->category == NOTIFY_CAT_TRAY) {
        if (notification->event == NOTIFY_EVT_ADDED) return ((TrayNode*)data)->item;
        if (notification->event == NOTIFY_EVT_CHANGED) return data;
        if (notification->event == NOTIFY_EVT_REMOVED) return *(TrayIcon**)data;
    }
    return NULL;
}

#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CORVANE_AT(type, field, offset) \
    _Static_assert(offsetof(type, field) == (offset), #type "." #field " offset")
CORVANE_AT(ShellNotification, data, 12);
CORVANE_AT(LaunchNode, firstChild, 36);
CORVANE_AT(TaskItem, reserved, 20);
CORVANE_AT(TrayIcon, id, 16);
CORVANE_AT(TrayNode, next, 8);
CORVANE_AT(TrayBalloon, title, 4);
CORVANE_AT(TrayBalloon, text, 8);
CORVANE_AT(TrayBalloon, infoFlags, 12);
CORVANE_AT(TrayBalloon, image, 16);
CORVANE_AT(TrayBalloon, timeout, 20);
CORVANE_AT(TrayBalloon, taken, 24);
CORVANE_AT(TrayIconPlace, rect, 4);
CORVANE_AT(TrayIconPlace, found, 20);
CORVANE_AT(PluginRecord, reserved, 20);
#undef CORVANE_AT
#endif

/* ------------------------------------------------------------------------
 * The plugin: the table a plugin fills in. Its object begins with the
 * address of that table. */

CORVANE_TABLE typedef struct ShellPluginVtbl {
    /* 0: the plugin's window, a child of its bar's window made in Attach;
     * null when it shows nothing. */
    HWND(CORVANE_METHOD* GetWindow)(ShellPlugin* self);
    /* 1: the room it wants: cx its width or PLUGIN_SIZE_FILL, cy the height
     * it needs (the bar is as high as its highest plugin). size comes in
     * as 0, 0; a failure means no room. */
    HRESULT(CORVANE_METHOD* GetSize)(ShellPlugin* self, SIZE* size);
    /* 2: where the bar placed it, in the bar window's client coordinates,
     * after every layout: the plugin moves its window there and answers
     * S_OK; on a failure the bar moves GetWindow's window itself. */
    HRESULT(CORVANE_METHOD* SetBounds)(ShellPlugin* self, const RECT* bounds);
    /* 3: a message from the bar (PLUGIN_MSG_EDGE, PLUGIN_MSG_DPICHANGED,
     * WM_CONTEXTMENU, and the WM_COMMAND,
     * WM_NOTIFY, WM_DRAWITEM, WM_CTLCOLOR* and scroll messages of a plugin
     * whose window is a control placed straight on the bar); 0 for any it
     * does not handle, and the bar then does what it does by default. */
    LRESULT(CORVANE_METHOD* HandleMessage)(ShellPlugin* self, UINT message, WPARAM wParam,
                                           LPARAM lParam);
    /* 4: its name as the user sees it, NUL-terminated within size bytes.
     * Asked also before Attach, of an object made only to be listed. */
    HRESULT(CORVANE_METHOD* GetTitle)(ShellPlugin* self, LPSTR buffer, LONG size);
    /* 5: once, before the bar's AddPlugin: the bar it goes into, two zeros,
     * the arguments of its plugin reference or null (the shell's text:
     * copy what is kept). */
    HRESULT(CORVANE_METHOD* Attach)(ShellPlugin* self, PluginHost* host, LONG reserved1,
                                    LONG reserved2, LPCSTR arguments);
    /* 6: the last call, also without Attach: destroy the window and free
     * the object. The library is released after this returns, once the
     * shell's message loop has the thread back: a plugin that unloads
     * itself may still run (a box, a menu) until it returns to the shell. */
    HRESULT(CORVANE_METHOD* Release)(ShellPlugin* self);
} ShellPluginVtbl;

struct ShellPlugin {
    const ShellPluginVtbl* vtbl;
};

/* ------------------------------------------------------------------------
 * The bar a plugin is in: a plugin may call every slot of its own bar, but
 * Create and Destroy are the shell's. */

CORVANE_TABLE typedef struct PluginHostVtbl {
    LRESULT(CORVANE_METHOD* HandleMessage)(PluginHost* self, HWND window, UINT message,
                                           WPARAM wParam, LPARAM lParam);
    HWND(CORVANE_METHOD* GetWindow)(PluginHost* self);
    LRESULT(CORVANE_METHOD* SendMessage)(PluginHost* self, UINT message, WPARAM wParam,
                                         LPARAM lParam);
    BOOL(CORVANE_METHOD* PostMessage)(PluginHost* self, UINT message, WPARAM wParam,
                                      LPARAM lParam);
    HRESULT(CORVANE_METHOD* Create)(PluginHost* self, HWND parent, LONG x, LONG y);
    HRESULT(CORVANE_METHOD* Destroy)(PluginHost* self);
    HRESULT(CORVANE_METHOD* AddPlugin)(PluginHost* self, PluginRecord* record);
    HRESULT(CORVANE_METHOD* RemovePlugin)(PluginHost* self, PluginRecord* record);
} PluginHostVtbl;

struct PluginHost {
    const PluginHostVtbl* vtbl;
};

#define PluginHost_GetWindow(host) ((host)->vtbl->GetWindow(host))
#define PluginHost_SendMessage(host, message, wParam, lParam) \
    ((host)->vtbl->SendMessage((host), (message), (wParam), (lParam)))
#define PluginHost_PostMessage(host, message, wParam, lParam) \
    ((host)->vtbl->PostMessage((host), (message), (wParam), (lParam)))

/* ------------------------------------------------------------------------
 * The shell's lists and tree, handed out by GetShellList and GetShellTree;
 * valid until the shell stops, never freed by the plugin. */

/* The lists GetShellList hands out. GetCount counts the entries; GetItem
 * stores the entry at a position (0 first) where item points: a TaskItem*
 * for "task", a TrayIcon* for "tray" (E_FAIL, nothing stored, for a
 * position out of range; E_INVALIDARG for a null item). An entry is the
 * shell's own record, not a copy, and is never freed by a plugin. The
 * record stays valid while it is in its list, that is until the
 * notification of its removal has been delivered; its strings and icons
 * only until the shell's message loop runs again (a tick of the task list
 * or a tray message replaces them): read them again each time, and copy
 * what you keep. Its fields, every one 32 bits:
 *
 *   TaskItem   window       the task's top-level window (the key)
 *              title        its title, the shell's copy (replaced on its ticks)
 *              largeIcon    its 32-pixel icon, the shell's copy (never destroy it),
 *                           or 0 while it has none
 *              smallIcon    its 16-pixel icon, likewise
 *              shown        1: shown where it belongs; 0: minimized, and the shell
 *                           has moved it out of sight (restore it through Command)
 *              reserved     0 when the entry is made; the shell never reads it
 *   TrayIcon   window       the window of the program that owns the icon
 *              tip          its tip text (converted from the program's wide
 *                           text), or 0 while it has none
 *              icon         the shell's copy of the icon (never destroy it), or 0
 *              callbackMessage  what the program asked its mouse messages to come as
 *              id           the program's id for the icon (window and id: the key)
 *
 * Command (position, message) acts on one entry. Task list: S_OK when it
 * acted, S_FALSE for a message it does not take and for a task whose
 * window is gone (the entry is removed then), E_FAIL for a position out of
 * range. Tray: S_OK always (nothing happens without an entry).
 *   "task"  WM_LBUTTONUP, WM_COMMAND  bring the task to the front, restoring it
 *           WM_RBUTTONUP              the task's window menu at the message's pointer
 *           SC_MINIMIZE (revision 2)  minimize it; the shell then moves it out of sight;
 *                                     in front, it hands the front and the keyboard on
 *           SC_RESTORE (revision 2)   restore a minimized task to where it was, in its
 *                                     place in the z-order, not activated
 *           Each sends TASKS CHANGED for the entry. Restore through Command, never
 *           with ShowWindow yourself: the shell moves a minimized window out of
 *           sight on its ticks, and a restore it does not know of can meet that
 *           move and leave the window off the screen.
 *   "tray"  any message, a mouse message as a rule (WM_MOUSEMOVE, WM_LBUTTONDOWN,
 *           ... WM_RBUTTONDBLCLK): posted to the owner as its callbackMessage with
 *           the icon's id and the message, as the platform's tray does. From the
 *           keys, NIN_KEYSELECT (Enter, Space) and WM_CONTEXTMENU (the menu key,
 *           Shift+F10) reach a program of the first icon version as a right-button
 *           press and release, as the platform's tray sends them */

typedef struct ShellList ShellList;
CORVANE_TABLE typedef struct ShellListVtbl {
    HRESULT(CORVANE_METHOD* GetCount)(ShellList* self, LONG* count);
    HRESULT(CORVANE_METHOD* GetItem)(ShellList* self, LONG index, void** item);
    HRESULT(CORVANE_METHOD* Command)(ShellList* self, LONG index, UINT message);
} ShellListVtbl;
struct ShellList {
    const ShellListVtbl* vtbl;
};

typedef struct ShellTree ShellTree;
CORVANE_TABLE typedef struct ShellTreeVtbl {
    HRESULT(CORVANE_METHOD* Find)(ShellTree* self, LPCSTR name, LaunchNode** node);
    HRESULT(CORVANE_METHOD* Execute)(ShellTree* self, LaunchNode* node, UINT message);
} ShellTreeVtbl;
struct ShellTree {
    const ShellTreeVtbl* vtbl;
};

/* ------------------------------------------------------------------------
 * corvane.exe's exports. */

/* Functions corvane.exe exports to plugins, __stdcall, undecorated; a plugin
 * finds them with GetProcAddress(GetModuleHandleA(NULL), "GetShellList").
 * A null answer from GetProcAddress is a shell of an older revision.
 *
 *   export                                  answers
 *   GetShellList(name, ShellList** list)    S_OK for "tray" or "task" (any case);
 *                                           E_NOTIMPL for other names, E_INVALIDARG
 *                                           for a null name or list
 *   GetShellTree(name, ShellTree** tree)    S_OK for "launch", as GetShellList
 *   ShellRegister(window, category mask)    S_OK: WM_SHELL_NOTIFICATION goes to window;
 *                                           S_FALSE when it was registered for one of
 *                                           them already; E_INVALIDARG for mask 0
 *   ShellUnregister(window, category mask)  always E_NOTIMPL; nothing is unregistered
 *                                           (a registration lasts as long as the shell;
 *                                           a window that is gone gets nothing)
 *   ShellLoadPlugin(host or null, name, 0)  S_OK, or the load's failure; null host:
 *                                           into a new bar, which stays open if it fails
 *   ShellUnloadPlugin(plugin)               S_FALSE, found or not; the object is gone
 *   ShellCloseHost(host)                    S_FALSE, found or not; the bar and its key go
 *   ShellOpenHost(PluginHost** host)        S_OK and a new empty bar (E_OUTOFMEMORY for
 *                                           a null host, the bar opened all the same)
 *   revision 2:
 *   ShellGetVersion(DWORD* version,         S_OK; version (major << 24) | (minor << 16)
 *                   DWORD* revision)        | build, revision CORVANE_CONTRACT_REVISION
 *                                           of the running shell; either may be null
 *   ShellTrackMenu(menu, flags, x, y,       S_OK and the chosen item's id, S_FALSE and 0
 *                  owner, UINT* chosen)     when none was chosen, E_INVALIDARG for no
 *                                           menu or owner, E_ABORT when the owner went
 *                                           during the call; see below
 *
 * ShellTrackMenu shows a popup menu for a plugin window (owner) as the
 * standard plugins show theirs: the bar takes no activation, so a menu of
 * TrackPopupMenu alone gets no keys (Escape, arrows, letters) and does not
 * close on a click elsewhere. The shell brings owner's bar to the front
 * while the menu is open, keeps the menu off the bar's rectangle (add
 * TPM_VERTICAL to open it below or above the bar), gives the front back to
 * the window that had it, and posts owner WM_NULL. flags are TrackPopupMenu's
 * alignment and button flags; the choice comes back in chosen, never as
 * WM_COMMAND.
 *
 * The owner gets WM_MEASUREITEM and WM_DRAWITEM for owner-drawn items
 * (MF_OWNERDRAW); the menu is shown without notifications, so WM_INITMENU,
 * WM_INITMENUPOPUP and WM_ENTERMENULOOP need not come: fill every submenu
 * before the call. While the menu is open the shell's
 * thread runs the menu's loop, so the plugin's windows get their messages
 * during the call: notifications (WM_SHELL_NOTIFICATION, the task change
 * message), timers, posted messages. What the menu lists may have changed
 * or gone by the time the call returns: find the chosen entry again (by its
 * window, say) before acting on it. When the plugin is released during the
 * call (its bar closed, ShellUnloadPlugin, the shell ending), its window
 * goes, the menu closes and the call answers E_ABORT: the object is gone,
 * chosen is left as the call's start set it (0), and the plugin touches
 * nothing of itself and returns; its code is still there until it has
 * returned to the shell. */

typedef HRESULT(WINAPI* DllGetObjectProc)(LONG index, ShellPlugin** plugin);
typedef HRESULT(WINAPI* GetShellListProc)(LPCSTR name, ShellList** list);    /* "tray", "task" */
typedef HRESULT(WINAPI* GetShellTreeProc)(LPCSTR name, ShellTree** tree);    /* "launch" */
typedef HRESULT(WINAPI* ShellRegisterProc)(HWND window, UINT mask);
typedef HRESULT(WINAPI* ShellUnregisterProc)(HWND window, UINT mask);        /* E_NOTIMPL */
typedef HRESULT(WINAPI* ShellLoadPluginProc)(PluginHost* host, LPCSTR name, LONG ignored);
typedef HRESULT(WINAPI* ShellUnloadPluginProc)(ShellPlugin* plugin);
typedef HRESULT(WINAPI* ShellCloseHostProc)(PluginHost* host);
typedef HRESULT(WINAPI* ShellOpenHostProc)(PluginHost** host);
typedef HRESULT(WINAPI* ShellGetVersionProc)(DWORD* version, DWORD* revision);
typedef HRESULT(WINAPI* ShellTrackMenuProc)(HMENU menu, UINT flags, LONG x, LONG y, HWND owner,
                                            UINT* chosen);

/* Wide text (revision 3).
 *
 * Which text is which. Every char* of the records (LaunchNode, TaskItem,
 * TrayIcon, TrayBalloon, PluginRecord), Find's name, GetTitle's buffer and
 * Attach's arguments are ANSI: text in the system code page, the platform's
 * best conversion of what the shell holds, as every revision has had them. A
 * character the code page lacks comes out as "?", and a title or tip is cut
 * where earlier revisions cut it (a task's title at 126 characters). An ANSI
 * path of such a name may name no file at all (or, under Wine, another file
 * of the same length): run launch nodes through Execute, never by their
 * ANSI path.
 *
 * A shell of revision 3 keeps every name in UTF-16, whole. Each LaunchNode,
 * TaskItem, TrayIcon, TrayBalloon and PluginRecord it hands out (from Find
 * and the tree's links, GetItem, every notification's data, AddPlugin,
 * RemovePlugin and HOST_MSG_ORDER's list) is the first part of its
 * wide form below: the same fields at the same offsets, then the wide texts,
 * each the same text as the ANSI field before it (null where that is null).
 * A plugin of an older revision reads the old fields only and notices
 * nothing. A plugin reads the wide fields only after ShellGetVersion answered
 * revision 3 or later, and only of records the shell handed out, never of a
 * record it made itself. Wide texts live exactly as long as the ANSI ones
 * beside them: copy what you keep.
 *
 *   wide form     fields after the record (each 32 bits)
 *   LaunchNodeW   name (40), path (44), arguments (48)
 *   TaskItemW     title (24): the window's whole title
 *   TrayIconW     tip (20)
 *   TrayBalloonW  title (28), text (32)
 *   PluginRecordW name (24): the name it was loaded by, what the bar saves
 *
 * The wide form of a record the shell handed out: LaunchNodeWide(node),
 * TaskItemWide(item), TrayIconWide(icon), TrayBalloonWide(balloon),
 * PluginRecordWide(record).
 *
 * Plugin names of any script (the plugin map's names, a bar's list, a
 * reference through a folder of any script) are loaded, listed and saved
 * whole:
 *
 *   export                                  answers
 *   ShellLoadPluginW(host or null, name, 0) as ShellLoadPlugin, name in UTF-16; the
 *                                           record's ANSI name is its conversion
 *
 * ShellLoadPlugin's ANSI name is read as the code page reads it. A bar asks
 * each of its plugins for its title in any script before it asks GetTitle:
 *
 *   PLUGIN_MSG_TITLEW  sent to a plugin of a bar (its HandleMessage): wParam
 *                      the room in characters, lParam a WCHAR buffer of that
 *                      many. A plugin writes its title there, NUL-terminated,
 *                      and answers 1; one that answers 0 (every plugin of an
 *                      older revision) is named by its GetTitle. Never sent to
 *                      an object made only to be listed. */
#define CORVANE_WIDE_TEXT_REVISION 3
#define PLUGIN_MSG_TITLEW (WM_USER + 111)

typedef struct LaunchNodeW {
    LaunchNode node;
    WCHAR* name;
    WCHAR* path;
    WCHAR* arguments;
} LaunchNodeW;

typedef struct TaskItemW {
    TaskItem item;
    WCHAR* title;
} TaskItemW;

typedef struct TrayIconW {
    TrayIcon icon;
    WCHAR* tip;
} TrayIconW;

typedef struct TrayBalloonW {
    TrayBalloon balloon;
    const WCHAR* title;
    const WCHAR* text;
} TrayBalloonW;

typedef struct PluginRecordW {
    PluginRecord record;
    WCHAR* name;
} PluginRecordW;

#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(offsetof(LaunchNodeW, name) == 40, "LaunchNodeW.name offset");
_Static_assert(offsetof(LaunchNodeW, path) == 44, "LaunchNodeW.path offset");
_Static_assert(offsetof(LaunchNodeW, arguments) == 48, "LaunchNodeW.arguments offset");
_Static_assert(sizeof(LaunchNodeW) == 52, "LaunchNodeW is thirteen 32-bit fields");
_Static_assert(offsetof(TaskItemW, title) == 24, "TaskItemW.title offset");
_Static_assert(sizeof(TaskItemW) == 28, "TaskItemW is seven 32-bit fields");
_Static_assert(offsetof(TrayIconW, tip) == 20, "TrayIconW.tip offset");
_Static_assert(sizeof(TrayIconW) == 24, "TrayIconW is six 32-bit fields");
_Static_assert(offsetof(TrayBalloonW, title) == 28, "TrayBalloonW.title offset");
_Static_assert(offsetof(TrayBalloonW, text) == 32, "TrayBalloonW.text offset");
_Static_assert(sizeof(TrayBalloonW) == 36, "TrayBalloonW is nine 32-bit fields");
_Static_assert(offsetof(PluginRecordW, name) == 24, "PluginRecordW.name offset");
_Static_assert(sizeof(PluginRecordW) == 28, "PluginRecordW is seven 32-bit fields");
#endif

static __inline const LaunchNodeW* LaunchNodeWide(const LaunchNode* node) {
    return (const LaunchNodeW*)node;
}
static __inline const TaskItemW* TaskItemWide(const TaskItem* item) {
    return (const TaskItemW*)item;
}
static __inline const TrayIconW* TrayIconWide(const TrayIcon* icon) {
    return (const TrayIconW*)icon;
}
static __inline const TrayBalloonW* TrayBalloonWide(const TrayBalloon* balloon) {
    return (const TrayBalloonW*)balloon;
}
static __inline const PluginRecordW* PluginRecordWide(const PluginRecord* record) {
    return (const PluginRecordW*)record;
}

typedef HRESULT(WINAPI* ShellLoadPluginWProc)(PluginHost* host, LPCWSTR name, LONG ignored);
/* End of wide text. */

/* ------------------------------------------------------------------------
 * Revision 3: a settings key for each plugin, the order of a bar's plugins,
 * bars of more than one row, and the exports declared for linking. */

/* Every plugin in a bar has a key of its own for its settings, below its
 * bar's key: Software\Tesk\Corvane\Services\Plugins\<bar>\Plugin <n> under
 * HKEY_CURRENT_USER. Two plugins of one library, in one bar or in two,
 * have two keys. The key stays the plugin's across restarts and wherever
 * the plugin is moved in its bar; it goes to another bar only with the
 * plugin (ShellMovePlugin), and it is deleted with everything below it
 * when the plugin is removed (ShellUnloadPlugin, the bar's Remove Plugin)
 * or its bar is closed for good. A plugin that did not load keeps its key
 * until it is removed. The shell makes the key before Attach; the plugin
 * writes its values and subkeys there as it likes (also in Release) and
 * never deletes the key itself. A plugin that never asks notices nothing.
 *
 *   export                                  answers
 *   ShellGetPluginKey(plugin, buffer, size) S_OK and the key's path under
 *                                           HKEY_CURRENT_USER in buffer (from
 *                                           Attach on; MAX_PATH bytes hold every
 *                                           key the shell makes); E_INVALIDARG for
 *                                           a null buffer or a size below 1;
 *                                           E_FAIL and "" for an object that is no
 *                                           plugin of a bar (one made only to be
 *                                           listed); E_NOT_SUFFICIENT_BUFFER and
 *                                           "" when the path does not fit
 *   ShellMovePlugin(plugin, host or null,   S_OK: the plugin is at position (0 the
 *                   position)               leftmost; negative or past the end: the
 *                                           last) of host's plugins, its own bar's
 *                                           for null; S_FALSE when it was there
 *                                           already; E_INVALIDARG for an object that
 *                                           is no plugin of a bar or a host that is
 *                                           not open; E_FAIL while a bar is filled
 *                                           (inside an Attach). Into another bar the
 *                                           plugin is released and made anew there,
 *                                           Attach and all, its key moved along: touch
 *                                           nothing of the old object afterwards. The
 *                                           bar saves the new order with its plugins.
 *
 * The bar's menu moves plugins left and right (Move Plugin Left, Move
 * Plugin Right) and into itself from another bar (Bring Plugin Here); a
 * plugin can be dragged along its bar by the gap at its left. The user
 * makes a bar taller or lower by dragging its inner edge, a row of the
 * bar's own height at a time, and the bar keeps its rows with its settings. */

/* Sent by the shell to a bar (its SendMessage) when the order of the bar's
 * plugins changed: wParam 0, lParam the bar's first PluginRecord in the new
 * order, linked through next (valid during the call). The bar lays out its
 * plugins in that order. A record it does not hold is not in its bar. */
#define HOST_MSG_ORDER (WM_USER + 10)

/* Sent to every plugin of a bar (its HandleMessage) after its first layout
 * and after each layout that changed the bar's rows, before SetBounds:
 * wParam the number of rows (1 for a bar of one row), lParam the height of
 * one row in pixels, from the top of a row to the top of the next (the
 * height of the bar of one row). A bar of several rows gives every plugin
 * the height of all its rows: a plugin that fills rows, as the task buttons
 * do, puts row r at r * lParam from its top, each row as high as its
 * bounds less (rows - 1) * lParam. Others use the height as they like; one
 * that answers 0 only finds its place taller. */
#define PLUGIN_MSG_ROWS (WM_USER + 110)

typedef HRESULT(WINAPI* ShellGetPluginKeyProc)(ShellPlugin* plugin, LPSTR buffer, LONG size);
typedef HRESULT(WINAPI* ShellMovePluginProc)(ShellPlugin* plugin, PluginHost* host,
                                             LONG position);

/* The exports, declared for a plugin linked with the kit's import library
 * (lib/corvane/libcorvane.a for mingw-w64, or corvane.lib that Visual C++'s
 * lib makes from lib/corvane/corvane.def) rather than finding them with
 * GetProcAddress. A plugin so linked loads only into a shell that has every
 * export it calls (the system's loader refuses it elsewhere, and the bar's
 * box says why): a plugin that must run in shells of older revisions finds
 * the newer exports with GetProcAddress instead. */
HRESULT WINAPI GetShellList(LPCSTR name, ShellList** list);
HRESULT WINAPI GetShellTree(LPCSTR name, ShellTree** tree);
HRESULT WINAPI ShellRegister(HWND window, UINT mask);
HRESULT WINAPI ShellUnregister(HWND window, UINT mask);
HRESULT WINAPI ShellLoadPlugin(PluginHost* host, LPCSTR name, LONG ignored);
HRESULT WINAPI ShellUnloadPlugin(ShellPlugin* plugin);
HRESULT WINAPI ShellCloseHost(PluginHost* host);
HRESULT WINAPI ShellOpenHost(PluginHost** host);
HRESULT WINAPI ShellGetVersion(DWORD* version, DWORD* revision);
HRESULT WINAPI ShellTrackMenu(HMENU menu, UINT flags, LONG x, LONG y, HWND owner, UINT* chosen);
HRESULT WINAPI ShellGetPluginKey(ShellPlugin* plugin, LPSTR buffer, LONG size);
HRESULT WINAPI ShellMovePlugin(ShellPlugin* plugin, PluginHost* host, LONG position);
HRESULT WINAPI ShellLoadPluginW(PluginHost* host, LPCWSTR name, LONG ignored);

#ifdef __cplusplus
}
#endif

#endif
