// Corvane's plugin-facing declarations: result codes, the shell interfaces,
// the records handed to plugins and the notification message. A plugin
// author includes this one header.
//
// Every record is a fixed sequence of 32-bit fields that plugins read by
// position; every interface is a table of operations called by slot, with
// the 32-bit compiler's member calling convention (thiscall).
#ifndef CORVANE_SHELL_API_H
#define CORVANE_SHELL_API_H

#include <windows.h>
#include <stddef.h>

// ---------------------------------------------------------------------------
// Result codes (the platform's HRESULT convention).

static_assert(S_OK == 0 && S_FALSE == 1, "success codes");
static_assert(static_cast<unsigned long>(E_NOTIMPL) == 0x80004001UL, "E_NOTIMPL");
static_assert(static_cast<unsigned long>(E_FAIL) == 0x80004005UL, "E_FAIL");
static_assert(static_cast<unsigned long>(E_ACCESSDENIED) == 0x80070005UL, "E_ACCESSDENIED");
static_assert(static_cast<unsigned long>(E_OUTOFMEMORY) == 0x8007000EUL, "E_OUTOFMEMORY");
static_assert(static_cast<unsigned long>(E_INVALIDARG) == 0x80070057UL, "E_INVALIDARG");

// ---------------------------------------------------------------------------
// Records handed to plugins.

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

struct TaskItem {
    HWND window;
    char* title;
    HICON largeIcon;
    HICON smallIcon;
    LONG shown;
    DWORD reserved;
};

struct TrayIcon {
    HWND window;
    char* tip;
    HICON icon;
    UINT callbackMessage;
    UINT id;
};

struct TrayNode {
    LONG index;
    TrayIcon* item;
    TrayNode* next;
};

#define CORVANE_FIELD_AT(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " offset")

CORVANE_FIELD_AT(LaunchNode, name, 0);
CORVANE_FIELD_AT(LaunchNode, path, 4);
CORVANE_FIELD_AT(LaunchNode, arguments, 8);
CORVANE_FIELD_AT(LaunchNode, largeIcon, 12);
CORVANE_FIELD_AT(LaunchNode, smallIcon, 16);
CORVANE_FIELD_AT(LaunchNode, isFolder, 20);
CORVANE_FIELD_AT(LaunchNode, hotkeyModifiers, 24);
CORVANE_FIELD_AT(LaunchNode, hotkeyKey, 28);
CORVANE_FIELD_AT(LaunchNode, next, 32);
CORVANE_FIELD_AT(LaunchNode, firstChild, 36);
static_assert(sizeof(LaunchNode) == 40, "LaunchNode is ten 32-bit fields");

CORVANE_FIELD_AT(TaskItem, window, 0);
CORVANE_FIELD_AT(TaskItem, title, 4);
CORVANE_FIELD_AT(TaskItem, largeIcon, 8);
CORVANE_FIELD_AT(TaskItem, smallIcon, 12);
CORVANE_FIELD_AT(TaskItem, shown, 16);
CORVANE_FIELD_AT(TaskItem, reserved, 20);
static_assert(sizeof(TaskItem) == 24, "TaskItem is six 32-bit fields");

CORVANE_FIELD_AT(TrayIcon, window, 0);
CORVANE_FIELD_AT(TrayIcon, tip, 4);
CORVANE_FIELD_AT(TrayIcon, icon, 8);
CORVANE_FIELD_AT(TrayIcon, callbackMessage, 12);
CORVANE_FIELD_AT(TrayIcon, id, 16);
static_assert(sizeof(TrayIcon) == 20, "TrayIcon is five 32-bit fields");

CORVANE_FIELD_AT(TrayNode, index, 0);
CORVANE_FIELD_AT(TrayNode, item, 4);
CORVANE_FIELD_AT(TrayNode, next, 8);
static_assert(sizeof(TrayNode) == 12, "TrayNode is three 32-bit fields");

// ---------------------------------------------------------------------------
// Change notifications: sent (never posted) with lParam = &ShellNotification.

#define WM_SHELL_NOTIFICATION (WM_USER + 2)

enum : UINT {
    NOTIFY_CAT_TASKS = 2,
    NOTIFY_CAT_TRAY = 4,
    NOTIFY_CAT_LAUNCH = 16,
};

enum : UINT {
    NOTIFY_EVT_CHANGED = 1,
    NOTIFY_EVT_ADDED = 2,
    NOTIFY_EVT_REMOVED = 3,
};

struct ShellNotification {
    UINT category;
    UINT event;
    LONG index;
    void* data;
};

CORVANE_FIELD_AT(ShellNotification, category, 0);
CORVANE_FIELD_AT(ShellNotification, event, 4);
CORVANE_FIELD_AT(ShellNotification, index, 8);
CORVANE_FIELD_AT(ShellNotification, data, 12);
static_assert(sizeof(ShellNotification) == 16, "ShellNotification is four 32-bit fields");

