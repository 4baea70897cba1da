#include "core/registry_read.h"

#include <string.h>

#include <new>

LONG ReadValueAt(HKEY key, DWORD index, char* name, DWORD nameChars, char* data, DWORD dataBytes,
                 DWORD* dataLength, DWORD* type) {
    if (name == nullptr || nameChars == 0) return ERROR_INVALID_PARAMETER;
    DWORD nameLength = nameChars;
    // Stays 0 without a data buffer, which is then the length reported.
    DWORD stored = data != nullptr ? dataBytes : 0;
    DWORD storedType = REG_NONE;
    LONG status = RegEnumValueA(key, index, name, &nameLength, nullptr, &storedType,
                                reinterpret_cast<BYTE*>(data), data != nullptr ? &stored : nullptr);
    // On failure the caller's length and type are left untouched.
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
    if (data != nullptr && storedType != REG_SZ && storedType != REG_EXPAND_SZ &&
        storedType != REG_MULTI_SZ) {
        // The registry hands other types over as stored: their bytes are
        // taken as text of the code page, as the ANSI walk takes them, within
        // as many bytes as it has room for.
        if (stored > dataChars) return ERROR_MORE_DATA;
        char bytes[1024];
        char* copy = stored <= sizeof(bytes) ? bytes : new (std::nothrow) char[stored];
        if (copy == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
        memcpy(copy, data, stored);
        int chars = stored > 0 ? MultiByteToWideChar(CP_ACP, 0, copy, static_cast<int>(stored), data,
                                                     static_cast<int>(dataChars))
                               : 0;
        if (copy != bytes) delete[] copy;
        data[chars > 0 ? chars : 0] = L'\0';
        // A text stored with its terminator ends at it.
    } else if (data != nullptr) {
        // Texts may be stored without their terminator, and with an odd byte
        // count: the last whole character ends them.
        DWORD chars = stored / sizeof(WCHAR);
        data[chars <= dataChars ? chars : dataChars] = L'\0';
    }
    if (dataLength != nullptr) *dataLength = stored;
    if (type != nullptr) *type = storedType;
    return ERROR_SUCCESS;
}
