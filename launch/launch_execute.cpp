// The launch tree's behaviour: shortcut hotkeys, finding top-level folders
// and running nodes.
#include <string.h>

#include "core/trace.h"
#include "launch/launch_manager.h"
#include "launch/launch_order.h"
#include "launch/shell_execute_seam.h"

static_assert(sizeof(SHELLEXECUTEINFOA) == 60, "the platform's 32-bit record");

ShellExecuteFunction g_launchShellExecute = ShellExecuteExA;

// A combination without Ctrl, Alt or the Windows key, registered for the
// whole session, would take a key away from every program's typing (a
// letter, Shift and a digit, Space, an arrow): only keys that type nothing,
// the function keys, are taken alone or with Shift.
static bool TakesTyping(UINT modifiers, UINT key) {
    if ((modifiers & (MOD_CONTROL | MOD_ALT | MOD_WIN)) != 0) return false;
    return key < VK_F1 || key > VK_F24;
}

void LaunchManager::RegisterNodeHotkey(LaunchNode* node) {
    if (hotkeyCount_ >= MAX_LAUNCH_HOTKEYS) return;
    if (TakesTyping(node->hotkeyModifiers, node->hotkeyKey)) {
        Trace("hotkey %04X:%02X of %s not registered: it would take typing", node->hotkeyModifiers,
              node->hotkeyKey, node->path ? node->path : "");
        return;
    }
    // The identifier is the table index. A combination another program
    // holds fails quietly and its entry stays: that id never arrives.
    hotkeyTable_[hotkeyCount_] = node;
    if (!RegisterHotKey(ownerWindow_, hotkeyCount_, node->hotkeyModifiers, node->hotkeyKey))
        Trace("launch: hotkey of %s not registered (error %lu)", node->path ? node->path : "?",
              GetLastError());
    ++hotkeyCount_;
}

HRESULT LaunchManager::ExecuteHotkey(LONG index, UINT message) {
    if (index < 0 || index >= hotkeyCount_) return S_FALSE;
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
        // when the idle loop has not got to it yet.
        for (PendingFolder* pending = pending_; pending != nullptr; pending = pending->next) {
            if (pending->folder != entry) continue;
            FinishFolder(pending);
            break;
        }
        // The first match decides, even when a later one would qualify.
        if (entry->isFolder != 1 || entry->firstChild == nullptr) return E_FAIL;
        *node = entry;
        return S_OK;
    }
    return E_FAIL;
}

// "X:\" and nothing after it; the letter itself is not examined.
static bool IsDriveRoot(LPCSTR path) {
    return strlen(path) == 3 && path[1] == ':' && path[2] == '\\';
}

HRESULT LaunchManager::Execute(LaunchNode* node, UINT message) {
    if (message != WM_COMMAND && message != WM_LBUTTONUP && message != WM_HOTKEY) return E_NOTIMPL;
    // Folders without a path (Drives, Settings, an unconfigured one) have
    // nothing to open.
    if (node == nullptr || node->path == nullptr) return E_FAIL;

    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof(info);
    // A failure answers E_FAIL; the platform shows no dialog for it.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.hwnd = ownerWindow_;
    info.lpVerb = "open";
    if (IsDriveRoot(node->path)) {
        info.lpFile = "explorer.exe";
        info.lpParameters = node->path;
    } else {
        info.lpFile = node->path;
        info.lpParameters = node->arguments;
    }
    info.nShow = SW_SHOWNORMAL;
    g_launchShellExecute(&info);
    return reinterpret_cast<INT_PTR>(info.hInstApp) > 32 ? S_OK : E_FAIL;
}
