#include "plugins/plugin_library.h"

#include "core/result.h"
#include "core/trace.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:\...": a name that depends on no folder and no network.
bool IsLocalFullPath(LPCSTR name) {
    return IsLetter(name[0]) && name[1] == ':' && IsSeparator(name[2]);
}

// A ".." element anywhere: the name would climb out of the folder it is
// looked for in.
bool ClimbsUp(LPCSTR name) {
    for (LPCSTR element = name; *element != 0;) {
        LPCSTR end = element;
        while (*end != 0 && !IsSeparator(*end)) ++end;
        if (end - element == 2 && element[0] == '.' && element[1] == '.') return true;
        element = *end != 0 ? end + 1 : end;
    }
    return false;
}

// Why name may not be loaded, or null. Network names (UNC, WebDAV, the
// "\\?\" and "\\.\" forms) would load code, and then its imports, from
// wherever they point; a drive-relative or rooted name depends on the
// current drive and folder; a colon elsewhere names a stream or a scheme.
LPCSTR RefusalOf(LPCSTR name) {
    if (IsSeparator(name[0]) && IsSeparator(name[1])) return "it is a network or device name";
    if (ClimbsUp(name)) return "it leaves its folder through \"..\"";
    if (IsSeparator(name[0])) return "it depends on the current drive";
    for (LPCSTR c = name; *c != 0; ++c) {
        if (*c == ':' && !(c == name + 1 && IsLocalFullPath(name))) return "it is no local file name";
    }
    return nullptr;
}

// True when path (made full) lies inside folder (full, no trailing
// separator), comparing without regard to case.
bool Inside(LPCSTR path, LPCSTR folder) {
    int length = lstrlenA(folder);
    if (length == 0 || lstrlenA(path) <= length) return false;
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path, length, folder, length) != CSTR_EQUAL)
        return false;
    return IsSeparator(path[length]);
}

// The program's folder and the system folder, each without a trailing
// separator; false when either cannot be read.
bool AllowedFolders(char* program, char* system) {
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* cut = program + length;
    while (cut > program && !IsSeparator(cut[-1])) --cut;
    if (cut > program) --cut;
    *cut = 0;
    length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    if (IsSeparator(system[length - 1])) system[length - 1] = 0;
    return true;
}

// The search flags of LoadLibraryEx need an update on Windows 7
// (AddDllDirectory comes with it); without it they fail every load.
bool HasSearchFlags() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel != nullptr && GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

HMODULE Refuse(LPCSTR name, LPCSTR reason) {
    Trace("plugin library \"%s\" not loaded: %s", name, reason);
    SetLastError(ERROR_BAD_PATHNAME);
    return nullptr;
}

}  // namespace

// Why name may not be loaded at all, or null: RefusalOf, and a full name
// outside the program's and the system folder.
LPCSTR CheckName(LPCSTR name) {
    if (LPCSTR reason = RefusalOf(name)) return reason;
    if (!IsLocalFullPath(name)) return nullptr;
    char program[MAX_PATH], system[MAX_PATH], full[MAX_PATH];
    DWORD length = GetFullPathNameA(name, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || !AllowedFolders(program, system))
        return "its full name cannot be made";
    if (!Inside(full, program) && !Inside(full, system))
        return "it is outside the program's folder and the system folder";
    return nullptr;
}

HMODULE LoadConfiguredLibrary(LPCSTR name) {
    if (name == nullptr) return Refuse("", "it is empty");
    if (LPCSTR reason = CheckName(name)) return Refuse(name, reason);
    if (!HasSearchFlags()) return LoadLibraryByFullPath(name);
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (IsLocalFullPath(name)) search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    return LoadLibraryExA(name, nullptr, search);
}

HMODULE LoadLibraryByFullPath(LPCSTR name) {
    if (name == nullptr) return Refuse("", "it is empty");
    if (LPCSTR reason = CheckName(name)) return Refuse(name, reason);
    // The current folder out of the search for the libraries it imports.
    SetDllDirectoryA("");
    if (IsLocalFullPath(name)) return LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    char program[MAX_PATH], system[MAX_PATH];
    if (!AllowedFolders(program, system)) return Refuse(name, "its folders cannot be read");
    const LPCSTR folders[] = {program, system};
    for (LPCSTR folder : folders) {
        char full[MAX_PATH];
        if (wsprintfA(full, "%s\\", folder) <= 0 || lstrlenA(full) + lstrlenA(name) >= MAX_PATH)
            continue;
        lstrcatA(full, name);
        DWORD attributes = GetFileAttributesA(full);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        // Its own imports are looked for beside it first.
        return LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

namespace {

char g_leftOut[kMostLeftOut][MAX_PATH] = {};
int g_leftOutCount = 0;
LONG g_leftOutPlugins = 0;

LPCSTR FileNameOf(LPCSTR path) {
    LPCSTR base = path;
    for (LPCSTR c = path; *c != 0; ++c)
        if (IsSeparator(*c) || *c == ':') base = c + 1;
    return base;
}

}  // namespace

void LeaveOutLibrary(LPCSTR path) {
    if (path == nullptr || path[0] == 0) {
        g_leftOutCount = 0;
        g_leftOutPlugins = 0;
        return;
    }
    if (IsLeftOut(path) || g_leftOutCount == kMostLeftOut) return;
    lstrcpynA(g_leftOut[g_leftOutCount++], FileNameOf(path), MAX_PATH);
}

void TakeBackLibrary(LPCSTR name) {
    if (name == nullptr) return;
    for (int i = 0; i < g_leftOutCount; ++i) {
        if (lstrcmpiA(FileNameOf(name), g_leftOut[i]) != 0) continue;
        for (int j = i + 1; j < g_leftOutCount; ++j) lstrcpynA(g_leftOut[j - 1], g_leftOut[j], MAX_PATH);
        --g_leftOutCount;
        return;
    }
}

bool IsLeftOut(LPCSTR name) {
    if (name == nullptr) return false;
    for (int i = 0; i < g_leftOutCount; ++i)
        if (lstrcmpiA(FileNameOf(name), g_leftOut[i]) == 0) return true;
    return false;
}

bool IsLeftOutLibrary(LPCSTR name) {
    if (!IsLeftOut(name)) return false;
    ++g_leftOutPlugins;
    return true;
}

HRESULT LoadPluginLibrary(LPCSTR name, HMODULE* library) {
    if (library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    if (IsLeftOut(name)) return ToResult(ERROR_ACCESS_DISABLED_BY_POLICY);
    *library = LoadConfiguredLibrary(name);
    return *library != nullptr ? S_OK : LastErrorResult();
}

LONG LeftOutPlugins() {
    return g_leftOutPlugins;
}

HRESULT LastErrorResult() {
    DWORD error = GetLastError();
    return error != 0 ? ToResult(error) : E_FAIL;
}
