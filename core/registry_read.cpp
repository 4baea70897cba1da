/*
 * Reads one text value through a key held open only for that read.
 */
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