// Every notification the shell sends, and what its index and data are. The
// record lives in the sender's frame and data is valid only while the
// message is being delivered: copy what you need before returning. A
// removed entry is still in its list (and counted) during delivery.
//
//   category event    sent when                          index            data points at
//   TASKS    CHANGED  Command switched to the task       Command's index  a cell holding the
//                     (WM_COMMAND, WM_LBUTTONUP), asked                   TaskItem* (TaskItem**)
//                     for its window menu (WM_RBUTTONUP),
//                     minimized or restored it
//                     (SC_MINIMIZE, SC_RESTORE)
//   TASKS    REMOVED  the task's window is gone or no    its position     the TaskItem
//                     longer a task (tick or Command)                     (TaskItem*)
//   TRAY     ADDED    an icon was added (NIM_ADD)        0                its TrayNode: index,
//                                                                         item, next (TrayNode*)
//   TRAY     CHANGED  an icon was changed (NIM_MODIFY,   its position     the TrayIcon
//                     or NIM_ADD of an existing key)                      (TrayIcon*)
//   TRAY     REMOVED  NIM_DELETE, or its owner window    0                the node's item field
//                     is gone (purged once a second)                      (TrayIcon**)
//   LAUNCH   CHANGED  the launch tree has been read      0                the tree's ShellTree
//                     whole (once, soon after start)                      (ShellTree*)
//
// The launch tree's folders are read after the bars open, while the shell
// is idle. Find reads the folder it answers whole first, so what it gives
// is complete; LAUNCH CHANGED tells a plugin that showed the tree before
// that every folder is there now.
//
// Find also reads again the folders below it whose entries changed since
// they were read (files added, removed or renamed): an entry that went is
// unlinked from its folder, and its record stays readable until the shell
// stops, so that a plugin still holding one never reads freed memory.
//
// Nothing above announces an added task, nor a task's new title or icon;
// the message below does. NotificationEntry reads data in the right shape
// for each row of both messages.
//
// Any program can post or send a window any number. The shell turns a
// posted WM_SHELL_NOTIFICATION (or a posted change message below) into
// nothing before it reaches a registered window of its thread; a send from
// another program can still arrive, with a number that points nowhere. The
// standard plugins read the record only when their own thread sent it: a
// WH_CALLWNDPROC hook of the thread is told so in its wParam (InSendMessageEx
// alone also answers "another thread" for the shell's own sends made while
// its thread serves another program's).

// The task list's additions and changes, apart from the rows above so that
// what WM_SHELL_NOTIFICATION carries stays as it is. Its number is
// RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE); it is sent (never
// posted) to every window registered for NOTIFY_CAT_TASKS, wParam 0, lParam
// a ShellNotification: category TASKS, event ADDED (a new task, at the tail)
// or CHANGED (its title, its icons or its minimized state), or ATTENTION (the task's
// window asks for the user's attention, as FlashWindowEx does: show it
// until the user switches to the task), index the entry's position, data
// the TaskItem (TaskItem*), valid while the message is delivered. A task's
// icons may be 0 at its ADDED: the shell asks the program for them without
// waiting, and a CHANGED of the entry follows when they come (a program
// that has none keeps 0, and the task buttons draw a generic one).
#define SHELL_TASK_CHANGE_MESSAGE "CorvaneTaskChange"

// Hidden icons (a program's NIS_HIDDEN) stay in the tray but are not in the
// list plugins read: GetCount, GetItem, Command and every TRAY index count
// only the icons shown. Hiding an icon is announced as its REMOVED, showing
// it again as its ADDED; nothing is announced about an icon while it is
// hidden. A plugin that knows nothing of hidden icons draws exactly what the
// bar should show, and TrayIcon stays five fields.
//
// Plugins that draw the tray can also register for NOTIFY_CAT_TRAY_VIEW
// (alone or with NOTIFY_CAT_TRAY). It carries what only a drawn tray can
// answer; no other category ever carries these events:
//
//   TRAY_VIEW BALLOON a program asked for a balloon   the icon's position  TrayBalloon*
//                     (NIF_INFO) on a shown icon
//   TRAY_VIEW LOCATE  a program asked where its icon  the icon's position  TrayIconPlace*
//                     is drawn (Shell_NotifyIconGetRect)
//
// BALLOON: the first plugin that will show it sets taken to 1; the others
// leave a taken balloon alone. An empty text takes the icon's balloon away
// (shown or waiting). The plugin tells the program what became of it by the
// list's Command with the icon's position and NIN_BALLOONSHOW,
// NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT or NIN_BALLOONUSERCLICK (shellapi.h);
// Command posts them in the form of the icon's version. When no plugin takes
// it, the tray tells the program it timed out. LOCATE: the plugin that draws
// the icon writes its screen rectangle and sets found to 1.
enum : UINT { NOTIFY_CAT_TRAY_VIEW = 8 };
enum : UINT { NOTIFY_EVT_BALLOON = 4, NOTIFY_EVT_LOCATE = 5 };
enum : UINT { NOTIFY_EVT_ATTENTION = 6 };

