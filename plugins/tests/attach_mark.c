/* A library that only says where it was loaded from, as soon as it is: its
   DllMain writes its own path into the tests' log. */
#include <windows.h>

#include "plugins/tests/test_log.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH] = "";
        GetModuleFileNameA(instance, path, sizeof(path));
        TestLog("attached %s", path);
    }
    return TRUE;
}
