#include "tests/support/files.h"

#include <shlobj.h>

#include "core/scoped.h"
std::wstring WideText(const std::string& text) {
    // The length -1 makes the count include the terminator: "abc" gives 4, and the final resize
    // leaves 3.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(length - 1);
    return wide;
}

static void RemoveWideTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    ScopedFind search(FindFirstFileW((path + L"\\*").c_str(), &entry));
    if (search.Valid()) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            // A read-only attribute would make the deletion fail, so it is cleared first.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveWideTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &entry));
        // An open search keeps the folder in use, so it is closed before the folder is removed.
        search.Reset();
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

// The path must be absolute and use backslashes, because the prefix turns off the usual path
// normalisation.
void RemoveFolderTree(const std::string& path) {
    if (path.empty()) return;
    // The \\?\ form reaches entries longer than the ANSI functions take.
    RemoveWideTree(L"\\\\?\\" + WideText(path));
}

void RemoveFolderTreeW(const std::wstring& path) {
    if (path.empty()) return;
    RemoveWideTree(L"\\\\?\\" + path);
}

// COM must already be initialised on the calling thread.
bool MakeShortcut(const std::string& path, const std::string& target, const std::string& arguments,
                  WORD hotkey, const std::string& iconPath, int iconIndex) {
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(target.c_str());
    if (!arguments.empty()) link->SetArguments(arguments.c_str());
    if (hotkey != 0) link->SetHotkey(hotkey);
    if (!iconPath.empty()) link->SetIconLocation(iconPath.c_str(), iconIndex);
    bool saved = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(WideText(path).c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

std::wstring Utf8Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(length - 1);
    return wide;
}

static std::string Narrow(UINT codePage, const std::wstring& text) {
    int length = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(length, '\0');
    WideCharToMultiByte(codePage, 0, text.c_str(), -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(length - 1);
    return narrow;
}

std::string WideUtf8(const std::wstring& text) {
    return Narrow(CP_UTF8, text);
}

std::string AnsiText(const std::wstring& text) {
    return Narrow(CP_ACP, text);
}

bool MakeShortcutW(const std::wstring& path, const std::wstring& target,
                   const std::wstring& arguments, WORD hotkey) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(target.c_str());
    if (!arguments.empty()) link->SetArguments(arguments.c_str());
    if (hotkey != 0) link->SetHotkey(hotkey);
    bool saved = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        saved = SUCCEEDED(file->Save(path.c_str(), TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}
