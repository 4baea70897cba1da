#include "plugins/plugin_library.h"

#include "core/result.h"
#include "core/trace.h"

namespace {

bool IsSeparator(WCHAR c) {
    return c == L'\\' || c == L'/';
}

bool IsLetter(WCHAR c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// "C:\...": a name that depends on no folder and no network.
bool IsLocalFullPath(LPCWSTR name) {
    return IsLetter(name[0]) && name[1] == L':' && IsSeparator(name[2]);
}

// A ".." element anywhere: the name would climb out of the folder it is
// looked for in.
bool ClimbsUp(LPCWSTR name) {
    for (LPCWSTR element = name; *element != 0;) {
        LPCWSTR end = element;
        while (*end != 0 && !IsSeparator(*end)) ++end;
        if (end - element == 2 && element[0] == L'.' && element[1] == L'.') return true;
        element = *end != 0 ? end + 1 : end;
    }
    return false;
}

// Why name may not be loaded, or null. Network names (UNC, WebDAV, the
// "\\?\" and "\\.\" forms) would load code, and then its imports, from
// wherever they point; a drive-relative or rooted name depends on the
// current drive and folder; a colon elsewhere names a stream or a scheme.
LPCSTR RefusalOf(LPCWSTR name) {
    if (IsSeparator(name[0]) && IsSeparator(name[1])) return "it is a network or device name";
    if (ClimbsUp(name)) return "it leaves its folder through \"..\"";
    if (IsSeparator(name[0])) return "it depends on the current drive";
    for (LPCWSTR c = name; *c != 0; ++c) {
        if (*c == L':' && !(c == name + 1 && IsLocalFullPath(name))) return "it is no local file name";
    }
    return nullptr;
}

// True when path (made full) lies inside folder (full, no trailing
// separator), comparing without regard to case.
bool Inside(LPCWSTR path, LPCWSTR folder) {
    int length = lstrlenW(folder);
    if (length == 0 || lstrlenW(path) <= length) return false;
    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, length, folder, length) != CSTR_EQUAL)
        return false;
    return IsSeparator(path[length]);
}

// The program's folder and the system folder, each without a trailing
// separator; false when either cannot be read. Read wide: the program's
// folder may be named in any script.
bool AllowedFolders(WCHAR* program, WCHAR* system) {
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    WCHAR* cut = program + length;
    while (cut > program && !IsSeparator(cut[-1])) --cut;
    if (cut > program) --cut;
    *cut = 0;
    length = GetSystemDirectoryW(system, MAX_PATH);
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

HMODULE Refuse(LPCWSTR name, LPCSTR reason) {
    char shown[MAX_PATH * 2];
    if (WideCharToMultiByte(CP_ACP, 0, name, -1, shown, sizeof(shown), nullptr, nullptr) == 0)
        shown[0] = 0;
    Trace("plugin library \"%s\" not loaded: %s", shown, reason);
    SetLastError(ERROR_BAD_PATHNAME);
    return nullptr;
}

// name as the code page reads it, into wide (MAX_PATH characters); false
// when it does not fit.
bool Widen(LPCSTR name, WCHAR* wide) {
    return MultiByteToWideChar(CP_ACP, 0, name, -1, wide, MAX_PATH) != 0;
}

}  // namespace

// Why name may not be loaded at all, or null: RefusalOf, and a full name
// outside the program's and the system folder.
LPCSTR CheckName(LPCWSTR name) {
    if (LPCSTR reason = RefusalOf(name)) return reason;
    if (!IsLocalFullPath(name)) return nullptr;
    WCHAR program[MAX_PATH], system[MAX_PATH], full[MAX_PATH];
    DWORD length = GetFullPathNameW(name, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || !AllowedFolders(program, system))
        return "its full name cannot be made";
    if (!Inside(full, program) && !Inside(full, system))
        return "it is outside the program's folder and the system folder";
    return nullptr;
}

HMODULE LoadConfiguredLibrary(LPCWSTR name) {
    if (name == nullptr) return Refuse(L"", "it is empty");
    if (LPCSTR reason = CheckName(name)) return Refuse(name, reason);
    if (!HasSearchFlags()) return LoadLibraryByFullPath(name);
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    if (IsLocalFullPath(name)) search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    return LoadLibraryExW(name, nullptr, search);
}

HMODULE LoadConfiguredLibrary(LPCSTR name) {
    if (name == nullptr) return Refuse(L"", "it is empty");
    WCHAR wide[MAX_PATH];
    if (!Widen(name, wide)) return Refuse(L"", "it is too long");
    return LoadConfiguredLibrary(wide);
}

