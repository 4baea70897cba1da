#include "moskin/launch_run.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <stdio.h>
#include <wchar.h>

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

// A program the platform finds by name alone: on the path, with one of the
// kinds it runs, or registered under App Paths.
bool FoundByName(const WCHAR* program) {
    if (wcschr(program, L'\\') != nullptr || wcschr(program, L'/') != nullptr || wcschr(program, L':') != nullptr)
        return false;
    static const WCHAR* const kKinds[] = {L".exe", L".com", L".bat", L".cmd"};
    WCHAR found[MAX_PATH];
    const WCHAR* dot = wcsrchr(program, L'.');
    if (dot != nullptr && SearchPathW(nullptr, program, nullptr, MAX_PATH, found, nullptr) != 0) {
        for (const WCHAR* kind : kKinds)
            if (lstrcmpiW(dot, kind) == 0) return true;
    }
    for (const WCHAR* kind : kKinds)
        if (SearchPathW(nullptr, program, kind, MAX_PATH, found, nullptr) != 0) return true;
    WCHAR key[MAX_PATH + 80];
    _snwprintf(key, MAX_PATH + 80, L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%ls%ls", program,
               dot == nullptr ? L".exe" : L"");
    key[MAX_PATH + 79] = 0;
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (HKEY root : roots) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) continue;
        RegCloseKey(opened);
        return true;
    }
    return false;
}

}  // namespace

bool IsCommandText(const WCHAR* text) {
    Command command;
    if (!ReadCommand(text, &command)) return false;
    if (command.url) return true;
    if (wcspbrk(command.program, L"\\/:") != nullptr) return Exists(command.program);
    return FoundByName(command.program);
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
