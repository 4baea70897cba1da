#include "core/registry_read.h"

#include "core/scoped.h"
#include "platform/brisel.h"

LONG ReadValueAt(HKEY key, DWORD index, char* name, DWORD nameChars, char* data, DWORD dataBytes,
                 DWORD* dataLength) {
    if (name == nullptr || nameChars == 0) return ERROR_INVALID_PARAMETER;
    DWORD nameLength = nameChars;
    DWORD stored = data != nullptr ? dataBytes : 0;
    LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr,
                                reinterpret_cast<BYTE*>(data), data != nullptr ? &stored : nullptr);
    if (status != ERROR_SUCCESS) return status;
    name[nameLength < nameChars ? nameLength : nameChars - 1] = '\0';
    // Texts may be stored without their terminator.
    if (data != nullptr) data[stored <= dataBytes ? stored : dataBytes] = '\0';
    if (dataLength != nullptr) *dataLength = stored;
    return ERROR_SUCCESS;
}

void ReadShellFolder(HKEY root, LPCSTR value, char* buffer, DWORD size, LPCSTR keyPath) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    ScopedKey key;
    if (key.Open(root, keyPath) != ERROR_SUCCESS) return;
    RegGetValueSZ(key, value, buffer, size, "");
}