HMODULE LoadLibraryByFullPath(LPCWSTR name) {
    if (name == nullptr) return Refuse(L"", "it is empty");
    if (LPCSTR reason = CheckName(name)) return Refuse(name, reason);
    // The current folder out of the search for the libraries it imports.
    SetDllDirectoryW(L"");
    if (IsLocalFullPath(name)) return LoadLibraryExW(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    WCHAR program[MAX_PATH], system[MAX_PATH];
    if (!AllowedFolders(program, system)) return Refuse(name, "its folders cannot be read");
    const LPCWSTR folders[] = {program, system};
    for (LPCWSTR folder : folders) {
        WCHAR full[MAX_PATH];
        if (lstrlenW(folder) + 1 + lstrlenW(name) >= MAX_PATH) continue;
        lstrcpyW(full, folder);
        lstrcatW(full, L"\\");
        lstrcatW(full, name);
        DWORD attributes = GetFileAttributesW(full);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        // Its own imports are looked for beside it first.
        return LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryByFullPath(LPCSTR name) {
    if (name == nullptr) return Refuse(L"", "it is empty");
    WCHAR wide[MAX_PATH];
    if (!Widen(name, wide)) return Refuse(L"", "it is too long");
    return LoadLibraryByFullPath(wide);
}

namespace {

WCHAR g_leftOut[kMostLeftOut][MAX_PATH] = {};
int g_leftOutCount = 0;
LONG g_leftOutPlugins = 0;

LPCWSTR FileNameOf(LPCWSTR path) {
    LPCWSTR base = path;
    for (LPCWSTR c = path; *c != 0; ++c)
        if (*c == L'\\' || *c == L'/' || *c == L':') base = c + 1;
    return base;
}

// An ANSI name widened for the calls below; false when it does not fit.
bool WidenName(LPCSTR name, WCHAR* wide) {
    if (name == nullptr) return false;
    if (Widen(name, wide)) return true;
    wide[0] = 0;
    return false;
}

}  // namespace

void LeaveOutLibraryW(LPCWSTR path) {
    if (path == nullptr || path[0] == 0) {
        g_leftOutCount = 0;
        g_leftOutPlugins = 0;
        return;
    }
    if (IsLeftOutW(path) || g_leftOutCount == kMostLeftOut) return;
    lstrcpynW(g_leftOut[g_leftOutCount++], FileNameOf(path), MAX_PATH);
}

void LeaveOutLibrary(LPCSTR path) {
    WCHAR wide[MAX_PATH];
    if (path == nullptr || path[0] == 0) {
        LeaveOutLibraryW(nullptr);
        return;
    }
    if (WidenName(path, wide)) LeaveOutLibraryW(wide);
}

void TakeBackLibraryW(LPCWSTR name) {
    if (name == nullptr) return;
    for (int i = 0; i < g_leftOutCount; ++i) {
        if (lstrcmpiW(FileNameOf(name), g_leftOut[i]) != 0) continue;
        for (int j = i + 1; j < g_leftOutCount; ++j) lstrcpynW(g_leftOut[j - 1], g_leftOut[j], MAX_PATH);
        --g_leftOutCount;
        return;
    }
}

void TakeBackLibrary(LPCSTR name) {
    WCHAR wide[MAX_PATH];
    if (WidenName(name, wide)) TakeBackLibraryW(wide);
}

bool IsLeftOutW(LPCWSTR name) {
    if (name == nullptr) return false;
    for (int i = 0; i < g_leftOutCount; ++i)
        if (lstrcmpiW(FileNameOf(name), g_leftOut[i]) == 0) return true;
    return false;
}

bool IsLeftOut(LPCSTR name) {
    WCHAR wide[MAX_PATH];
    return WidenName(name, wide) && IsLeftOutW(wide);
}

bool IsLeftOutLibraryW(LPCWSTR name) {
    if (!IsLeftOutW(name)) return false;
    ++g_leftOutPlugins;
    return true;
}

bool IsLeftOutLibrary(LPCSTR name) {
    WCHAR wide[MAX_PATH];
    return WidenName(name, wide) && IsLeftOutLibraryW(wide);
}

HRESULT LoadPluginLibraryW(LPCWSTR name, HMODULE* library) {
    if (library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    if (IsLeftOutW(name)) return ToResult(ERROR_ACCESS_DISABLED_BY_POLICY);
    *library = LoadConfiguredLibrary(name);
    return *library != nullptr ? S_OK : LastErrorResult();
}

HRESULT LoadPluginLibrary(LPCSTR name, HMODULE* library) {
    if (library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    WCHAR wide[MAX_PATH];
    if (!Widen(name, wide)) {
        // As the configured load answers a name it cannot take.
        LoadConfiguredLibrary(name);
        return LastErrorResult();
    }
    return LoadPluginLibraryW(wide, library);
}

LONG LeftOutPlugins() {
    return g_leftOutPlugins;
}

HRESULT LastErrorResult() {
    DWORD error = GetLastError();
    return error != 0 ? ToResult(error) : E_FAIL;
}
