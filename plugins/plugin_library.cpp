#include "plugins/plugin_library.h"

#include "core/result.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// "C:\..." or "\\server\...": a name that does not depend on any folder.
bool IsFullyQualified(LPCSTR name) {
    if (IsSeparator(name[0]) && IsSeparator(name[1])) return true;
    bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    return letter && name[1] == ':' && IsSeparator(name[2]);
}

}  // namespace

HMODULE LoadConfiguredLibrary(LPCSTR name) {
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (IsFullyQualified(name)) search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    return LoadLibraryExA(name, nullptr, search);
}

HRESULT LastErrorResult() {
    DWORD error = GetLastError();
    return error != 0 ? ToResult(error) : E_FAIL;
}
