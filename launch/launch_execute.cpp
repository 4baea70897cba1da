// The launch tree's behaviour: shortcut hotkeys, finding top-level folders
// and running nodes.
#include <string.h>
#include <wchar.h>

#include <new>

#include "core/trace.h"
#include "launch/launch_manager.h"
#include "launch/launch_order.h"
#include "launch/shell_execute_seam.h"

static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "the platform's 32-bit record");


// A combination without Ctrl, Alt or the Windows key, registered for the
// whole session, would take a key away from every program's typing (a
// letter, Shift and a digit, Space, an arrow): only keys that type nothing,
// the function keys, are taken alone or with Shift.
static bool TakesTyping(UINT modifiers, UINT key) {
    if ((modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN)) != 0) return false;
    return key < VK_F1 || key > VK_F24;
}

void LaunchManager::RegisterNodeHotkey(LaunchNode* node) {
    // An identifier whose entry left the tree is taken again first.
    LONG id = 0;
    while (id < hotkeyCount_ && hotkeyTable_[id] != nullptr) ++id;
    if (id >= MAX_LAUNCH_HOTKEYS) return;
    if (TakesTyping(node->hotkeyModifiers, node->hotkeyKey)) {
        Trace("hotkey %04X:%02X of %s not registered: it would take typing", node->hotkeyModifiers,
              node->hotkeyKey, node->path ? node->path : "");
        return;
    }
    // The identifier is the table index. A combination another program
    // holds fails quietly and its entry stays: that id never arrives.
    hotkeyTable_[id] = node;
    if (!RegisterHotKey(ownerWindow_, id, node->hotkeyModifiers, node->hotkeyKey))
        Trace("launch: hotkey of %s not registered (error %lu)", node->path ? node->path : "?",
              GetLastError());
    if (id == hotkeyCount_) ++hotkeyCount_;
}

HRESULT LaunchManager::ExecuteHotkey(LONG index, UINT message) {
    if (index < 0 || index >= hotkeyCount_ || hotkeyTable_[index] == nullptr) return S_FALSE;
    ShellTree* tree = this;
    return tree->Execute(hotkeyTable_[index], message);
}

HRESULT LaunchManager::Find(LPCSTR name, LaunchNode** node) {
    if (node == nullptr) return E_INVALIDARG;
    *node = nullptr;
    if (name == nullptr) return E_INVALIDARG;
    for (LaunchNode* entry = root_.firstChild; entry != nullptr; entry = entry->next) {
        if (CompareFolded(name, entry->name) != 0) continue;
        // What Find answers is read whole: the folder asked for is read now
        // when the idle loop has not got to it yet, and what changed in it
        // since it was read is read again.
        bool pending = false;
        for (PendingFolder* waiting = pending_; waiting != nullptr; waiting = waiting->next) {
            if (waiting->folder != entry) continue;
            FinishFolder(waiting);
            pending = true;
            break;
        }
        if (!pending) Refresh(entry);
        // The first match decides, even when a later one would qualify.
        if (entry->isFolder != 1 || entry->firstChild == nullptr) return E_FAIL;
        *node = entry;
        return S_OK;
    }
    return E_FAIL;
}

// Under Wine, explorer.exe opens no namespace folder: it takes the path for
// a file name and shows nothing. Its own programs stand in where it has one.
bool LaunchUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

static bool UnderWine() {
    return LaunchUnderWine();
}

struct NamespaceTarget {
    const WCHAR* arguments;  // the namespace path explorer.exe is given
    const WCHAR* wineFile;   // what opens it under Wine, or null: nothing does
    bool inDriveRoot;        // started in the system drive's root
};

