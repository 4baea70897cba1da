/* A test plugin library written in plain C (CPlugin.dll), as a separately
   built plugin would be: it knows the shell's objects only as tables of
   thiscall functions, reaches them by slot, lays out its own table the same
   way, and finds the shell's exports by name. Every call is logged. */
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "plugins/tests/c_plugin_wide.h"
#include "plugins/tests/test_libraries.h"
#include "plugins/tests/test_log.h"

/* Reads the table pointer at the start of the object and takes one entry from it. The entry is an
   untyped pointer, so each use casts it to the slot's type and passes the object once more as the
   first argument, which thiscall expects as its "this". */
#define SLOT(object, index) ((*(void***)(object))[index])

/* The host's slots it calls. */
typedef HWND(__thiscall* HostGetWindowSlot)(void*);
typedef LRESULT(__thiscall* HostSendMessageSlot)(void*, UINT, WPARAM, LPARAM);
/* The lists' and the tree's. */
typedef HRESULT(__thiscall* ListGetCountSlot)(void*, LONG*);
typedef HRESULT(__thiscall* ListGetItemSlot)(void*, LONG, void**);
typedef HRESULT(__thiscall* TreeFindSlot)(void*, LPCSTR, void**);

/* The first fields of the records, as the shell lays them out. */
typedef struct TaskItemStart {
    HWND window;
    char* title;
} TaskItemStart;
typedef struct TrayIconStart {
    HWND window;
    char* tip;
} TrayIconStart;
/* These types are views for pointers the shell hands out. Their sizeof covers just the leading
   fields, so records must not be copied, allocated or stepped through as arrays with them. */
typedef struct LaunchNodeStart {
    char* name;
} LaunchNodeStart;

/* The exports, __stdcall. */
typedef HRESULT(WINAPI* GetShellListFn)(LPCSTR, void**);
typedef HRESULT(WINAPI* GetShellTreeFn)(LPCSTR, void**);
typedef HRESULT(WINAPI* ShellRegisterFn)(HWND, UINT);
typedef HRESULT(WINAPI* ShellUnregisterFn)(HWND, UINT);
typedef HRESULT(WINAPI* ShellLoadPluginFn)(void*, LPCSTR, LONG);
typedef HRESULT(WINAPI* ShellUnloadPluginFn)(void*);
typedef HRESULT(WINAPI* ShellCloseHostFn)(void*);
typedef HRESULT(WINAPI* ShellOpenHostFn)(void**);

/* One plugin object, allocated zeroed by DllGetObject and freed by its own Release slot. The
   zeroes matter: an object without a window or arguments is recognised by them. */
typedef struct CPlugin {
    const void* const* table; /* first, where the shell looks for the slots */
    LONG index;
    char tag[32];
    char arguments[64];
    void* host;
    HWND window;
} CPlugin;

/* Counts the objects made and is not lowered on release, so two objects of the same index still
   log under different tags. */
static LONG g_made = 0;

/* A NULL module name means the program that started the process, not this library, so the shell's
   functions are found without linking to it. */
static FARPROC Export(const char* name) {
    return GetProcAddress(GetModuleHandleA(NULL), name);
}

/* "task S_OK count N found F", "tray ... tip T", "tree ... node NAME", and
   the answers for names the shell does not know and for null arguments. */
