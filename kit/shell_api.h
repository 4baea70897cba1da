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
//                     (WM_COMMAND, WM_LBUTTONUP) or                       TaskItem* (TaskItem**)
//                     asked for its window menu
//                     (WM_RBUTTONUP)
//   TASKS    REMOVED  the task's window is gone or no    its position     the TaskItem
//                     longer a task (tick or Command)                     (TaskItem*)
//   TRAY     ADDED    an icon was added (NIM_ADD)        0                its TrayNode: index,
//                                                                         item, next (TrayNode*)
//   TRAY     CHANGED  an icon was changed (NIM_MODIFY,   its position     the TrayIcon
//                     or NIM_ADD of an existing key)                      (TrayIcon*)
//   TRAY     REMOVED  NIM_DELETE, or its owner window    0                the node's item field
//                     is gone (purged once a second)                      (TrayIcon**)
//
// Nothing announces an added task, nor a task's new title or icon: read the
// list again on a timer of your own. NotificationEntry below reads data in
// the right shape for each row.

// The TaskItem or TrayIcon a notification is about, or null when data is
// null or the category and event are none of the rows above.
inline void* NotificationEntry(const ShellNotification* notification) {
    if (notification == nullptr || notification->data == nullptr) return nullptr;
    void* data = notification->data;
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
// plugins may call every slot of their own host.
//
// Varnet.dll's bar: a top-level tool window that takes no activation, so a
// click on a plugin leaves the keyboard where it was (a plugin that wants
// keys brings its window to the front itself). It answers WM_PRINTCLIENT
// with its background, so DrawThemeParentBackground gives a plugin the
// bar's look behind it. Its own menu opens only for its own area: a
// plugin's WM_CONTEXTMENU passed on to the bar opens nothing.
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
    // A message from the host (PLUGIN_MSG_EDGE, ...); 0 for any it does
    // not know. A plugin whose window is a control placed straight on the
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
//   GetShellList(name "tray" or "task", ShellList** list)
//   GetShellTree(name "launch", ShellTree** tree)
//   ShellRegister(window, category mask)       WM_SHELL_NOTIFICATION to window
//   ShellUnregister(window, category mask)     always E_NOTIMPL
//   ShellLoadPlugin(host or null, name, 0)     null: into a new bar
//   ShellUnloadPlugin(plugin)                  S_FALSE
//   ShellCloseHost(host)                       S_FALSE; the bar's key goes
//   ShellOpenHost(PluginHost** host)           a new empty bar

typedef HRESULT(WINAPI* GetShellListProc)(LPCSTR name, ShellList** list);
typedef HRESULT(WINAPI* GetShellTreeProc)(LPCSTR name, ShellTree** tree);
typedef HRESULT(WINAPI* ShellRegisterProc)(HWND window, UINT mask);
typedef HRESULT(WINAPI* ShellUnregisterProc)(HWND window, UINT mask);
typedef HRESULT(WINAPI* ShellLoadPluginProc)(PluginHost* host, LPCSTR name, LONG ignored);
typedef HRESULT(WINAPI* ShellUnloadPluginProc)(ShellPlugin* plugin);
typedef HRESULT(WINAPI* ShellCloseHostProc)(PluginHost* host);
typedef HRESULT(WINAPI* ShellOpenHostProc)(PluginHost** host);

#endif
