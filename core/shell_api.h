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

#endif