// The TaskItem or TrayIcon a notification is about, read in the shape of
// the row it comes under: message is the number the window procedure got
// (WM_SHELL_NOTIFICATION, or the number of SHELL_TASK_CHANGE_MESSAGE, whose
// data is the TaskItem itself for each of its events) and notification its
// lParam. Null for a null notification or data, for any other message, and
// for a category and event that are none of that message's rows.
inline void* NotificationEntry(UINT message, const ShellNotification* notification) {
    if (notification == nullptr || notification->data == nullptr) return nullptr;
    void* data = notification->data;
    if (message != WM_SHELL_NOTIFICATION) {
        static const UINT change = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
        if (message != change || change == 0 || notification->category != NOTIFY_CAT_TASKS)
            return nullptr;
        const UINT event = notification->event;
        return event == NOTIFY_EVT_ADDED || event == NOTIFY_EVT_CHANGED ||
                       event == NOTIFY_EVT_ATTENTION
                   ? data
                   : nullptr;
    }
    if (notification->category == NOTIFY_CAT_TASKS) {
        if (notification->event == NOTIFY_EVT_CHANGED) return *static_cast<TaskItem**>(data);
        if (notification->event == NOTIFY_EVT_REMOVED) return data;
    } else if (notification->category == NOTIFY_CAT_TRAY) {
        if (notification->event == NOTIFY_EVT_ADDED) return static_cast<TrayNode*>(data)->item;
        if (notification->event == NOTIFY_EVT_CHANGED) return data;
        if (notification->event == NOTIFY_EVT_REMOVED) return *static_cast<TrayIcon**>(data);
    }
    return nullptr;
}

// One balloon. The texts and image are valid only during delivery: copy
// what is kept (CopyIcon for the image).
struct TrayBalloon {
    TrayIcon* icon;     // the icon it points at
    const char* title;  // may be empty
    const char* text;   // empty: remove the icon's balloon
    UINT infoFlags;     // NIIF_NONE, _INFO, _WARNING, _ERROR or _USER, with
                        // NIIF_NOSOUND and NIIF_LARGE_ICON
    HICON image;        // for NIIF_USER: the program's own image, else null
    UINT timeout;       // milliseconds, within the platform's 10 to 30 s
    LONG taken;         // set by the plugin that shows it
};

struct TrayIconPlace {
    TrayIcon* icon;  // the icon asked about
    RECT rect;       // screen coordinates, written with found
    LONG found;      // 1 when rect was written
};

CORVANE_FIELD_AT(TrayBalloon, icon, 0);
CORVANE_FIELD_AT(TrayBalloon, title, 4);
CORVANE_FIELD_AT(TrayBalloon, text, 8);
CORVANE_FIELD_AT(TrayBalloon, infoFlags, 12);
CORVANE_FIELD_AT(TrayBalloon, image, 16);
CORVANE_FIELD_AT(TrayBalloon, timeout, 20);
CORVANE_FIELD_AT(TrayBalloon, taken, 24);
static_assert(sizeof(TrayBalloon) == 28, "TrayBalloon is seven 32-bit fields");
CORVANE_FIELD_AT(TrayIconPlace, icon, 0);
CORVANE_FIELD_AT(TrayIconPlace, rect, 4);
CORVANE_FIELD_AT(TrayIconPlace, found, 20);
static_assert(sizeof(TrayIconPlace) == 24, "TrayIconPlace is six 32-bit fields");

// ---------------------------------------------------------------------------
// Interfaces. Only pure virtual operations, no virtual destructor: the slot
// order is the contract with separately compiled code.

class ShellService {
public:
    virtual HRESULT Start(HINSTANCE instance, HWND parent) = 0;  // slot 0
    virtual HRESULT Stop() = 0;                                  // slot 1
};

// The task manager's service face has its destructor in slot 2.
class DestroyableService : public ShellService {
public:
    virtual DestroyableService* DestroyService(UINT flags) = 0;  // slot 2
};

class ShellWindow {
public:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) = 0;                        // slot 0
    virtual HWND GetWindow() = 0;                                            // slot 1
    virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;  // slot 2
    virtual BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;     // slot 3
};

