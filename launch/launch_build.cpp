// Filling the launch tree: folder scans, the drives, the settings items, and
// releasing nodes.
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <new>

#include "brisel/shortcut.h"
#include "core/result.h"
#include "core/scoped.h"
#include "launch/launch_manager.h"
#include "launch/launch_nodes.h"
#include "launch/shell_execute_seam.h"
#include "platform/brisel.h"

namespace {

// The shell namespace paths of My Computer, and of the Control Panel and the
// Printers folder inside it.
constexpr WCHAR kMyComputerPath[] = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr WCHAR kControlPanelPath[] =
    L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{21EC2020-3AEA-1069-A2DD-08002B30309D}";
constexpr WCHAR kPrintersPath[] =
    L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{2227A280-3AEA-1069-A2DE-08002B30309D}";

// folder\name into buffer (size characters); false when it does not fit.
bool JoinPath(WCHAR* buffer, size_t size, LPCWSTR folder, LPCWSTR name) {
    size_t a = wcslen(folder), b = wcslen(name);
    if (a + 1 + b >= size) return false;
    memcpy(buffer, folder, a * sizeof(WCHAR));
    buffer[a] = L'\\';
    memcpy(buffer + a + 1, name, (b + 1) * sizeof(WCHAR));
    return true;
}

// Each text of a node, wide and in its ANSI form: both or neither.
bool SetText(LPCWSTR text, WCHAR** wide, char** ansi) {
    *wide = nullptr;
    *ansi = nullptr;
    if (text == nullptr) return true;
    *wide = AllocWideString(text);
    *ansi = AllocAnsiString(text);
    return *wide != nullptr && *ansi != nullptr;
}

}  // namespace

ChildList::ChildList(LaunchNode* parent) : end_(&parent->firstChild) {
    while (*end_ != nullptr) end_ = &(*end_)->next;
}

LaunchNode* ChildList::Add(LPCWSTR name, LPCWSTR path, LPCWSTR arguments) {
    LaunchNodeW* wide = new (std::nothrow) LaunchNodeW();
    if (wide == nullptr) return nullptr;
    LaunchNode* node = &wide->node;
    bool made = SetText(name, &wide->name, &node->name);
    made = SetText(path, &wide->path, &node->path) && made;
    made = SetText(arguments, &wide->arguments, &node->arguments) && made;
    if (!made) {
        LaunchManager::FreeNode(node);
        return nullptr;
    }
    *end_ = node;
    end_ = &node->next;
    return node;
}

