/*
 * Appends one formatted line per call to the file the environment names, closing it each time so
 * that the line outlasts a fault right after, and finds the module this code is linked into.
 */
#include "plugins/tests/test_log.h"

#include <stdarg.h>
#include <stdio.h>
#include <windows.h>

void TestLog(const char* format, ...) {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("CORVANE_TEST_LOG", path, sizeof(path));
    if (length == 0 || length >= sizeof(path)) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    int size = vsnprintf(line, sizeof(line) - 2, format, args);
    va_end(args);
    if (size < 0) return;
    /* vsnprintf returns the full length even when it cut the text: 2000 becomes 1021, which leaves
       room for the newline. */
    if (size > (int)sizeof(line) - 3) size = (int)sizeof(line) - 3;
    line[size++] = '\n';
    /* Appends land at the end even when two processes write. */
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)size, &written, NULL);
    CloseHandle(file);
}

HINSTANCE TestLibraryModule(void) {
    static const char anchor = 0;
    HMODULE module = NULL;
    /* The anchor's address lies inside this library, and the unchanged count means nobody has to
       free the handle. */
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       &anchor, &module);
    return module;
}