// The lists GetShellList hands out. GetCount counts the entries; GetItem
// stores the entry at a position (0 first) where item points: a TaskItem*
// for "task", a TrayIcon* for "tray" (E_FAIL, nothing stored, for a
// position out of range; E_INVALIDARG for a null item). An entry is the
// shell's own record, not a copy, and is never freed by a plugin. The
// record stays valid while it is in its list, that is until the
// notification of its removal has been delivered; its strings and icons
// only until the shell's message loop runs again (a tick of the task list
// or a tray message replaces them): read them again each time, and copy
// what you keep. Its fields, every one 32 bits:
//
//   TaskItem   window       the task's top-level window (the key)
//              title        its title, the shell's copy (replaced on its ticks)
//              largeIcon    its 32-pixel icon, the shell's copy (never destroy it),
//                           or 0 while it has none
//              smallIcon    its 16-pixel icon, likewise
//              shown        1: shown where it belongs; 0: minimized, and the shell
//                           has moved it out of sight (restore it through Command)
//              reserved     0 when the entry is made; the shell never reads it
//   TrayIcon   window       the window of the program that owns the icon
//              tip          its tip text (converted from the program's wide
//                           text), or 0 while it has none
//              icon         the shell's copy of the icon (never destroy it), or 0
//              callbackMessage  what the program asked its mouse messages to come as
//              id           the program's id for the icon (window and id: the key)
//
// Command (position, message) acts on one entry. Task list: S_OK when it
// acted, S_FALSE for a message it does not take and for a task whose
// window is gone (the entry is removed then), E_FAIL for a position out of
// range. Tray: S_OK always (nothing happens without an entry).
//   "task"  WM_LBUTTONUP, WM_COMMAND  bring the task to the front, restoring it
//           WM_RBUTTONUP              the task's window menu at the message's pointer
//           SC_MINIMIZE (revision 2)  minimize it; the shell then moves it out of sight;
//                                     in front, it hands the front and the keyboard on
//           SC_RESTORE (revision 2)   restore a minimized task to where it was, in its
//                                     place in the z-order, not activated
//           Each sends TASKS CHANGED for the entry. Restore through Command, never
//           with ShowWindow yourself: the shell moves a minimized window out of
//           sight on its ticks, and a restore it does not know of can meet that
//           move and leave the window off the screen.
//   "tray"  any message, a mouse message as a rule (WM_MOUSEMOVE, WM_LBUTTONDOWN,
//           ... WM_RBUTTONDBLCLK): posted to the owner as its callbackMessage with
//           the icon's id and the message, as the platform's tray does. From the
//           keys, NIN_KEYSELECT (Enter, Space) and WM_CONTEXTMENU (the menu key,
//           Shift+F10) reach a program of the first icon version as a right-button
//           press and release, as the platform's tray sends them
class ShellList {
public:
    virtual HRESULT GetCount(LONG* count) = 0;              // slot 0
    virtual HRESULT GetItem(LONG index, void** item) = 0;   // slot 1
    virtual HRESULT Command(LONG index, UINT message) = 0;  // slot 2
};

class ShellTree {
public:
    virtual HRESULT Find(LPCSTR name, LaunchNode** node) = 0;     // slot 0
    virtual HRESULT Execute(LaunchNode* node, UINT message) = 0;  // slot 1
};

// ---------------------------------------------------------------------------
// Plugin hosting: bars (PluginHost, made by the host library Varnet.dll) and
// the plugins in them (ShellPlugin, made by plugin libraries).
//
// Entry points, found by name with GetProcAddress, __stdcall, undecorated:
//   Varnet.dll:         HRESULT DllGetPluginHost(PluginHost** host)
//   a plugin library:   HRESULT DllGetObject(LONG index, ShellPlugin** plugin)
// A negative answer is failure; nothing is stored then.

class PluginHost;
class ShellPlugin;

// One loaded plugin, owned by the shell from the plugin's load to its
// unload. A host is given the record itself by AddPlugin and may keep it
// until RemovePlugin; it never changes or frees it.
struct PluginRecord {
    HMODULE library;       // the plugin library, loaded once for this record
    ShellPlugin* plugin;   // the plugin object
    char* name;            // the name it was loaded by; what the bar saves
    char* arguments;       // text after the reference's second comma, or null
    PluginRecord* next;    // the next plugin of the same host, or null
    DWORD reserved;        // 0
};

CORVANE_FIELD_AT(PluginRecord, library, 0);
CORVANE_FIELD_AT(PluginRecord, plugin, 4);
CORVANE_FIELD_AT(PluginRecord, name, 8);
CORVANE_FIELD_AT(PluginRecord, arguments, 12);
CORVANE_FIELD_AT(PluginRecord, next, 16);
CORVANE_FIELD_AT(PluginRecord, reserved, 20);
static_assert(sizeof(PluginRecord) == 24, "PluginRecord is six 32-bit fields");

// Sent to a host (its SendMessage) with 0, 0: "your plugins are in place:
// lay out and show". The shell sends it after Create and after each
// AddPlugin of a bar opened from the configuration or opened empty. A bar
// filled later (ShellLoadPlugin, the desktop's New menu) never gets it and
// lays out on AddPlugin all the same. A plugin whose wanted size changed
// sends or posts it to its host to be laid out again.
#define HOST_MSG_LAYOUT (WM_USER + 1)

// Sent by the shell to a bar (its SendMessage) after Create, before the
// first HOST_MSG_LAYOUT, with wParam 0 and lParam the name of the bar's key
// under Software\Tesk\Corvane\Services\Plugins (valid during the call).
// A bar keeps settings of its own in a subkey of that key.
#define HOST_MSG_CONFIG_KEY (WM_USER + 3)

// GetSize's width for a plugin that takes the room the fixed-width plugins
// leave (shared equally when several ask).
#define PLUGIN_SIZE_FILL (-1)

// Sent to a plugin (its HandleMessage) after every layout that changed the
// edge its bar is docked at, and after the plugin's first layout: wParam
// ABE_TOP or ABE_BOTTOM (shellapi.h), lParam 0. Plugins that open menus or
// tips open them away from that edge.
#define PLUGIN_MSG_EDGE (WM_USER + 100)

