#include "plugins/plugin_keys.h"

#include <stdio.h>

#include <new>

#include "core/config_map.h"
#include "core/scoped.h"

namespace {

// Deepest level below a bar's key that a delete or a copy goes down to.
constexpr int kDeepestKey = 32;
// Instance numbers stay small positive numbers: the key name is made from
// them, and 0 means none.
constexpr DWORD kLargestInstance = 0x7FFFFFFF;

}  // namespace

DWORD ReadInstanceNumber(HKEY hostKey, int position) {
    char name[32];
    snprintf(name, sizeof(name), kPluginInstanceValueFormat, position);
    DWORD type = REG_NONE, value = 0, size = sizeof(value);
    if (RegQueryValueExA(hostKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value) || value > kLargestInstance)
        return 0;
    return value;
}

void WriteInstanceNumber(HKEY hostKey, int position, DWORD instance) {
    char name[32];
    snprintf(name, sizeof(name), kPluginInstanceValueFormat, position);
    RegSetValueExA(hostKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&instance),
                   sizeof(instance));
}

bool IsInstanceValueName(const char* name, int count) {
    for (int i = 0; i < count; ++i) {
        char expected[32];
        snprintf(expected, sizeof(expected), kPluginInstanceValueFormat, i);
        if (lstrcmpiA(name, expected) == 0) return true;
    }
    return false;
}

bool FormatInstanceKeyPath(char* path, size_t size, const char* hostKeyName, DWORD instance) {
    if (hostKeyName == nullptr || instance == 0 || size == 0) return false;
    char own[32];
    snprintf(own, sizeof(own), kPluginInstanceKeyFormat, static_cast<unsigned long>(instance));
    int length = snprintf(path, size, "%s\\%s\\%s", kHostsPath, hostKeyName, own);
    if (length < 0 || static_cast<size_t>(length) >= size) {
        path[0] = '\0';
        return false;
    }
    return true;
}

LONG DeleteKeyTree(HKEY parent, LPCSTR name, int depth) {
    {
        ScopedKey key;
        LONG status = key.Open(parent, name, KEY_READ | KEY_WRITE);
        if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
        if (status == ERROR_SUCCESS && depth < kDeepestKey) {
            for (;;) {
                char child[256];  // a key name has at most 255 characters
                DWORD length = sizeof(child);
                if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                // One that stays would be found again: the walk ends there.
                if (DeleteKeyTree(key, child, depth + 1) != ERROR_SUCCESS) break;
            }
        }
    }
    return RegDeleteKeyA(parent, name);
}

bool CopyKeyTree(HKEY from, HKEY to, int depth) {
    bool whole = true;
    // The longest value name and its terminator; data of any size.
    const DWORD nameRoom = 16384;
    char* name = new (std::nothrow) char[nameRoom];
    if (name == nullptr) return false;
    for (DWORD index = 0;; ++index) {
        DWORD length = nameRoom, type = REG_NONE, size = 0;
        LONG status = RegEnumValueA(from, index, name, &length, nullptr, &type, nullptr, &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            whole = false;
            break;
        }
        BYTE* data = new (std::nothrow) BYTE[size > 0 ? size : 1];
        if (data == nullptr) {
            whole = false;
            continue;
        }
        DWORD got = size;
        length = nameRoom;
        if (RegEnumValueA(from, index, name, &length, nullptr, &type, data, &got) == ERROR_SUCCESS)
            whole &= RegSetValueExA(to, name, 0, type, data, got) == ERROR_SUCCESS;
        else
            whole = false;
        delete[] data;
    }
    delete[] name;
    if (depth >= kDeepestKey) return false;
    for (DWORD index = 0;; ++index) {
        char child[256];
        DWORD length = sizeof(child);
        LONG status = RegEnumKeyExA(from, index, child, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return false;
        ScopedKey source, target;
        if (source.Open(from, child, KEY_READ) != ERROR_SUCCESS ||
            target.Create(to, child, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
            whole = false;
            continue;
        }
        whole &= CopyKeyTree(source, target, depth + 1);
    }
    return whole;
}
