// Filling the launch tree: folder scans, the drives, the settings items, and
// releasing nodes.
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <new>

#include "brisel/shortcut.h"
#include "core/result.h"
#include "core/scoped.h"
#include "launch/launch_manager.h"
#include "launch/launch_nodes.h"
#include "launch/launch_order.h"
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
    : manager_(manager), frames_(), depth_(0), entry_(), flat_(FALSE), top_(nullptr), result_(S_OK) {}

FolderScan::~FolderScan() {
    while (depth_ > 0) Leave();
}

HRESULT FolderScan::Begin(LaunchNode* node, BOOL flat, LaunchNode* top) {
    if (node == nullptr || LaunchNodeWide(node)->path == nullptr) return E_INVALIDARG;
    while (depth_ > 0) Leave();
    flat_ = flat;
    top_ = top;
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
    // The time is taken before the entries: what changes while they are
    // read is read again next time.
    if (top_ != nullptr) manager_->NoteFolder(node, top_);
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

void LaunchManager::ScanWithin(LaunchNode* node, BOOL flat, LaunchNode* top) {
    FolderScan scan(this);
    if (FAILED(scan.Begin(node, flat, top))) return;
    while (scan.Step()) {
    }
}

namespace {

// A folder's last-write time, which its entries' creation, removal and
// renaming change; zero when it cannot be read.
FILETIME FolderTime(LPCWSTR path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (path == nullptr || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return FILETIME{0, 0};
    return data.ftLastWriteTime;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The file name of a scanned node: the last part of its path.
LPCWSTR FileNameOf(const LaunchNode* node) {
    LPCWSTR path = LaunchNodeWide(node)->path;
    if (path == nullptr) return L"";
    LPCWSTR slash = wcsrchr(path, L'\\');
    return slash != nullptr ? slash + 1 : path;
}

// File names as the file system matches them: letter case ignored.
int CompareFileNames(LPCWSTR a, LPCWSTR b) {
    int order = CompareStringOrdinal(a, -1, b, -1, TRUE);
    return order == 0 ? 0 : order - CSTR_EQUAL;
}

// A child list's nodes, ordered by file name for lookups.
class ChildIndex {
public:
    explicit ChildIndex(LaunchNode* folder) {
        for (LaunchNode* child = folder->firstChild; child != nullptr; child = child->next) ++count_;
        if (count_ == 0) return;
        nodes_ = new (std::nothrow) LaunchNode*[count_];
        seen_ = new (std::nothrow) bool[count_];
        if (nodes_ == nullptr || seen_ == nullptr) {
            count_ = -1;
            return;
        }
        LONG i = 0;
        for (LaunchNode* child = folder->firstChild; child != nullptr; child = child->next)
            nodes_[i++] = child;
        std::sort(nodes_, nodes_ + count_, [](const LaunchNode* a, const LaunchNode* b) {
            return CompareFileNames(FileNameOf(a), FileNameOf(b)) < 0;
        });
        for (LONG j = 0; j < count_; ++j) seen_[j] = false;
    }
    ~ChildIndex() {
        delete[] nodes_;
        delete[] seen_;
    }
    ChildIndex(const ChildIndex&) = delete;
    ChildIndex& operator=(const ChildIndex&) = delete;
    bool Valid() const { return count_ >= 0; }
    // Marks the child of that file name and kind seen; false when there is none.
    bool See(LPCWSTR name, bool folder) {
        LONG at = Position(name);
        if (at < 0 || (nodes_[at]->isFolder != 0) != folder) return false;
        seen_[at] = true;
        return true;
    }
    // Whether node is one of the index's that was not seen.
    bool Gone(const LaunchNode* node) const {
        LONG at = Position(FileNameOf(node));
        return at >= 0 && nodes_[at] == node && !seen_[at];
    }

private:
    LONG Position(LPCWSTR name) const {
        LONG low = 0, high = count_;
        while (low < high) {
            LONG middle = (low + high) / 2;
            int order = CompareFileNames(FileNameOf(nodes_[middle]), name);
            if (order == 0) return middle;
            if (order < 0) low = middle + 1;
            else high = middle;
        }
        return -1;
    }

    LaunchNode** nodes_ = nullptr;
    bool* seen_ = nullptr;
    LONG count_ = 0;
};

}  // namespace

bool LaunchManager::NoteFolder(LaunchNode* folder, LaunchNode* top) {
    LONG at = NotedFolder(folder);
    if (at < 0) {
        if (folderCount_ == folderRoom_) {
            LONG room = folderRoom_ == 0 ? 64 : folderRoom_ * 2;
            ReadFolder* grown = new (std::nothrow) ReadFolder[room];
            if (grown == nullptr) return false;
            for (LONG i = 0; i < folderCount_; ++i) grown[i] = folders_[i];
            delete[] folders_;
            folders_ = grown;
            folderRoom_ = room;
        }
        at = folderCount_++;
    }
    folders_[at] = {folder, top, FolderTime(LaunchNodeWide(folder)->path)};
    return true;
}

LONG LaunchManager::NotedFolder(const LaunchNode* folder) const {
    for (LONG i = 0; i < folderCount_; ++i)
        if (folders_[i].folder == folder) return i;
    return -1;
}

void LaunchManager::Refresh(LaunchNode* top) {
    // The changed ones first, then each read: reading one may retire others.
    LONG changed = 0;
    for (LONG i = 0; i < folderCount_; ++i) {
        if (folders_[i].top != top) continue;
        FILETIME now = FolderTime(LaunchNodeWide(folders_[i].folder)->path);
        if (!SameTime(now, folders_[i].written)) ++changed;
    }
    if (changed == 0) return;
    LaunchNode** folders = new (std::nothrow) LaunchNode*[changed];
    if (folders == nullptr) return;
    LONG count = 0;
    for (LONG i = 0; i < folderCount_ && count < changed; ++i) {
        if (folders_[i].top != top) continue;
        FILETIME now = FolderTime(LaunchNodeWide(folders_[i].folder)->path);
        if (!SameTime(now, folders_[i].written)) folders[count++] = folders_[i].folder;
    }
    for (LONG i = 0; i < count; ++i) {
        LONG at = NotedFolder(folders[i]);
        if (at >= 0) Reread(at);
    }
    delete[] folders;
}

void LaunchManager::Reread(LONG index) {
    LaunchNode* folder = folders_[index].folder;
    LaunchNode* top = folders_[index].top;
    LPCWSTR path = LaunchNodeWide(folder)->path;
    const WCHAR* topName = LaunchNodeWide(top)->name;
    const bool flat = folder == top && topName != nullptr &&
                      (lstrcmpiW(topName, L"Start") == 0 || lstrcmpiW(topName, L"Common Start") == 0);
    ChildIndex known(folder);
    if (!known.Valid()) return;
    folders_[index].written = FolderTime(path);
    WCHAR pattern[MAX_PATH + 4];
    if (!JoinPath(pattern, MAX_PATH + 4, path, L"*")) return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder that is gone has no entries; one that cannot be read
        // now keeps those it had.
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return;
    }
    LaunchNode* added = nullptr;  // the first new node: the ones after it are new too
    ChildList children(folder);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &entry) != FALSE) {
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        WCHAR fullPath[MAX_PATH];
        if (LeftOut(entry, flat) || !JoinPath(fullPath, MAX_PATH, path, entry.cFileName)) continue;
        if (known.See(entry.cFileName, isFolder)) continue;
        LaunchNode* child = AddScannedEntry(&children, entry.cFileName, fullPath);
        if (child == nullptr) break;
        if (added == nullptr) added = child;
        if (isFolder) {
            child->isFolder = 1;
            ScanWithin(child, FALSE, top);
            child->firstChild = SortSiblings(child->firstChild, 1);
        }
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    for (LaunchNode** at = &folder->firstChild; *at != nullptr;) {
        LaunchNode* child = *at;
        if (child == added) break;
        if (!known.Gone(child)) {
            at = &child->next;
            continue;
        }
        *at = child->next;
        Retire(child);
    }
    folder->firstChild = SortSiblings(folder->firstChild, 0);
}

void LaunchManager::Retire(LaunchNode* node) {
    // Node and everything below it, in an explicit walk: no recursion on a
    // deep tree (scans go no deeper than the stack holds).
    LaunchNode* parents[MAX_PATH / 2 + 2];
    int depth = 0;
    for (LaunchNode* current = node; current != nullptr;) {
        if (current->isFolder) {
            LONG at = NotedFolder(current);
            if (at >= 0) folders_[at] = folders_[--folderCount_];
        }
        for (LONG id = 0; id < hotkeyCount_; ++id) {
            if (hotkeyTable_[id] != current) continue;
            UnregisterHotKey(ownerWindow_, id);
            hotkeyTable_[id] = nullptr;
        }
        if (current->firstChild != nullptr && depth < MAX_PATH / 2 + 2) {
            parents[depth++] = current;
            current = current->firstChild;
            continue;
        }
        // The next sibling below node, else up; node's own siblings stay.
        while (current != nullptr) {
            if (depth == 0) current = nullptr;
            else if (current->next != nullptr) { current = current->next; break; }
            else current = parents[--depth];
        }
    }
    node->next = retired_;
    retired_ = node;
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