// A bar. Slots 0 to 3 have the form of ShellWindow. The shell calls
// GetWindow, SendMessage, Create, Destroy, AddPlugin and RemovePlugin;
// plugins may call every slot of their own host (Create and Destroy are
// the shell's).
//
// Varnet.dll's bar: a top-level tool window that takes no activation, so a
// click on a plugin leaves the keyboard where it was (a plugin that wants
// keys brings its window to the front itself). It answers WM_PRINTCLIENT
// with its background, so DrawThemeParentBackground gives a plugin the
// bar's look behind it. Its own menu opens only for its own area: a
// plugin's WM_CONTEXTMENU passed on to the bar goes to the plugin's
// HandleMessage (revision 2) and opens nothing of the bar's.
class PluginHost {
public:
    // The bar window's messages; the host library's window procedure.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam) = 0;                        // slot 0
    // The bar's window, or null (also before Create).
    virtual HWND GetWindow() = 0;                                            // slot 1
    virtual LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;  // slot 2
    virtual BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;     // slot 3
    // Makes the bar near x, y (screen coordinates) under parent; S_OK is
    // success. A bar is hidden until it is laid out.
    virtual HRESULT Create(HWND parent, LONG x, LONG y) = 0;  // slot 4
    // The last call on the object, also without Create: frees it.
    virtual HRESULT Destroy() = 0;                            // slot 5
    // After the plugin's Attach; the record lives until RemovePlugin.
    virtual HRESULT AddPlugin(PluginRecord* record) = 0;      // slot 6
    // Before the plugin's Release; the host lets go of the record and of
    // the plugin's window.
    virtual HRESULT RemovePlugin(PluginRecord* record) = 0;   // slot 7
};

// A plugin. The host calls slots 0 to 4 to lay its plugins out and to tell
// them about the bar; the shell calls Attach once and Release last. A
// plugin may answer E_NOTIMPL (or null) in any of slots 0 to 4.
class ShellPlugin {
public:
    // The plugin's window, a child of the host's window, made in Attach;
    // null for a plugin that shows nothing.
    virtual HWND GetWindow() = 0;                                    // slot 0
    // The room the plugin wants, in pixels: cx its width or
    // PLUGIN_SIZE_FILL, cy the height it needs (the bar is as high as its
    // highest plugin). The host passes 0, 0 in; a failure means no room.
    virtual HRESULT GetSize(SIZE* size) = 0;                         // slot 1
    // Where the host placed the plugin, in the host window's client
    // coordinates, after every layout. The plugin moves its window there
    // and answers S_OK; on a failure answer the host moves it itself.
    virtual HRESULT SetBounds(const RECT* bounds) = 0;               // slot 2
    // A message from the host (PLUGIN_MSG_EDGE, PLUGIN_MSG_DPICHANGED,
    // WM_CONTEXTMENU); 0 for any it does not know. A plugin whose window is a control placed straight on the
    // bar also gets that control's WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
    // WM_CTLCOLOR* and scroll messages here; for 0 the bar does what it
    // does by default.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;  // slot 3
    // The plugin's name as the user sees it (the bar's menu), NUL-terminated
    // within size bytes. Asked also of an object made only to be listed
    // (DllGetObject, GetTitle, Release, with no Attach between).
    virtual HRESULT GetTitle(LPSTR buffer, LONG size) = 0;           // slot 4
    // Once, before the host's AddPlugin: host is the bar it goes into, the
    // two numbers are 0, arguments the reference's arguments or null (the
    // text belongs to the shell: copy what is kept).
    virtual HRESULT Attach(PluginHost* host, LONG reserved1, LONG reserved2,
                           LPCSTR arguments) = 0;                    // slot 5
    // The last call, also without Attach: the plugin destroys its window
    // and frees itself. Its library is released after this returns, once
    // the shell's message loop has the thread back: a plugin that unloads
    // itself may still run (a box, a menu) until it returns to the shell.
    virtual HRESULT Release() = 0;                                   // slot 6
};

typedef HRESULT(WINAPI* DllGetPluginHostProc)(PluginHost** host);
typedef HRESULT(WINAPI* DllGetObjectProc)(LONG index, ShellPlugin** plugin);