static void ExportLists(CPlugin* self) {
    GetShellListFn getList = (GetShellListFn)Export("GetShellList");
    GetShellTreeFn getTree = (GetShellTreeFn)Export("GetShellTree");
    void* list = NULL;
    void* tree = NULL;
    /* A marker that is compared but not followed; it shows whether a call wrote to its out
       parameter. */
    void* untouched = (void*)0x1234;
    LONG count = -1, i, found = 0;
    HRESULT result;
    if (getList == NULL || getTree == NULL) {
        TestLog("%s exports missing", self->tag);
        return;
    }
    result = getList("task", &list);
    if (result >= 0 && list != NULL) {
        ((ListGetCountSlot)SLOT(list, 0))(list, &count);
        for (i = 0; i < count; ++i) {
            TaskItemStart* item = NULL;
            /* The title is compared with the arguments text kept by Attach. found is a flag, not a
               count: two tasks with that title still log 1. */
            if (((ListGetItemSlot)SLOT(list, 1))(list, i, (void**)&item) >= 0 && item != NULL &&
                item->title != NULL && strcmp(item->title, self->arguments) == 0)
                found = 1;
        }
    }
    TestLog("%s task %08lX found %ld", self->tag, (unsigned long)result, found);

    /* Reset so that a failing call cannot leave the task list's pointer and count behind; count -1
       in the log means no count was received. */
    list = NULL;
    count = -1;
    /* The capitals exercise the match without regard to case. */
    result = getList("TRAY", &list);
    {
        const char* tip = "(none)";
        if (result >= 0 && list != NULL) {
            TrayIconStart* icon = NULL;
            ((ListGetCountSlot)SLOT(list, 0))(list, &count);
            if (count > 0 && ((ListGetItemSlot)SLOT(list, 1))(list, 0, (void**)&icon) >= 0 &&
                icon != NULL && icon->tip != NULL)
                tip = icon->tip;
        }
        TestLog("%s tray %08lX count %ld tip %s", self->tag, (unsigned long)result, count, tip);
    }

    /* Starts as non-null, so "null" in the log proves that the call cleared it for an unknown
       name. */
    list = (void*)0x1234;
    result = getList("trays", &list);
    TestLog("%s trays %08lX %s", self->tag, (unsigned long)result, list ? "set" : "null");
    /* Here the opposite is observed: GetShellList returns before it touches the out parameter when
       the name is null. */
    result = getList(NULL, &untouched);
    TestLog("%s null name %08lX %s", self->tag, (unsigned long)result,
            untouched == (void*)0x1234 ? "untouched" : "changed");
    result = getList("task", NULL);
    TestLog("%s null out %08lX", self->tag, (unsigned long)result);

    result = getTree("Launch", &tree);
    {
        const char* name = "(none)";
        /* Hides the outer found within this block. It stays E_FAIL when no tree was obtained, so
           the log line shows a failure for the search too. */
        HRESULT found = E_FAIL;
        if (result >= 0 && tree != NULL) {
            LaunchNodeStart* node = NULL;
            found = ((TreeFindSlot)SLOT(tree, 0))(tree, "programs", (void**)&node);
            if (found >= 0 && node != NULL && node->name != NULL) name = node->name;
        }
        TestLog("%s tree %08lX find %08lX node %s", self->tag, (unsigned long)result,
                (unsigned long)found, name);
    }
    tree = (void*)0x1234;
    result = getTree("launcher", &tree);
    TestLog("%s launcher %08lX %s", self->tag, (unsigned long)result, tree ? "set" : "null");
}

static void ExportRegister(CPlugin* self) {
    ShellRegisterFn reg = (ShellRegisterFn)Export("ShellRegister");
    ShellUnregisterFn unreg = (ShellUnregisterFn)Export("ShellUnregister");
    /* Both calls use the same window and mask, so the second withdraws what the first registered.
       E_NOINTERFACE in the log stands for an export that was not found. */
    HRESULT registered = reg ? reg(self->window, 2 | 4) : E_NOINTERFACE;
    HRESULT unregistered = unreg ? unreg(self->window, 2 | 4) : E_NOINTERFACE;
    TestLog("%s register %08lX unregister %08lX", self->tag, (unsigned long)registered,
            (unsigned long)unregistered);
}

/* Bars and plugins through the exports; last of all the plugin unloads
   itself, and logs once the call has returned into its code. */
