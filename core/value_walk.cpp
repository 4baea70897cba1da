#include "core/registry_read.h"

LONG ReadValueAt(HKEY key, DWORD index, char* name, DWORD nameChars, char* data, DWORD dataBytes,
                 DWORD* dataLength, DWORD* type) {
    if (name == nullptr || nameChars == 0) return ERROR_INVALID_PARAMETER;
    DWORD nameLength = nameChars;
    DWORD stored = data != nullptr ? dataBytes : 0;
    DWORD storedType = REG_NONE;
    LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, &storedType,
                                reinterpret_cast<BYTE*>(data), data != nullptr ? &stored : nullptr);
    if (status != ERROR_SUCCESS) return status;
    name[nameLength < nameChars ? nameLength : nameChars - 1] = '\0';
    // Texts may be stored without their terminator.
    if (data != nullptr) data[stored <= dataBytes ? stored : dataBytes] = '\0';
    if (dataLength != nullptr) *dataLength = stored;
    if (type != nullptr) *type = storedType;
    return ERROR_SUCCESS;
}

LONG ReadValueAtW(HKEY key, DWORD index, WCHAR* name, DWORD nameChars, WCHAR* data, DWORD dataChars,
                  DWORD* dataLength, DWORD* type) {
    if (name == nullptr || nameChars == 0) return ERROR_INVALID_PARAMETER;
    DWORD nameLength = nameChars;
    DWORD stored = data != nullptr ? dataChars * sizeof(WCHAR) : 0;
    DWORD storedType = REG_NONE;
    LONG status = RegEnumValueW(key, index, name, &nameLength, nullptr, &storedType,
                                reinterpret_cast<BYTE*>(data), data != nullptr ? &stored : nullptr);
    if (status != ERROR_SUCCESS) return status;
    name[nameLength < nameChars ? nameLength : nameChars - 1] = L'\0';
    // Texts may be stored without their terminator, and with an odd byte
    // count: the last whole character ends them.
    if (data != nullptr) {
        DWORD chars = stored / sizeof(WCHAR);
        data[chars <= dataChars ? chars : dataChars] = L'\0';
    }
    if (dataLength != nullptr) *dataLength = stored;
    if (type != nullptr) *type = storedType;
    return ERROR_SUCCESS;
}
