#include "moskin/launch_run.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>

#include "moskin/shell_link.h"

void RunOrTell(ShellTree* tree, const LaunchNode* node, UINT message, HWND beside) {
    if (tree == nullptr || node == nullptr) return;
    if (tree->Execute(const_cast<LaunchNode*>(node), message) != E_FAIL) return;
    // The tree leaves the platform's reason as the thread's error.
    DWORD error = GetLastError();
    WCHAR reason[512] = L"";
    if (error == ERROR_SUCCESS ||
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, reason, 512, nullptr) == 0) {
        _snwprintf(reason, 512, L"The item could not be opened (error %lu).", error);
        reason[511] = 0;
    }
    // The item's name as the user knows it, in any script.
    WCHAR name[MAX_PATH];
    WideOrAnsi(LaunchNodeWide(node)->name, node->name, name, MAX_PATH);
    WCHAR text[MAX_PATH + 512 + 64];
    _snwprintf(text, MAX_PATH + 512 + 64, L"\"%ls\" could not be started.\r\n\r\n%ls", name, reason);
    text[MAX_PATH + 512 + 63] = 0;
    HWND owner = beside != nullptr ? GetAncestor(beside, GA_ROOT) : nullptr;
    MessageBoxW(owner, text, L"Corvane", MB_OK | MB_ICONERROR);
}

namespace {

bool Exists(const WCHAR* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// A command line as the Run dialog reads it, environment variables
// expanded: its program (a quoted one, the longest run of words that names
// a file or folder, else the first word) and the arguments after it.
struct Command {
    WCHAR program[MAX_PATH];
    WCHAR arguments[1024];
    bool url;
};

bool ReadCommand(const WCHAR* text, Command* command) {
    command->program[0] = 0;
    command->arguments[0] = 0;
    command->url = false;
    WCHAR line[1024];
    DWORD expanded = ExpandEnvironmentStringsW(text != nullptr ? text : L"", line, 1024);
    if (expanded == 0 || expanded > 1024) return false;
    WCHAR* start = line;
    while (*start == L' ' || *start == L'\t') ++start;
    int end = lstrlenW(start);
    while (end > 0 && (start[end - 1] == L' ' || start[end - 1] == L'\t')) start[--end] = 0;
    if (*start == 0) return false;
    if (PathIsURLW(start)) {
        command->url = true;
        lstrcpynW(command->program, start, MAX_PATH);
        return lstrlenW(start) < MAX_PATH;
    }
    const WCHAR* rest = nullptr;
    if (*start == L'"') {
        const WCHAR* close = wcschr(start + 1, L'"');
        if (close == nullptr || close - start - 1 >= MAX_PATH) return false;
        lstrcpynW(command->program, start + 1, static_cast<int>(close - start));
        rest = close + 1;
    } else {
        // The longest run of words naming what exists: a path with spaces
        // needs no quotes.
        const WCHAR* cut = nullptr;
        for (const WCHAR* c = start;; ++c) {
            if (*c != L' ' && *c != 0) continue;
            if (c - start < MAX_PATH) {
                WCHAR candidate[MAX_PATH];
                lstrcpynW(candidate, start, static_cast<int>(c - start) + 1);
                if (wcspbrk(candidate, L"\\/:") != nullptr && Exists(candidate)) cut = c;
            }
            if (*c == 0) break;
        }
        if (cut == nullptr) {
            cut = wcschr(start, L' ');
            if (cut == nullptr) cut = start + lstrlenW(start);
        }
        if (cut - start >= MAX_PATH) return false;
        lstrcpynW(command->program, start, static_cast<int>(cut - start) + 1);
        rest = cut;
    }
    while (*rest == L' ') ++rest;
    lstrcpynW(command->arguments, rest, 1024);
    return command->program[0] != 0;
}

}  // namespace

namespace {

const WCHAR* const kRunKinds[] = {L".exe", L".com", L".bat", L".cmd"};

// The length of name without a kind the platform runs.
int BaseLength(const WCHAR* name, int length) {
    for (const WCHAR* kind : kRunKinds) {
        const int kindLength = lstrlenW(kind);
        if (length > kindLength && CompareStringOrdinal(name + length - kindLength, kindLength, kind, kindLength, TRUE) == CSTR_EQUAL)
            return length - kindLength;
    }
    return -1;
}

}  // namespace

bool ProgramNames::Add(const WCHAR* name, int length) {
    if (!starts_.Append(text_.Count())) return false;
    for (int i = 0; i < length; ++i)
        if (!text_.Append(name[i])) return false;
    return text_.Append(0);
}

bool ProgramNames::Read() {
    text_.Clear();
    starts_.Clear();
    bool fine = true;
    // The folders in the order the platform searches them.
    PodArray<WCHAR> folders;
    auto addFolder = [&](const WCHAR* folder, int length) {
        for (int i = 0; i < length; ++i) fine = folders.Append(folder[i]) && fine;
        fine = folders.Append(0) && fine;
    };
    WCHAR folder[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        WCHAR* slash = wcsrchr(folder, L'\\');
        if (slash != nullptr) addFolder(folder, static_cast<int>(slash - folder));
    }
    length = GetCurrentDirectoryW(MAX_PATH, folder);
    if (length > 0 && length < MAX_PATH) addFolder(folder, static_cast<int>(length));
    length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addFolder(folder, static_cast<int>(length));
    length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addFolder(folder, static_cast<int>(length));
    WCHAR path[8192];
    length = GetEnvironmentVariableW(L"PATH", path, 8192);
    if (length > 0 && length < 8192) {
        for (WCHAR* part = path; *part != 0;) {
            WCHAR* end = wcschr(part, L';');
            const int partLength = end != nullptr ? static_cast<int>(end - part) : lstrlenW(part);
            if (partLength > 0 && partLength < MAX_PATH) addFolder(part, partLength);
            if (end == nullptr) break;
            part = end + 1;
        }
    }
    for (int at = 0; at < folders.Count(); at += lstrlenW(&folders[at]) + 1) {
        WCHAR pattern[MAX_PATH + 4];
        if (_snwprintf(pattern, MAX_PATH + 4, L"%ls\\*", &folders[at]) < 0) continue;
        pattern[MAX_PATH + 3] = 0;
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileExW(pattern, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const int nameLength = lstrlenW(entry.cFileName);
            const int base = BaseLength(entry.cFileName, nameLength);
            if (base > 0) fine = Add(entry.cFileName, base) && fine;
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (HKEY root : roots) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", 0,
                          KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS)
            continue;
        for (DWORD index = 0;; ++index) {
            WCHAR name[MAX_PATH];
            DWORD nameLength = MAX_PATH;
            LONG status = RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) break;
            const int base = BaseLength(name, static_cast<int>(nameLength));
            fine = Add(name, base > 0 ? base : static_cast<int>(nameLength)) && fine;
        }
        RegCloseKey(key);
    }
    if (starts_.Count() > 1) {
        const WCHAR* text = &text_[0];
        std::sort(&starts_[0], &starts_[0] + starts_.Count(), [text](int a, int b) {
            return CompareStringOrdinal(text + a, -1, text + b, -1, TRUE) == CSTR_LESS_THAN;
        });
    }
    return fine;
}

