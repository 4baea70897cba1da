// Run and RunOnce keys: starting their values and clearing them. The values
// are written by any program, so neither routine trusts their size or type.
#include "startup/startup_runner.h"

namespace {

const DWORD kNameChars = 1024;
const DWORD kDataBytes = 1024;
// The longest value name the registry allows, with its terminator.
const DWORD kLongestName = 16384;

}  // namespace

void RunRegistryValues(HKEY root, LPCSTR keyPath) {
    HKEY key;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    char name[kNameChars];
    // One byte past the data the registry may write, for the terminator a
    // value need not carry (nor a value that is no text at all).
    char data[kDataBytes + 1];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kNameChars;
        DWORD dataLength = kDataBytes;
        LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(data), &dataLength);
        if (status == ERROR_MORE_DATA) continue;  // too long for the buffers: skipped
        // Anything else is about the key, not this value (it was deleted, say),
        // and would answer the same at every index.
        if (status != ERROR_SUCCESS) break;
        data[dataLength <= kDataBytes ? dataLength : kDataBytes] = '\0';
        WinExec(data, SW_SHOW);
    }
    RegCloseKey(key);
}

void DeleteRegistryValues(HKEY root, LPCSTR keyPath) {
    HKEY key;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_READ | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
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
    RegCloseKey(key);
}
