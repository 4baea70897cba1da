// Run and RunOnce keys: starting their values and clearing them. The values
// are written by any program, so neither routine trusts their size or type.
#include "startup/startup_runner.h"

#include "core/registry_read.h"
#include "core/scoped.h"
#include "core/trace.h"

namespace {

const DWORD kNameChars = 1024;
const DWORD kDataBytes = 1024;
// The longest value name the registry allows, with its terminator.
const DWORD kLongestName = 16384;

}  // namespace

void RunRegistryValues(HKEY root, LPCSTR keyPath) {
    ScopedKey key;
    if (key.Open(root, keyPath) != ERROR_SUCCESS) return;
    char name[kNameChars];
    // Also a value that is no text at all ends in a terminator.
    char data[kDataBytes + 1];
    for (DWORD index = 0;; ++index) {
        LONG status = ReadValueAt(key, index, name, kNameChars, data, kDataBytes);
        if (status == ERROR_MORE_DATA) continue;  // too long for the buffers: skipped
        // Anything else is about the key, not this value (it was deleted, say),
        // and would answer the same at every index.
        if (status != ERROR_SUCCESS) break;
        UINT started = WinExec(data, SW_SHOW);
        if (started <= 31) Trace("startup: %s \"%s\" not started (%u)", name, data, started);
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