bool ProgramNames::Has(const WCHAR* name) const {
    const int length = lstrlenW(name);
    const int base = BaseLength(name, length);
    const int wanted = base > 0 ? base : length;
    if (wanted <= 0 || (base < 0 && wcschr(name, L'.') != nullptr)) return false;
    int low = 0, high = starts_.Count();
    while (low < high) {
        const int middle = (low + high) / 2;
        const int order = CompareStringOrdinal(&text_[starts_[middle]], -1, name, wanted, TRUE);
        if (order == CSTR_EQUAL) return true;
        if (order == CSTR_LESS_THAN) low = middle + 1;
        else high = middle;
    }
    return false;
}

bool IsCommandText(const WCHAR* text, const ProgramNames& names) {
    Command command;
    if (!ReadCommand(text, &command)) return false;
    if (command.url) return true;
    if (wcspbrk(command.program, L"\\/:") != nullptr) return Exists(command.program);
    return names.Has(command.program);
}

void RunCommandText(const WCHAR* text, HWND beside) {
    Command command;
    DWORD error = ERROR_FILE_NOT_FOUND;
    if (ReadCommand(text, &command)) {
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.hwnd = beside != nullptr ? GetAncestor(beside, GA_ROOT) : nullptr;
        info.lpFile = command.program;
        info.lpParameters = command.arguments[0] != 0 ? command.arguments : nullptr;
        info.nShow = SW_SHOWNORMAL;
        SetLastError(ERROR_SUCCESS);
        if (ShellExecuteExW(&info) && reinterpret_cast<INT_PTR>(info.hInstApp) > 32) return;
        error = GetLastError();
        if (error == ERROR_SUCCESS) error = ERROR_FILE_NOT_FOUND;
    }
    WCHAR reason[512] = L"";
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                       512, nullptr) == 0)
        _snwprintf(reason, 512, L"Error %lu.", error);
    reason[511] = 0;
    WCHAR message[1024 + 600];
    _snwprintf(message, 1024 + 600, L"Cannot find \"%ls\". Make sure you typed the name correctly, and then try again.\r\n\r\n%ls",
               text != nullptr ? text : L"", reason);
    message[1024 + 599] = 0;
    HWND owner = beside != nullptr ? GetAncestor(beside, GA_ROOT) : nullptr;
    MessageBoxW(owner, message, L"Run", MB_OK | MB_ICONERROR);
}
