/* The C plugin's reader of the wide records, written against the kit's C
   header alone, as a plugin of the wide-text revision is: it asks the
   shell's revision first, then reads each record's wide form by the
   header's accessors, and logs the texts in UTF-8 beside their ANSI forms
   (which it reads as every older plugin does). */
#include <windows.h>

#include "kit/corvane_plugin.h"
#include "plugins/tests/c_plugin_wide.h"
#include "plugins/tests/test_log.h"

/* Leaves a terminated text in out whatever happens, so the result can be logged directly; size
   must be at least 1. */
static void Utf8(const WCHAR* wide, char* out, int size) {
    out[0] = 0;
    if (wide == NULL) {
        lstrcpynA(out, "(null)", size);
        return;
    }
    /* The length -1 takes the NUL along. A text too long for out fails as a whole and is not cut
       short, so out is then set to empty. */
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, size, NULL, NULL) == 0) out[0] = 0;
}

static FARPROC Export(const char* name) {
    return GetProcAddress(GetModuleHandleA(NULL), name);
}

/* Calls through the object's table, with the object itself as the first argument; slots 0 and 1
   serve the lists, slot 0 the tree. */
typedef HRESULT(__thiscall* CountSlot)(ShellList*, LONG*);
typedef HRESULT(__thiscall* ItemSlot)(ShellList*, LONG, void**);
typedef HRESULT(__thiscall* FindSlot)(ShellTree*, LPCSTR, LaunchNode**);

void ExportWideLists(const char* tag) {
    ShellGetVersionProc getVersion = (ShellGetVersionProc)Export("ShellGetVersion");
    GetShellListProc getList = (GetShellListProc)Export("GetShellList");
    GetShellTreeProc getTree = (GetShellTreeProc)Export("GetShellTree");
    DWORD revision = 1;
    ShellList* list = NULL;
    ShellTree* tree = NULL;
    LONG count = 0, i;
    char wide[512], ansi[512];
    /* A missing export or a failed call counts as revision 1, whatever the call may have written. */
    if (getVersion == NULL || FAILED(getVersion(NULL, &revision))) revision = 1;
    TestLog("%s revision %lu", tag, (unsigned long)revision);
    /* The wide accessors below are reached only from this revision on. */
    if (revision < CORVANE_WIDE_TEXT_REVISION || getList == NULL || getTree == NULL) return;
    if (SUCCEEDED(getList("task", &list)) && list != NULL) {
        ((CountSlot)(*(void***)list)[0])(list, &count);
        for (i = 0; i < count; ++i) {
            TaskItem* item = NULL;
            /* A failing index skips just that item, since the count was taken once before the
               loop. */
            if (FAILED(((ItemSlot)(*(void***)list)[1])(list, i, (void**)&item)) || item == NULL) continue;
            Utf8(TaskItemWide(item)->title, wide, sizeof(wide));
            lstrcpynA(ansi, item->title != NULL ? item->title : "(null)", sizeof(ansi));
            TestLog("%s task %s ansi %s", tag, wide, ansi);
        }
    }
    list = NULL;
    count = 0;
    if (SUCCEEDED(getList("tray", &list)) && list != NULL) {
        ((CountSlot)(*(void***)list)[0])(list, &count);
        for (i = 0; i < count; ++i) {
            TrayIcon* icon = NULL;
            if (FAILED(((ItemSlot)(*(void***)list)[1])(list, i, (void**)&icon)) || icon == NULL) continue;
            Utf8(TrayIconWide(icon)->tip, wide, sizeof(wide));
            lstrcpynA(ansi, icon->tip != NULL ? icon->tip : "(null)", sizeof(ansi));
            TestLog("%s tip %s ansi %s", tag, wide, ansi);
        }
    }
    if (SUCCEEDED(getTree("launch", &tree)) && tree != NULL) {
        LaunchNode* folder = NULL;
        LaunchNode* node;
        if (SUCCEEDED(((FindSlot)(*(void***)tree)[0])(tree, "Programs", &folder)) && folder != NULL) {
            /* Walks the direct children only; what lies inside a subfolder is not logged. */
            for (node = folder->firstChild; node != NULL; node = node->next) {
                /* A UTF-16 unit takes at most three bytes in UTF-8, so a path of MAX_PATH units,
                   its NUL included, fits. */
                char path[MAX_PATH * 3];
                Utf8(LaunchNodeWide(node)->name, wide, sizeof(wide));
                Utf8(LaunchNodeWide(node)->path, path, sizeof(path));
                lstrcpynA(ansi, node->name != NULL ? node->name : "(null)", sizeof(ansi));
                TestLog("%s node %s ansi %s path %s", tag, wide, ansi, path);
            }
        }
    }
}