static void ExportHosts(CPlugin* self) {
    ShellOpenHostFn open = (ShellOpenHostFn)Export("ShellOpenHost");
    ShellLoadPluginFn load = (ShellLoadPluginFn)Export("ShellLoadPlugin");
    ShellUnloadPluginFn unload = (ShellUnloadPluginFn)Export("ShellUnloadPlugin");
    ShellCloseHostFn close = (ShellCloseHostFn)Export("ShellCloseHost");
    void* host = NULL;
    char tag[32];
    HRESULT result;
    if (!open || !load || !unload || !close) {
        TestLog("%s exports missing", self->tag);
        return;
    }
    /* Copied because unloading this plugin frees self in CPlugin_Release, and the last line is
       logged after that. Both arrays hold 32 characters, so the copy fits. */
    lstrcpyA(tag, self->tag);
    result = open(&host);
    TestLog("%s open %08lX %s", tag, (unsigned long)result, host ? "host" : "null");
    TestLog("%s load %08lX", tag, (unsigned long)load(host, "RecPlugin.dll,2", 0));
    /* 0x1234 points to no object. The shell has to turn it down without following it, here and in
       the close and unload calls below. */
    TestLog("%s load into no bar %08lX", tag, (unsigned long)load((void*)0x1234, "RecPlugin.dll,2", 0));
    TestLog("%s load nothing %08lX", tag, (unsigned long)load(NULL, NULL, 0));
    TestLog("%s open null %08lX", tag, (unsigned long)open(NULL));
    TestLog("%s close %08lX", tag, (unsigned long)close(host));
    TestLog("%s close no bar %08lX", tag, (unsigned long)close((void*)0x1234));
    TestLog("%s unload no plugin %08lX", tag, (unsigned long)unload((void*)0x1234));
    /* self may be gone once this returns, so nothing after it may use self. The call also returns
       into this library's code, which must therefore still be loaded at that moment. */
    result = unload(self);
    TestLog("%s unload itself %08lX", tag, (unsigned long)result);
}

