// A Startup folder: every program file in it is opened.
#include "startup/startup_runner.h"

#include <shellapi.h>
#include <stdio.h>
#include <string.h>

#include "core/scoped.h"
#include "core/trace.h"

namespace {

const size_t kPathChars = 264;

bool SameLetters(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

// The last dot decides: "backup.exe.old" is no program.
bool IsProgramFile(const char* name) {
    const char* dot = strrchr(name, '.');
    if (dot == nullptr) return false;
    static const char* const kExtensions[] = {".exe", ".lnk", ".com", ".bat", ".cmd"};
    for (const char* extension : kExtensions) {
        if (SameLetters(dot, extension)) return true;
    }
    return false;
}

}  // namespace

void RunStartupFolder(HWND window, LPCSTR folder) {
    // An empty path would search the root of the current drive.
    if (folder == nullptr || folder[0] == '\0') return;
    char pattern[kPathChars];
    int length = snprintf(pattern, sizeof(pattern), "%s\\*.*", folder);
    if (length < 0 || static_cast<size_t>(length) >= sizeof(pattern)) return;
    WIN32_FIND_DATAA entry;
    ScopedFind search(FindFirstFileA(pattern, &entry));
    if (!search.Valid()) return;
    do {
        if (entry.cFileName[0] == '.') continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!IsProgramFile(entry.cFileName)) continue;
        char path[kPathChars];
        length = snprintf(path, sizeof(path), "%s\\%s", folder, entry.cFileName);
        // A path cut short would open some other file: such an entry is left.
        if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) continue;
        HINSTANCE opened = ShellExecuteA(window, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
        if (reinterpret_cast<INT_PTR>(opened) <= 32)
            Trace("startup: \"%s\" not opened (%d)", path, static_cast<int>(reinterpret_cast<INT_PTR>(opened)));
    } while (FindNextFileA(search, &entry));
}