namespace {

// Entries a scan leaves out: the current and parent folder entries and
// every other name that starts with a dot, hidden entries, and folders in a
// flat scan.
bool LeftOut(const WIN32_FIND_DATAW& entry, BOOL flat) {
    if (entry.cFileName[0] == L'.') return true;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) return true;
    return flat && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

FolderScan::FolderScan(LaunchManager* manager)
    : manager_(manager), frames_(), depth_(0), entry_(), flat_(FALSE), result_(S_OK) {}

FolderScan::~FolderScan() {
    while (depth_ > 0) Leave();
}

HRESULT FolderScan::Begin(LaunchNode* node, BOOL flat) {
    if (node == nullptr || LaunchNodeWide(node)->path == nullptr) return E_INVALIDARG;
    while (depth_ > 0) Leave();
    flat_ = flat;
    result_ = S_OK;
    Enter(node);
    return S_OK;
}

void FolderScan::Enter(LaunchNode* node) {
    Frame& frame = frames_[depth_++];
    frame.node = node;
    frame.end = ChildList(node).End();
    frame.search = INVALID_HANDLE_VALUE;
    frame.result = S_OK;
    frame.fresh = false;
    WCHAR pattern[MAX_PATH + 4];
    if (!JoinPath(pattern, MAX_PATH + 4, LaunchNodeWide(node)->path, L"*")) {
        frame.result = ToResult(ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    frame.search = FindFirstFileW(pattern, &entry_);
    if (frame.search == INVALID_HANDLE_VALUE) frame.result = ToResult(GetLastError());
    else frame.fresh = true;
}

void FolderScan::Leave() {
    Frame& frame = frames_[--depth_];
    if (frame.search != INVALID_HANDLE_VALUE) FindClose(frame.search);
    frame.search = INVALID_HANDLE_VALUE;
    // The first failure of a subfolder's scan is its folder's answer.
    HRESULT* outer = depth_ > 0 ? &frames_[depth_ - 1].result : &result_;
    if (FAILED(frame.result) && SUCCEEDED(*outer)) *outer = frame.result;
}

void FolderScan::Fail(HRESULT result) {
    while (depth_ > 0) Leave();
    result_ = result;
}

bool FolderScan::Step() {
    if (depth_ == 0) return false;
    Frame& frame = frames_[depth_ - 1];
    bool more = frame.fresh;
    frame.fresh = false;
    if (!more && frame.search != INVALID_HANDLE_VALUE) more = FindNextFileW(frame.search, &entry_) != FALSE;
    if (!more) {
        Leave();
        return depth_ > 0;
    }
    const bool flat = depth_ == 1 && flat_;
    // A path that does not fit is skipped; this also bounds the depth of a
    // folder that links back into itself.
    WCHAR fullPath[MAX_PATH];
    if (LeftOut(entry_, flat) ||
        !JoinPath(fullPath, MAX_PATH, LaunchNodeWide(frame.node)->path, entry_.cFileName))
        return true;
    ChildList children(frame.end);
    LaunchNode* child = manager_->AddScannedEntry(&children, entry_.cFileName, fullPath);
    if (child == nullptr) {
        // Running out of memory ends the whole scan.
        Fail(E_OUTOFMEMORY);
        return false;
    }
    frame.end = children.End();
    // Depth first: a folder's contents before the next entry of its parent.
    if (entry_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        child->isFolder = 1;
        if (depth_ < kDepth) Enter(child);
    }
    return true;
}

HRESULT LaunchManager::ScanFolder(LaunchNode* node, BOOL flat) {
    FolderScan scan(this);
    HRESULT began = scan.Begin(node, flat);
    if (FAILED(began)) return began;
    while (scan.Step()) {
    }
    return scan.Result();
}

LaunchNode* LaunchManager::AddScannedEntry(ChildList* children, LPCWSTR name, LPCWSTR fullPath) {
    // The display name drops the extension, folders' too.
    WCHAR display[MAX_PATH];
    size_t length = wcslen(name);
    if (length >= MAX_PATH) length = MAX_PATH - 1;
    memcpy(display, name, length * sizeof(WCHAR));
    display[length] = L'\0';
    if (WCHAR* dot = wcsrchr(display, L'.')) *dot = L'\0';
    LaunchNode* child = children->Add(display, fullPath, nullptr);
    if (child == nullptr) return nullptr;
    // A shortcut is read once, for its hotkey and for where its icon comes
    // from. Only shortcuts carry a hotkey; one that cannot be read has none.
    ShortcutFile shortcut;
    bool isShortcut = IsShortcutPath(fullPath) && SUCCEEDED(ReadShortcutFile(fullPath, &shortcut));
    if (!icons_.Find(fullPath, isShortcut ? &shortcut : nullptr, &child->largeIcon, &child->smallIcon))
        return nullptr;
    if (isShortcut) {
        child->hotkeyModifiers = shortcut.hotkeyModifiers;
        child->hotkeyKey = shortcut.hotkeyKey;
    }
    if (child->hotkeyKey != 0) RegisterNodeHotkey(child);
    return child;
}

HRESULT LaunchManager::AddDrives(LaunchNode* node) {
    if (node == nullptr) return E_INVALIDARG;
    ChildList children(node);
    if (!children.Add(L"My Computer", L"explorer.exe", kMyComputerPath)) return E_OUTOFMEMORY;

    DWORD drives = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if ((drives & (1u << i)) == 0) continue;
        WCHAR root[] = L"A:\\";
        root[0] = static_cast<WCHAR>(L'A' + i);
        WCHAR name[80];
        // Only fixed drives are asked: others may have no medium.
        WCHAR label[25], fileSystem[25];
        if (GetDriveTypeW(root) == DRIVE_FIXED &&
            GetVolumeInformationW(root, label, 25, nullptr, nullptr, nullptr, fileSystem, 25)) {
            _snwprintf(name, 80, L"%lc: Drive \"%ls\" (%ls)", root[0], label[0] ? label : L"No Label",
                       fileSystem);
            name[79] = L'\0';
        } else {
            _snwprintf(name, 80, L"%lc: Drive", root[0]);
            name[79] = L'\0';
        }
        if (!children.Add(name, root, nullptr)) return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT LaunchManager::AddSettings(LaunchNode* node) {
    if (node == nullptr) return E_INVALIDARG;
    ChildList children(node);
    if (!children.Add(L"Control Panel", L"explorer.exe", kControlPanelPath)) return E_OUTOFMEMORY;
    // Wine has no printers folder, nor anything that stands in for it.
    if (!LaunchUnderWine() && !children.Add(L"Printers", L"explorer.exe", kPrintersPath))
        return E_OUTOFMEMORY;
    return S_OK;
}

void LaunchManager::FreeNode(LaunchNode* node) {
    // Along the siblings in a loop, so a long list takes no deep recursion.
    // The icons are the manager's icon table's, shared between nodes; they
    // go when the table is released.
    while (node != nullptr) {
        LaunchNode* next = node->next;
        LaunchNodeW* wide = reinterpret_cast<LaunchNodeW*>(node);
        FreeString(node->name);
        FreeString(node->path);
        FreeString(node->arguments);
        FreeWideString(wide->name);
        FreeWideString(wide->path);
        FreeWideString(wide->arguments);
        FreeNode(node->firstChild);
        delete wide;
        node = next;
    }
}
