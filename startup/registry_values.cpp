// Run and RunOnce keys: starting their values and clearing them. The values
// are written by any program, so neither routine trusts their size or type.
#include "startup/startup_runner.h"

#include "core/registry_read.h"
#include "core/scoped.h"
#include "core/trace.h"

namespace {

const DWORD kNameChars = 1024;
// The data's room in characters (the ANSI reader's 1024 bytes).
const DWORD kDataChars = 1024;
// The longest value name the registry allows, with its terminator.
const DWORD kLongestName = 16384;

}  // namespace

void RunRegistryValues(HKEY root, LPCSTR keyPath) {
    ScopedKey key;
    if (key.Open(root, keyPath) != ERROR_SUCCESS) return;
    WCHAR name[kNameChars];
    // Also a value that is no text at all ends in a terminator.
    WCHAR data[kDataChars + 1];
    for (DWORD index = 0;; ++index) {
        LONG status = ReadValueAtW(key, index, name, kNameChars, data, kDataChars);
        if (status == ERROR_MORE_DATA) continue;  // too long for the buffers: skipped
        // Anything else is about the key, not this value (it was deleted, say),
        // and would answer the same at every index.
        if (status != ERROR_SUCCESS) break;
        // What WinExec does, for a command line of any script: the platform
        // parses it, the program is shown, nothing waits for it.
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOW;
        PROCESS_INFORMATION process = {};
        if (CreateProcessW(nullptr, data, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        } else {
            DWORD error = GetLastError();
            char shownName[kNameChars], shownData[kDataChars + 1];
            WideCharToMultiByte(CP_ACP, 0, name, -1, shownName, sizeof(shownName), nullptr, nullptr);
            WideCharToMultiByte(CP_ACP, 0, data, -1, shownData, sizeof(shownData), nullptr, nullptr);
            shownName[sizeof(shownName) - 1] = '\0';
            shownData[sizeof(shownData) - 1] = '\0';
            Trace("startup: %s \"%s\" not started (error %lu)", shownName, shownData, error);
        }
    }
}

void DeleteRegistryValues(HKEY root, LPCSTR keyPath) {
    ScopedKey key;
    if (key.Open(root, keyPath, KEY_READ | KEY_SET_VALUE) != ERROR_SUCCESS) return;
    // Names are read wide, as the registry holds them: a name the code page
    // cannot carry still deletes. No data is read; the name is all it takes.
    WCHAR name[kLongestName];
    // Each round deletes the value at index or steps past it, so this ends
    // even for a value that cannot be read or deleted.
    DWORD index = 0;
    for (;;) {
        DWORD nameLength = kLongestName;
        LONG status =
            RegEnumValueW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status == ERROR_SUCCESS) {
            if (RegDeleteValueW(key, name) != ERROR_SUCCESS) ++index;
        } else if (status == ERROR_MORE_DATA) {
            ++index;
        } else {
            break;
        }
    }
}
