// The launch manager's life: making the tree's top level from the Launch key
// at start, reading the folders from the idle message loop, and releasing it
// at stop.
#include "launch/launch_manager.h"

#include <new>

#include "core/config_map.h"
#include "core/message_loop.h"
#include "core/registry_read.h"
#include "core/result.h"
#include "core/scoped.h"
#include "core/service_slots.h"
#include "launch/launch_nodes.h"
#include "launch/launch_order.h"
#include "notify/notification_manager.h"
#include "platform/brisel.h"

namespace {

// The folder a value named name means by "standard".
struct StandardFolder {
    const WCHAR* name;
    HKEY root;
    const char* key;
    const WCHAR* value;
};

const StandardFolder kStandardFolders[] = {
    {L"Start", HKEY_CURRENT_USER, kShellFoldersPath, L"Start Menu"},
    {L"Programs", HKEY_CURRENT_USER, kShellFoldersPath, L"Programs"},
    {L"Documents", HKEY_CURRENT_USER, kShellFoldersPath, L"Recent"},
    {L"Favorites", HKEY_CURRENT_USER, kShellFoldersPath, L"Favorites"},
    {L"Quick Launch", HKEY_CURRENT_USER, kMapGroupsPath, L"Quick Launch"},
    {L"Common Start", HKEY_LOCAL_MACHINE, kShellFoldersPath, L"Common Start Menu"},
    {L"Common Programs", HKEY_LOCAL_MACHINE, kShellFoldersPath, L"Common Programs"},
};

// The configured names are matched with A to Z folded, as Find matches.
bool SameName(LPCWSTR a, LPCWSTR b) {
    for (;; ++a, ++b) {
        WCHAR x = *a, y = *b;
        if (x >= L'A' && x <= L'Z') x = static_cast<WCHAR>(x - L'A' + L'a');
        if (y >= L'A' && y <= L'Z') y = static_cast<WCHAR>(y - L'A' + L'a');
        if (x != y) return false;
        if (x == L'\0') return true;
    }
}

// Replaces data (MAX_PATH + 1 characters) with the standard folder of
// name, or with the empty text when name has none or it cannot be read.
void ReadStandardFolder(LPCWSTR name, WCHAR* data) {
    data[0] = L'\0';
    for (const StandardFolder& row : kStandardFolders) {
        if (!SameName(name, row.name)) continue;
        ReadShellFolderW(row.root, row.value, data, MAX_PATH, row.key);
        return;
    }
}

}  // namespace

LaunchManager::LaunchManager()
    : ownerWindow_(nullptr),
      root_(),
      hotkeyTable_(),
      hotkeyCount_(0),
      icons_(),
      pending_(nullptr),
      folders_(nullptr),
      folderCount_(0),
      folderRoom_(0),
      retired_(nullptr),
      reading_(false),
      announced_(false) {}

HRESULT LaunchManager::Start(HINSTANCE, HWND window) {
    ownerWindow_ = window;
    hotkeyCount_ = 0;
    ScopedKey key;
    LONG status = key.Open(HKEY_CURRENT_USER, kLaunchPath);
    if (status != ERROR_SUCCESS) return ToResult(status);

    // Each value is one top-level folder, in the registry's order. The walk
    // ends at the first value that cannot be read.
    ChildList topLevel(&root_);
    for (DWORD index = 0;; ++index) {
        WCHAR name[MAX_PATH];
        WCHAR data[MAX_PATH + 1];
        if (ReadValueAtW(key, index, name, MAX_PATH, data, MAX_PATH) != ERROR_SUCCESS) break;
        LaunchNode* folder = topLevel.Add(name, nullptr, nullptr);
        if (folder == nullptr) return E_OUTOFMEMORY;
        folder->isFolder = 1;
        FillTopLevel(folder, data);
    }
    if (pending_ != nullptr) {
        reading_ = true;
        SetIdleWork(&LaunchManager::IdleRead, this);
    }
    return S_OK;
}

