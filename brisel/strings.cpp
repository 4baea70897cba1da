// Strings shared with the shell: one heap for allocation and release, so a
// text made here can be freed by whoever holds it.
#include "platform/brisel.h"

#include <string.h>

// The copy comes from the process heap and is released with FreeString. Null text and a failed
// allocation both give null; empty text gives a one-byte copy holding the terminator.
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

LPWSTR WINAPI AllocWideString(LPCWSTR text) {
    if (text == nullptr) return nullptr;
    // lstrlenW counts UTF-16 units without the terminator, so "ab" takes (2 + 1) * 2 = 6 bytes.
    size_t bytes = (lstrlenW(text) + 1) * sizeof(WCHAR);
    LPWSTR copy = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, bytes);
    return copy;
}

void WINAPI FreeWideString(LPWSTR text) {
    if (text != nullptr) HeapFree(GetProcessHeap(), 0, text);
}

LPSTR WINAPI AllocAnsiString(LPCWSTR text) {
    if (text == nullptr) return nullptr;
    // Length -1 makes the count include the terminator, so even empty text needs 1 byte and 0
    // means failure.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return nullptr;
    LPSTR copy = static_cast<LPSTR>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (copy == nullptr) return nullptr;
    // A different count the second time is a failure; the buffer is freed here because the caller
    // never receives it.
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, copy, bytes, nullptr, nullptr) != bytes) {
        HeapFree(GetProcessHeap(), 0, copy);
        return nullptr;
    }
    return copy;
}
