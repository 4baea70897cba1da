#include "core/registry_read.h"

#include "core/scoped.h"
#include "platform/brisel.h"

void ReadShellFolder(HKEY root, LPCSTR value, char* buffer, DWORD size, LPCSTR keyPath) {
    if (buffer == nullptr || size == 0) return;
    // Emptied first, so a failed open still leaves a terminated text.
    buffer[0] = '\0';
    ScopedKey key;
    if (key.Open(root, keyPath) != ERROR_SUCCESS) return;
    RegGetValueSZ(key, value, buffer, size, "");
}

void ReadShellFolderW(HKEY root, LPCWSTR value, WCHAR* buffer, DWORD chars, LPCSTR keyPath) {
    if (buffer == nullptr || chars == 0) return;
    buffer[0] = L'\0';
    ScopedKey key;
    if (key.Open(root, keyPath) != ERROR_SUCCESS) return;
    DWORD type = REG_NONE, stored = (chars - 1) * sizeof(WCHAR);
    LONG status = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &stored);
    // A path cut short would name another folder: a value too long is none.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        buffer[0] = L'\0';
        return;
    }
    DWORD count = stored / sizeof(WCHAR);
    buffer[count < chars ? count : chars - 1] = L'\0';
}
