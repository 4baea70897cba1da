// Strings shared with the shell: one heap for allocation and release, so a
// text made here can be freed by whoever holds it.
#include "platform/brisel.h"

#include <string.h>

LPSTR WINAPI AllocString(LPCSTR text) {
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    LPSTR copy = static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), 0, length + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, length + 1);
    return copy;
}

void WINAPI FreeString(LPSTR text) {
    if (text != nullptr) HeapFree(GetProcessHeap(), 0, text);
}
