// A Startup folder: every program file in it is opened.
#include "startup/startup_runner.h"

#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include "core/scoped.h"
#include "core/trace.h"

namespace {

const size_t kPathChars = 264;

bool SameLetters(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        WCHAR x = *a, y = *b;
        if (x >= L'A' && x <= L'Z') x = static_cast<WCHAR>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<WCHAR>(y - L'A' + L'a');
        if (x != y) return false;
        if (x == L'\0') return true;
    }
}

// The last dot decides: "backup.exe.old" is no program.
bool IsProgramFile(const WCHAR* name) {
    const WCHAR* dot = wcsrchr(name, L'.');
    if (dot == nullptr) return false;
    static const WCHAR* const kExtensions[] = {L".exe", L".lnk", L".com", L".bat", L".cmd"};
    for (const WCHAR* extension : kExtensions) {
        if (SameLetters(dot, extension)) return true;
    }
    return false;
}

// a, b and c one after the other into buffer; false when they do not fit.
bool Join(WCHAR* buffer, size_t size, const WCHAR* a, const WCHAR* b, const WCHAR* c) {
    size_t la = wcslen(a), lb = wcslen(b), lc = wcslen(c);
    if (la + lb + lc >= size) return false;
    memcpy(buffer, a, la * sizeof(WCHAR));
    memcpy(buffer + la, b, lb * sizeof(WCHAR));
    memcpy(buffer + la + lb, c, (lc + 1) * sizeof(WCHAR));
    return true;
}

}  // namespace

void RunStartupFolder(HWND window, LPCWSTR folder) {
    // An empty path would search the root of the current drive.
    if (folder == nullptr || folder[0] == L'\0') return;
    WCHAR pattern[kPathChars];
    if (!Join(pattern, kPathChars, folder, L"\\*.*", L"")) return;
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW(pattern, &entry));
    if (!search.Valid()) return;
    do {
        if (entry.cFileName[0] == L'.') continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!IsProgramFile(entry.cFileName)) continue;
        WCHAR path[kPathChars];
        // A path cut short would open some other file: such an entry is left.
        if (!Join(path, kPathChars, folder, L"\\", entry.cFileName)) continue;
        HINSTANCE opened = ShellExecuteW(window, L"open", path, nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(opened) <= 32) {
            char shown[kPathChars * 2];
            if (WideCharToMultiByte(CP_ACP, 0, path, -1, shown, sizeof(shown), nullptr, nullptr) == 0)
                shown[0] = '\0';
            Trace("startup: \"%s\" not opened (%d)", shown, static_cast<int>(reinterpret_cast<INT_PTR>(opened)));
        }
    } while (FindNextFileW(search, &entry));
}

void RunStartupFolder(HWND window, LPCSTR folder) {
    if (folder == nullptr || folder[0] == '\0') return;
    WCHAR wide[kPathChars];
    if (MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, kPathChars) == 0) return;
    RunStartupFolder(window, wide);
}