void LaunchManager::FillTopLevel(LaunchNode* folder, WCHAR* data) {
    LaunchNodeW* wide = reinterpret_cast<LaunchNodeW*>(folder);
    if (SameName(data, L"standard")) ReadStandardFolder(wide->name, data);
    if (data[0] == L'\0') {
        if (SameName(wide->name, L"Settings")) {
            AddSettings(folder);
        } else if (SameName(wide->name, L"Drives")) {
            // The drives are asked for their volumes later too.
            PendingFolder* pending = new (std::nothrow) PendingFolder{folder, nullptr, nullptr};
            if (pending == nullptr) AddDrives(folder);
            else Queue(pending);
        }
        return;
    }
    wide->path = AllocWideString(data);
    folder->path = AllocAnsiString(data);
    if (wide->path == nullptr || folder->path == nullptr) {
        FreeWideString(wide->path);
        FreeString(folder->path);
        wide->path = nullptr;
        folder->path = nullptr;
        return;
    }
    bool flat = SameName(wide->name, L"Start") || SameName(wide->name, L"Common Start");
    // Read later, in the registry's order; without the memory for that, now.
    PendingFolder* pending = new (std::nothrow) PendingFolder{folder, nullptr, nullptr};
    if (pending != nullptr) pending->scan = new (std::nothrow) FolderScan(this);
    if (pending == nullptr || pending->scan == nullptr ||
        FAILED(pending->scan->Begin(folder, flat, folder))) {
        if (pending != nullptr) delete pending->scan;
        delete pending;
        ScanWithin(folder, flat, folder);
        folder->firstChild = SortSiblings(folder->firstChild, 1);
        return;
    }
    Queue(pending);
}

void LaunchManager::Queue(PendingFolder* pending) {
    PendingFolder** end = &pending_;
    while (*end != nullptr) end = &(*end)->next;
    *end = pending;
}

void LaunchManager::FinishFolder(PendingFolder* pending) {
    if (pending->scan != nullptr) {
        while (pending->scan->Step()) {
        }
        pending->folder->firstChild = SortSiblings(pending->folder->firstChild, 1);
    } else {
        AddDrives(pending->folder);
    }
    for (PendingFolder** at = &pending_; *at != nullptr; at = &(*at)->next) {
        if (*at != pending) continue;
        *at = pending->next;
        break;
    }
    delete pending->scan;
    delete pending;
}

bool LaunchManager::ReadStep() {
    // A step is one entry; steps go on for a few milliseconds, so the loop
    // answers its windows well within a frame.
    LARGE_INTEGER frequency, began, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&began);
    const LONGLONG budget = frequency.QuadPart * 4 / 1000;
    while (pending_ != nullptr) {
        if (pending_->scan == nullptr || !pending_->scan->Step()) FinishFolder(pending_);
        QueryPerformanceCounter(&now);
        if (now.QuadPart - began.QuadPart >= budget) break;
    }
    if (pending_ != nullptr) return true;
    reading_ = false;
    if (!announced_) {
        // Plugins that showed the tree before may now show it whole.
        announced_ = true;
        if (NotificationManager* notifications = ShellNotifications()) {
            ShellTree* tree = this;
            notifications->Notify(NOTIFY_CAT_LAUNCH, NOTIFY_EVT_CHANGED, 0, tree);
        }
    }
    return false;
}

void LaunchManager::ReadAll() {
    while (pending_ != nullptr) FinishFolder(pending_);
}

bool LaunchManager::IdleRead(void* manager) {
    return static_cast<LaunchManager*>(manager)->ReadStep();
}

void LaunchManager::DropPending() {
    while (pending_ != nullptr) {
        PendingFolder* pending = pending_;
        pending_ = pending->next;
        delete pending->scan;
        delete pending;
    }
}

HRESULT LaunchManager::Stop() {
    if (reading_) RemoveIdleWork(&LaunchManager::IdleRead, this);
    reading_ = false;
    DropPending();
    // The combinations go back to other programs with the tree they ran.
    for (LONG id = 0; id < hotkeyCount_; ++id) UnregisterHotKey(ownerWindow_, id);
    hotkeyCount_ = 0;
    FreeNode(root_.firstChild);
    root_.firstChild = nullptr;
    FreeNode(retired_);
    retired_ = nullptr;
    delete[] folders_;
    folders_ = nullptr;
    folderCount_ = folderRoom_ = 0;
    icons_.Release();
    delete this;
    return S_OK;
}

ShellService* NewLaunchManager() {
    return new (std::nothrow) LaunchManager;
}

LaunchManager* ShellLaunchManager() {
    return static_cast<LaunchManager*>(GetServiceSlot(SLOT_LAUNCH));
}
