// Registry value readers. Values come from any program that can write the
// user's registry, so neither reader trusts the stored type or size.
#include "platform/brisel.h"

#include <string.h>

DWORD WINAPI RegGetValueDW(HKEY key, LPCSTR name, DWORD def) {
    if (key == nullptr) return def;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return def;
    return value;
}

static void CopyCut(LPSTR buffer, DWORD size, LPCSTR text) {
    if (text == nullptr) text = "";
    size_t length = strlen(text);
    if (length > size - 1) length = size - 1;
    memmove(buffer, text, length);
    buffer[length] = '\0';
}

HRESULT WINAPI RegGetValueSZ(HKEY key, LPCSTR name, LPSTR buffer, DWORD size, LPCSTR def) {
    if (buffer == nullptr || size == 0) return E_INVALIDARG;
    DWORD stored = 0;
    if (key == nullptr || RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &stored) != ERROR_SUCCESS) {
        CopyCut(buffer, size, def);
        return S_FALSE;
    }
    // Read the whole value (it may hold no terminator, or be longer than the
    // buffer), then keep what fits. The value may change between the calls.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD capacity = stored + 1;
        char* data = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, capacity));
        if (data == nullptr) {
            CopyCut(buffer, size, def);
            return E_OUTOFMEMORY;
        }
        DWORD got = stored;
        LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &got);
        if (status == ERROR_SUCCESS && got <= stored) {
            data[got] = '\0';
            CopyCut(buffer, size, data);
            HeapFree(GetProcessHeap(), 0, data);
            return S_OK;
        }
        HeapFree(GetProcessHeap(), 0, data);
        if (status == ERROR_MORE_DATA) {
            stored = got > stored ? got : stored * 2 + 16;
            continue;
        }
        break;
    }
    CopyCut(buffer, size, def);
    return S_FALSE;
}