// ---------------------------------------------------------------------------
// Functions corvane.exe exports to plugins, __stdcall, undecorated; a plugin
// finds them with GetProcAddress(GetModuleHandleA(NULL), "GetShellList").
// A null answer from GetProcAddress is a shell of an older revision.
//
//   export                                  answers
//   GetShellList(name, ShellList** list)    S_OK for "tray" or "task" (any case);
//                                           E_NOTIMPL for other names, E_INVALIDARG
//                                           for a null name or list
//   GetShellTree(name, ShellTree** tree)    S_OK for "launch", as GetShellList
//   ShellRegister(window, category mask)    S_OK: WM_SHELL_NOTIFICATION goes to window;
//                                           S_FALSE when it was registered for one of
//                                           them already; E_INVALIDARG for mask 0
//   ShellUnregister(window, category mask)  always E_NOTIMPL; nothing is unregistered
//                                           (a registration lasts as long as the shell;
//                                           a window that is gone gets nothing)
//   ShellLoadPlugin(host or null, name, 0)  S_OK, or the load's failure; null host:
//                                           into a new bar, which stays open if it fails
//   ShellUnloadPlugin(plugin)               S_FALSE, found or not; the object is gone
//   ShellCloseHost(host)                    S_FALSE, found or not; the bar and its key go
//   ShellOpenHost(PluginHost** host)        S_OK and a new empty bar (E_OUTOFMEMORY for
//                                           a null host, the bar opened all the same)
//   revision 2:
//   ShellGetVersion(DWORD* version,         S_OK; version (major << 24) | (minor << 16)
//                   DWORD* revision)        | build, revision CORVANE_CONTRACT_REVISION
//                                           of the running shell; either may be null
//   ShellTrackMenu(menu, flags, x, y,       S_OK and the chosen item's id, S_FALSE and 0
//                  owner, UINT* chosen)     when none was chosen, E_INVALIDARG for no
//                                           menu or owner, E_ABORT when the owner went
//                                           during the call; see below
//
// ShellTrackMenu shows a popup menu for a plugin window (owner) as the
// standard plugins show theirs: the bar takes no activation, so a menu of
// TrackPopupMenu alone gets no keys (Escape, arrows, letters) and does not
// close on a click elsewhere. The shell brings owner's bar to the front
// while the menu is open, keeps the menu off the bar's rectangle (add
// TPM_VERTICAL to open it below or above the bar), gives the front back to
// the window that had it, and posts owner WM_NULL. flags are TrackPopupMenu's
// alignment and button flags; the choice comes back in chosen, never as
// WM_COMMAND.
//
// The owner gets WM_MEASUREITEM and WM_DRAWITEM for owner-drawn items
// (MF_OWNERDRAW); the menu is shown without notifications, so WM_INITMENU,
// WM_INITMENUPOPUP and WM_ENTERMENULOOP need not come: fill every submenu
// before the call. While the menu is open the shell's
// thread runs the menu's loop, so the plugin's windows get their messages
// during the call: notifications (WM_SHELL_NOTIFICATION, the task change
// message), timers, posted messages. What the menu lists may have changed
// or gone by the time the call returns: find the chosen entry again (by its
// window, say) before acting on it. When the plugin is released during the
// call (its bar closed, ShellUnloadPlugin, the shell ending), its window
// goes, the menu closes and the call answers E_ABORT: the object is gone,
// chosen is left as the call's start set it (0), and the plugin touches
// nothing of itself and returns; its code is still there until it has
// returned to the shell.

typedef HRESULT(WINAPI* GetShellListProc)(LPCSTR name, ShellList** list);
typedef HRESULT(WINAPI* GetShellTreeProc)(LPCSTR name, ShellTree** tree);
typedef HRESULT(WINAPI* ShellRegisterProc)(HWND window, UINT mask);
typedef HRESULT(WINAPI* ShellUnregisterProc)(HWND window, UINT mask);
typedef HRESULT(WINAPI* ShellLoadPluginProc)(PluginHost* host, LPCSTR name, LONG ignored);
typedef HRESULT(WINAPI* ShellUnloadPluginProc)(ShellPlugin* plugin);
typedef HRESULT(WINAPI* ShellCloseHostProc)(PluginHost* host);
typedef HRESULT(WINAPI* ShellOpenHostProc)(PluginHost** host);
typedef HRESULT(WINAPI* ShellGetVersionProc)(DWORD* version, DWORD* revision);
typedef HRESULT(WINAPI* ShellTrackMenuProc)(HMENU menu, UINT flags, LONG x, LONG y, HWND owner,
                                            UINT* chosen);

// ---------------------------------------------------------------------------
// Revisions. A revision adds exports, messages and Command verbs; it never
// changes a slot, a record or the meaning of what an earlier revision has.
// A plugin of an older revision sees no difference (it never asks for the
// new exports, and answers 0 to messages it does not know); a plugin of a
// newer one finds an older shell by a null GetProcAddress("ShellGetVersion")
// (revision 1) or by the revision that export answers.
//   1: the eight exports, the slots, records and messages above.
//   2: ShellGetVersion, ShellTrackMenu, PLUGIN_MSG_DPICHANGED, WM_CONTEXTMENU
//      passed to the plugin, and the task list's SC_MINIMIZE and SC_RESTORE.
//   3: wide text: the wide forms of the shell's records, plugin names of
//      any script (ShellLoadPluginW, PLUGIN_MSG_TITLEW; section "Wide
//      text"); each plugin's own key (ShellGetPluginKey), the order of a bar's
//      plugins (ShellMovePlugin, HOST_MSG_ORDER), bars of several rows
//      (PLUGIN_MSG_ROWS), and the exports declared for the import library;
//      see the section at the end.
#define CORVANE_CONTRACT_REVISION 3

// Sent to every plugin of a bar (its HandleMessage) when the bar's monitor
// or scale changed its dots per inch, before the bar lays out again: wParam
// the new dots per inch (96 is 100%), lParam 0. Remake fonts and icons for
// it; GetSize then answers in the new scale.
#define PLUGIN_MSG_DPICHANGED (WM_USER + 101)

// The bar passes WM_CONTEXTMENU that reaches it from a plugin's window, or
// from a control inside it, to that plugin's HandleMessage: wParam the
// window it came from (DefWindowProc of a child passes the message to its
// parent naming itself, so a control of the plugin's window arrives as the
// plugin's window), lParam the screen point (-1, -1 from the keyboard). A
// plugin's controls need no subclassing for their right-click. The bar's
// own menu opens only for the bar's own area, whatever the plugin answers.

