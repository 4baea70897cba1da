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
#define NOTIFY_EVT_CHANGED 1
#define NOTIFY_EVT_ADDED 2
#define NOTIFY_EVT_REMOVED 3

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
    char* title; /* valid only during the call that gave the item */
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

#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define CORVANE_AT(type, field, offset) \
    _Static_assert(offsetof(type, field) == (offset), #type "." #field " offset")
CORVANE_AT(ShellNotification, data, 12);
CORVANE_AT(LaunchNode, firstChild, 36);
CORVANE_AT(TaskItem, reserved, 20);
CORVANE_AT(TrayIcon, id, 16);
CORVANE_AT(TrayNode, next, 8);
CORVANE_AT(PluginRecord, reserved, 20);
#undef CORVANE_AT
#endif

/* ------------------------------------------------------------------------
 * The plugin: the table a plugin fills in. Its object begins with the
 * address of that table. */

typedef struct ShellPluginVtbl {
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
    /* 3: a message from the bar (PLUGIN_MSG_EDGE, and the WM_COMMAND,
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

typedef struct PluginHostVtbl {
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

typedef struct ShellList ShellList;
typedef struct ShellListVtbl {
    HRESULT(CORVANE_METHOD* GetCount)(ShellList* self, LONG* count);
    HRESULT(CORVANE_METHOD* GetItem)(ShellList* self, LONG index, void** item);
    HRESULT(CORVANE_METHOD* Command)(ShellList* self, LONG index, UINT message);
} ShellListVtbl;
struct ShellList {
    const ShellListVtbl* vtbl;
};

typedef struct ShellTree ShellTree;
typedef struct ShellTreeVtbl {
    HRESULT(CORVANE_METHOD* Find)(ShellTree* self, LPCSTR name, LaunchNode** node);
    HRESULT(CORVANE_METHOD* Execute)(ShellTree* self, LaunchNode* node, UINT message);
} ShellTreeVtbl;
struct ShellTree {
    const ShellTreeVtbl* vtbl;
};

/* ------------------------------------------------------------------------
 * corvane.exe's exports, found with
 *     GetProcAddress(GetModuleHandleA(NULL), "ShellLoadPlugin")
 * All are __stdcall. */

typedef HRESULT(WINAPI* DllGetObjectProc)(LONG index, ShellPlugin** plugin);
typedef HRESULT(WINAPI* GetShellListProc)(LPCSTR name, ShellList** list);    /* "tray", "task" */
typedef HRESULT(WINAPI* GetShellTreeProc)(LPCSTR name, ShellTree** tree);    /* "launch" */
typedef HRESULT(WINAPI* ShellRegisterProc)(HWND window, UINT mask);
typedef HRESULT(WINAPI* ShellUnregisterProc)(HWND window, UINT mask);        /* E_NOTIMPL */
typedef HRESULT(WINAPI* ShellLoadPluginProc)(PluginHost* host, LPCSTR name, LONG ignored);
typedef HRESULT(WINAPI* ShellUnloadPluginProc)(ShellPlugin* plugin);
typedef HRESULT(WINAPI* ShellCloseHostProc)(PluginHost* host);
typedef HRESULT(WINAPI* ShellOpenHostProc)(PluginHost** host);

#ifdef __cplusplus
}
#endif

#endif