static LRESULT CALLBACK CPluginWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    /* Null for messages sent while the window is being created and again once Release has cleared
       it; those go straight to DefWindowProcA. */
    CPlugin* self = (CPlugin*)GetWindowLongPtrA(window, GWLP_USERDATA);
    if (self != NULL) {
        if (message == TEST_PLUGIN_MSG_EXPORT_LISTS) {
            ExportLists(self);
            return 0;
        }
        if (message == TEST_PLUGIN_MSG_EXPORT_REGISTER) {
            ExportRegister(self);
            return 0;
        }
        if (message == TEST_PLUGIN_MSG_EXPORT_WIDE) {
            ExportWideLists(self->tag);
            return 0;
        }
        if (message == TEST_PLUGIN_MSG_EXPORT_HOSTS) {
            /* The object may have been freed inside this call, so the handler returns at once
               without looking at self. */
            ExportHosts(self);
            return 0;
        }
        /* lParam is read as a pointer to at least two UINTs, valid during the call; a zero lParam
           is left to the default handling. */
        if (message == WM_USER + 2 && lParam != 0) {
            const UINT* notification = (const UINT*)lParam;
            TestLog("%s notify %u %u", self->tag, notification[0], notification[1]);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Answers NULL even when Attach has made a window: that window only receives the test messages and
   is not offered to the host. */
static HWND __thiscall CPlugin_GetWindow(CPlugin* self) {
    TestLog("%s GetWindow", self->tag);
    return NULL;
}

static HRESULT __thiscall CPlugin_GetSize(CPlugin* self, SIZE* size) {
    TestLog("%s GetSize", self->tag);
    size->cx = 0;
    size->cy = 0;
    return S_OK;
}

static HRESULT __thiscall CPlugin_SetBounds(CPlugin* self, const RECT* bounds) {
    (void)bounds;
    TestLog("%s SetBounds", self->tag);
    return E_NOTIMPL;
}

static LRESULT __thiscall CPlugin_HandleMessage(CPlugin* self, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    TestLog("%s HandleMessage %u", self->tag, message);
    return 0;
}

/* lstrcpynA writes at most size - 1 characters and the NUL, so a size of 4 turns "C3#1" into
   "C3#". A size of zero would leave no room for the NUL, hence the refusal. */
static HRESULT __thiscall CPlugin_GetTitle(CPlugin* self, LPSTR buffer, LONG size) {
    if (buffer == NULL || size <= 0) return E_INVALIDARG;
    lstrcpynA(buffer, self->tag, size);
    return S_OK;
}

static HRESULT __thiscall CPlugin_Attach(CPlugin* self, void* host, LONG reserved1, LONG reserved2,
                                         LPCSTR arguments) {
    HWND hostWindow;
    TestLog("%s Attach %ld %ld %s", self->tag, reserved1, reserved2,
            arguments ? arguments : "(null)");
    self->host = host;
    /* Kept as a copy, cut to 63 characters, because ExportLists reads it long after this call.
       Null arguments leave the field as the empty string. */
    if (arguments) lstrcpynA(self->arguments, arguments, sizeof(self->arguments));
    /* The host from C: its window (slot 1), and a layout request (slot 2). */
    hostWindow = ((HostGetWindowSlot)SLOT(host, 1))(host);
    TestLog("%s host window %s", self->tag, hostWindow ? "yes" : "none");
    ((HostSendMessageSlot)SLOT(host, 2))(host, WM_USER + 1, 0, 0);
    /* Objects of other indexes get no window and so receive none of the test messages. */
    if (self->index == TEST_C_PLUGIN_EXPORTS) {
        WNDCLASSA cls;
        memset(&cls, 0, sizeof(cls));
        cls.lpfnWndProc = CPluginWindowProc;
        cls.hInstance = TestLibraryModule();
        cls.lpszClassName = TEST_C_PLUGIN_CLASS;
        /* The result is not looked at: for a second object the class exists already, registration
           fails, and CreateWindowExA uses the class from the first. */
        RegisterClassA(&cls);
        self->window = CreateWindowExA(WS_EX_TOOLWINDOW, TEST_C_PLUGIN_CLASS, self->tag, WS_POPUP,
                                       0, 0, 1, 1, NULL, NULL, TestLibraryModule(), NULL);
        /* From here on the window procedure can find its object; the messages of the creation
           itself have passed without one. */
        if (self->window) SetWindowLongPtrA(self->window, GWLP_USERDATA, (LONG_PTR)self);
    }
    return S_OK;
}

static HRESULT __thiscall CPlugin_Release(CPlugin* self) {
    TestLog("%s Release", self->tag);
    if (self->window) {
        /* Cleared first because DestroyWindow sends messages to the window procedure before it
           returns, and the object is on its way out by then. */
        SetWindowLongPtrA(self->window, GWLP_USERDATA, 0);
        DestroyWindow(self->window);
    }
    free(self);
    return S_OK;
}

/* The order is the contract: the shell calls by position, from GetWindow in slot 0 to Release in
   slot 6. Moving an entry makes it call another function with the wrong arguments. */
static const void* const kTable[7] = {
    (const void*)CPlugin_GetWindow,     (const void*)CPlugin_GetSize,
    (const void*)CPlugin_SetBounds,     (const void*)CPlugin_HandleMessage,
    (const void*)CPlugin_GetTitle,      (const void*)CPlugin_Attach,
    (const void*)CPlugin_Release,
};

/* Makes one object for each call and hands it to the caller, who ends it through the Release slot.
   On failure *plugin is not written. */
__declspec(dllexport) HRESULT WINAPI DllGetObject(LONG index, void** plugin) {
    CPlugin* made;
    if (index < 0) return E_FAIL;
    made = (CPlugin*)calloc(1, sizeof(CPlugin));
    if (made == NULL) return E_OUTOFMEMORY;
    made->table = kTable;
    made->index = index;
    /* The first object, made for index 3, is tagged "C3#1". The longest tag, two ten-digit numbers
       with the C and #, takes 22 characters and fits the 32. */
    wsprintfA(made->tag, "C%ld#%ld", index, ++g_made);
    *plugin = made;
    return S_OK;
}