// What mingw-w64's and older SDKs' headers may leave out, by their
// _WIN32_WINNT. GetDpiForWindow is found at run time (user32.dll of
// Windows 10 1607 and later, and Wine's); without it, LOGPIXELSY of a
// screen DC is the scale.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
typedef UINT(WINAPI* GetDpiForWindowProc)(HWND window);

// ---------------------------------------------------------------------------
// Wide text (revision 3).
//
// Which text is which. Every char* of the records (LaunchNode, TaskItem,
// TrayIcon, TrayBalloon, PluginRecord), Find's name, GetTitle's buffer and
// Attach's arguments are ANSI: text in the system code page, the platform's
// best conversion of what the shell holds, as every revision has had them. A
// character the code page lacks comes out as "?", and a title or tip is cut
// where earlier revisions cut it (a task's title at 126 characters). An ANSI
// path of such a name may name no file at all (or, under Wine, another file
// of the same length): run launch nodes through Execute, never by their
// ANSI path.
//
// A shell of revision 3 keeps every name in UTF-16, whole. Each LaunchNode,
// TaskItem, TrayIcon, TrayBalloon and PluginRecord it hands out (from Find
// and the tree's links, GetItem, every notification's data, AddPlugin,
// RemovePlugin and HOST_MSG_ORDER's list) is the first part of its
// wide form below: the same fields at the same offsets, then the wide texts,
// each the same text as the ANSI field before it (null where that is null).
// A plugin of an older revision reads the old fields only and notices
// nothing. A plugin reads the wide fields only after ShellGetVersion answered
// revision 3 or later, and only of records the shell handed out, never of a
// record it made itself. Wide texts live exactly as long as the ANSI ones
// beside them: copy what you keep.
//
//   wide form     fields after the record (each 32 bits)
//   LaunchNodeW   name (40), path (44), arguments (48)
//   TaskItemW     title (24): the window's whole title
//   TrayIconW     tip (20)
//   TrayBalloonW  title (28), text (32)
//   PluginRecordW name (24): the name it was loaded by, what the bar saves
//
// The wide form of a record the shell handed out: LaunchNodeWide(node),
// TaskItemWide(item), TrayIconWide(icon), TrayBalloonWide(balloon),
// PluginRecordWide(record).
//
// Plugin names of any script (the plugin map's names, a bar's list, a
// reference through a folder of any script) are loaded, listed and saved
// whole:
//
//   export                                  answers
//   ShellLoadPluginW(host or null, name, 0) as ShellLoadPlugin, name in UTF-16; the
//                                           record's ANSI name is its conversion
//
// ShellLoadPlugin's ANSI name is read as the code page reads it. A bar asks
// each of its plugins for its title in any script before it asks GetTitle:
//
//   PLUGIN_MSG_TITLEW  sent to a plugin of a bar (its HandleMessage): wParam
//                      the room in characters, lParam a WCHAR buffer of that
//                      many. A plugin writes its title there, NUL-terminated,
//                      and answers 1; one that answers 0 (every plugin of an
//                      older revision) is named by its GetTitle. Never sent to
//                      an object made only to be listed.
#define CORVANE_WIDE_TEXT_REVISION 3
#define PLUGIN_MSG_TITLEW (WM_USER + 111)

struct LaunchNodeW {
    LaunchNode node;
    WCHAR* name;
    WCHAR* path;
    WCHAR* arguments;
};

struct TaskItemW {
    TaskItem item;
    WCHAR* title;
};

struct TrayIconW {
    TrayIcon icon;
    WCHAR* tip;
};

struct TrayBalloonW {
    TrayBalloon balloon;
    const WCHAR* title;
    const WCHAR* text;
};

struct PluginRecordW {
    PluginRecord record;
    WCHAR* name;
};

CORVANE_FIELD_AT(LaunchNodeW, node, 0);
CORVANE_FIELD_AT(LaunchNodeW, name, 40);
CORVANE_FIELD_AT(LaunchNodeW, path, 44);
CORVANE_FIELD_AT(LaunchNodeW, arguments, 48);
static_assert(sizeof(LaunchNodeW) == 52, "LaunchNodeW is thirteen 32-bit fields");
CORVANE_FIELD_AT(TaskItemW, item, 0);
CORVANE_FIELD_AT(TaskItemW, title, 24);
static_assert(sizeof(TaskItemW) == 28, "TaskItemW is seven 32-bit fields");
CORVANE_FIELD_AT(TrayIconW, icon, 0);
CORVANE_FIELD_AT(TrayIconW, tip, 20);
static_assert(sizeof(TrayIconW) == 24, "TrayIconW is six 32-bit fields");
CORVANE_FIELD_AT(TrayBalloonW, balloon, 0);
CORVANE_FIELD_AT(TrayBalloonW, title, 28);
CORVANE_FIELD_AT(TrayBalloonW, text, 32);
static_assert(sizeof(TrayBalloonW) == 36, "TrayBalloonW is nine 32-bit fields");
CORVANE_FIELD_AT(PluginRecordW, record, 0);
CORVANE_FIELD_AT(PluginRecordW, name, 24);
static_assert(sizeof(PluginRecordW) == 28, "PluginRecordW is seven 32-bit fields");