// Wine's file manager shows My Computer, with the drives, when it starts in
// a drive's root; elsewhere it shows the folder it was started in.
const NamespaceTarget kWineTargets[] = {
    {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", L"winefile.exe", true},
    {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{21EC2020-3AEA-1069-A2DD-08002B30309D}",
     L"control.exe", false},
    {L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\::{2227A280-3AEA-1069-A2DE-08002B30309D}",
     nullptr, false},
};

// The stand-in for explorer.exe with arguments under Wine; false when
// there is none for a namespace path.
static bool WineTarget(LPCWSTR file, LPCWSTR arguments, const NamespaceTarget** found) {
    *found = nullptr;
    if (arguments == nullptr || lstrcmpiW(file, L"explorer.exe") != 0 || arguments[0] != L':')
        return true;
    for (const NamespaceTarget& target : kWineTargets) {
        if (lstrcmpiW(arguments, target.arguments) != 0) continue;
        *found = &target;
        return target.wineFile != nullptr;
    }
    return false;
}

// The platform's error for an instance value of 32 or less, for the caller
// to tell the user: the thread's own error where the platform left one.
static DWORD ExecuteError(const SHELLEXECUTEINFOW& info) {
    DWORD error = GetLastError();
    if (error != ERROR_SUCCESS) return error;
    switch (reinterpret_cast<INT_PTR>(info.hInstApp)) {
        case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
        case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
        case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
        case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
        case SE_ERR_NOASSOC:
        case SE_ERR_ASSOCINCOMPLETE: return ERROR_NO_ASSOCIATION;
        case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
        case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
        default: return ERROR_GEN_FAILURE;
    }
}

// The platform's call, with Wine's stand-ins for the namespace folders.
static BOOL WINAPI PlatformShellExecute(SHELLEXECUTEINFOW* info) {
    if (UnderWine()) {
        const NamespaceTarget* target = nullptr;
        if (!WineTarget(info->lpFile, info->lpParameters, &target)) {
            info->hInstApp = reinterpret_cast<HINSTANCE>(SE_ERR_NOASSOC);
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        if (target != nullptr) {
            SHELLEXECUTEINFOW wine = *info;
            wine.lpFile = target->wineFile;
            wine.lpParameters = nullptr;
            WCHAR root[MAX_PATH];
            UINT length = GetWindowsDirectoryW(root, MAX_PATH);
            if (target->inDriveRoot && length >= 3 && length < MAX_PATH && root[1] == L':') {
                root[3] = L'\0';
                wine.lpDirectory = root;
            }
            BOOL started = ShellExecuteExW(&wine);
            info->hInstApp = wine.hInstApp;
            return started;
        }
    }
    return ShellExecuteExW(info);
}

ShellExecuteFunction g_launchShellExecute = PlatformShellExecute;

// "X:\" and nothing after it; the letter itself is not examined.
static bool IsDriveRoot(LPCWSTR path) {
    return wcslen(path) == 3 && path[1] == L':' && path[2] == L'\\';
}

// An ANSI text of a record the caller made, read as the code page reads it
// (what the platform's ANSI call would do); null for null.
class WideCopy {
public:
    explicit WideCopy(LPCSTR text) : text_(nullptr) {
        if (text == nullptr) return;
        int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (chars <= 0) return;
        text_ = new (std::nothrow) WCHAR[chars];
        if (text_ != nullptr && MultiByteToWideChar(CP_ACP, 0, text, -1, text_, chars) != chars) {
            delete[] text_;
            text_ = nullptr;
        }
    }
    ~WideCopy() { delete[] text_; }
    WideCopy(const WideCopy&) = delete;
    WideCopy& operator=(const WideCopy&) = delete;
    LPCWSTR Get() const { return text_; }

private:
    WCHAR* text_;
};

static bool InList(const LaunchNode* list, const LaunchNode* node) {
    for (const LaunchNode* entry = list; entry != nullptr; entry = entry->next) {
        if (entry == node) return true;
        if (entry->firstChild != nullptr && InList(entry->firstChild, node)) return true;
    }
    return false;
}

bool LaunchManager::Owns(const LaunchNode* node) const {
    if (node == nullptr) return false;
    for (LONG i = 0; i < hotkeyCount_; ++i)
        if (hotkeyTable_[i] == node) return true;
    return InList(root_.firstChild, node);
}

HRESULT LaunchManager::Execute(LaunchNode* node, UINT message) {
    if (message != WM_COMMAND && message != WM_LBUTTONUP && message != WM_HOTKEY) return E_NOTIMPL;
    // Folders without a path (Drives, Settings, an unconfigured one) have
    // nothing to open.
    if (node == nullptr || node->path == nullptr) return E_FAIL;

    // The tree's own nodes are started by their wide texts, which name the
    // very file whatever its script; a record of the caller's by its ANSI
    // texts, as the code page reads them.
    const bool own = Owns(node);
    LPCWSTR path = nullptr, arguments = nullptr;
    WideCopy ansiPath(own ? nullptr : node->path);
    WideCopy ansiArguments(own ? nullptr : node->arguments);
    if (own) {
        path = LaunchNodeWide(node)->path;
        arguments = LaunchNodeWide(node)->arguments;
    } else {
        path = ansiPath.Get();
        arguments = ansiArguments.Get();
        if (path == nullptr || (node->arguments != nullptr && arguments == nullptr)) return E_FAIL;
    }
    if (path == nullptr) return E_FAIL;

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // A failure answers E_FAIL; the platform shows no dialog for it.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = ownerWindow_;
    info.lpVerb = L"open";
    if (IsDriveRoot(path)) {
        info.lpFile = L"explorer.exe";
        info.lpParameters = path;
    } else {
        info.lpFile = path;
        info.lpParameters = arguments;
    }
    info.nShow = SW_SHOWNORMAL;
    SetLastError(ERROR_SUCCESS);
    g_launchShellExecute(&info);
    if (reinterpret_cast<INT_PTR>(info.hInstApp) > 32) return S_OK;
    // Left for the caller, which tells the user why nothing started.
    SetLastError(ExecuteError(info));
    return E_FAIL;
}