inline const LaunchNodeW* LaunchNodeWide(const LaunchNode* node) {
    return reinterpret_cast<const LaunchNodeW*>(node);
}
inline const TaskItemW* TaskItemWide(const TaskItem* item) {
    return reinterpret_cast<const TaskItemW*>(item);
}
inline const TrayIconW* TrayIconWide(const TrayIcon* icon) {
    return reinterpret_cast<const TrayIconW*>(icon);
}
inline const TrayBalloonW* TrayBalloonWide(const TrayBalloon* balloon) {
    return reinterpret_cast<const TrayBalloonW*>(balloon);
}
inline const PluginRecordW* PluginRecordWide(const PluginRecord* record) {
    return reinterpret_cast<const PluginRecordW*>(record);
}

typedef HRESULT(WINAPI* ShellLoadPluginWProc)(PluginHost* host, LPCWSTR name, LONG ignored);
// End of wide text.

// Revision 3: a settings key for each plugin, the order of a bar's plugins,
// bars of more than one row, and the exports declared for linking.

// Every plugin in a bar has a key of its own for its settings, below its
// bar's key: Software\Tesk\Corvane\Services\Plugins\<bar>\Plugin <n> under
// HKEY_CURRENT_USER. Two plugins of one library, in one bar or in two,
// have two keys. The key stays the plugin's across restarts and wherever
// the plugin is moved in its bar; it goes to another bar only with the
// plugin (ShellMovePlugin), and it is deleted with everything below it
// when the plugin is removed (ShellUnloadPlugin, the bar's Remove Plugin)
// or its bar is closed for good. A plugin that did not load keeps its key
// until it is removed. The shell makes the key before Attach; the plugin
// writes its values and subkeys there as it likes (also in Release) and
// never deletes the key itself. A plugin that never asks notices nothing.
//
//   export                                  answers
//   ShellGetPluginKey(plugin, buffer, size) S_OK and the key's path under
//                                           HKEY_CURRENT_USER in buffer (from
//                                           Attach on; MAX_PATH bytes hold every
//                                           key the shell makes); E_INVALIDARG for
//                                           a null buffer or a size below 1;
//                                           E_FAIL and "" for an object that is no
//                                           plugin of a bar (one made only to be
//                                           listed); E_NOT_SUFFICIENT_BUFFER and
//                                           "" when the path does not fit
//   ShellMovePlugin(plugin, host or null,   S_OK: the plugin is at position (0 the
//                   position)               leftmost; negative or past the end: the
//                                           last) of host's plugins, its own bar's
//                                           for null; S_FALSE when it was there
//                                           already; E_INVALIDARG for an object that
//                                           is no plugin of a bar or a host that is
//                                           not open; E_FAIL while a bar is filled
//                                           (inside an Attach). Into another bar the
//                                           plugin is released and made anew there,
//                                           Attach and all, its key moved along: touch
//                                           nothing of the old object afterwards. The
//                                           bar saves the new order with its plugins.
//
// The bar's menu moves plugins left and right (Move Plugin Left, Move
// Plugin Right) and into itself from another bar (Bring Plugin Here); a
// plugin can be dragged along its bar by the gap at its left. The user
// makes a bar taller or lower by dragging its inner edge, a row of the
// bar's own height at a time, and the bar keeps its rows with its settings.

// Sent by the shell to a bar (its SendMessage) when the order of the bar's
// plugins changed: wParam 0, lParam the bar's first PluginRecord in the new
// order, linked through next (valid during the call). The bar lays out its
// plugins in that order. A record it does not hold is not in its bar.
#define HOST_MSG_ORDER (WM_USER + 10)

// Sent to every plugin of a bar (its HandleMessage) after its first layout
// and after each layout that changed the bar's rows, before SetBounds:
// wParam the number of rows (1 for a bar of one row), lParam the height of
// one row in pixels, from the top of a row to the top of the next (the
// height of the bar of one row). A bar of several rows gives every plugin
// the height of all its rows: a plugin that fills rows, as the task buttons
// do, puts row r at r * lParam from its top, each row as high as its
// bounds less (rows - 1) * lParam. Others use the height as they like; one
// that answers 0 only finds its place taller.
#define PLUGIN_MSG_ROWS (WM_USER + 110)

typedef HRESULT(WINAPI* ShellGetPluginKeyProc)(ShellPlugin* plugin, LPSTR buffer, LONG size);
typedef HRESULT(WINAPI* ShellMovePluginProc)(ShellPlugin* plugin, PluginHost* host,
                                             LONG position);

// The exports, declared for a plugin linked with the kit's import library
// (lib/corvane/libcorvane.a for mingw-w64, or corvane.lib that Visual C++'s
// lib makes from lib/corvane/corvane.def) rather than finding them with
// GetProcAddress. A plugin so linked loads only into a shell that has every
// export it calls (the system's loader refuses it elsewhere, and the bar's
// box says why): a plugin that must run in shells of older revisions finds
// the newer exports with GetProcAddress instead.
extern "C" {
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
}

#endif
