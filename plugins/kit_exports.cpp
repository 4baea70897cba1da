// The exports of the contract's later revisions (kit/shell_api.h): which
// shell and contract a plugin runs in, and a popup menu that the keyboard
// works although the plugin's bar takes no activation; each plugin's own
// key, and a plugin moved in its bar or to another.
#include "plugins/shell_exports.h"

#include "core/own_window.h"
#include "core/version.h"
#include "plugins/plugin_manager.h"

namespace {

// corvane.exe's version: major, minor, build.
const DWORD kShellVersion = (static_cast<DWORD>(CORVANE_VERSION_MAJOR) << 24) |
                            (static_cast<DWORD>(CORVANE_VERSION_MINOR) << 16) |
                            static_cast<DWORD>(CORVANE_VERSION_BUILD);

// The shell's desktop window, which takes the front when no other window had it.
HWND OwnDesktopWindow() { return OwnTopLevelWindow("DesktopBackgroundClass"); }

}  // namespace

extern "C" HRESULT WINAPI ShellGetVersion(DWORD* version, DWORD* revision) {
    if (version != nullptr) *version = kShellVersion;
    if (revision != nullptr) *revision = CORVANE_CONTRACT_REVISION;
    return S_OK;
}

extern "C" HRESULT WINAPI ShellTrackMenu(HMENU menu, UINT flags, LONG x, LONG y, HWND owner,
                                         UINT* chosen) {
    if (chosen != nullptr) *chosen = 0;
    if (menu == nullptr || !IsMenu(menu) || owner == nullptr || !IsWindow(owner))
        return E_INVALIDARG;
    // Only a window of this thread can own a menu that this thread runs.
    if (GetWindowThreadProcessId(owner, nullptr) != GetCurrentThreadId()) return E_INVALIDARG;
    HWND root = GetAncestor(owner, GA_ROOT);
    if (root == nullptr) root = owner;
    RECT rootRect = {};
    GetWindowRect(root, &rootRect);
    TPMPARAMS params = {sizeof(params), rootRect};
    // The choice comes back here: nothing is sent that the plugin could
    // take for a control's WM_COMMAND.
    flags |= TPM_RETURNCMD | TPM_NONOTIFY;
    HWND previous = GetForegroundWindow();
    // A menu has the keyboard, and closes on a click elsewhere, only while
    // its owner's window is in front.
    SetForegroundWindow(root);
    UINT id = static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, owner, &params));
    // The owner went during the menu: so did its plugin, most likely, and
    // chosen may have been inside it.
    const bool gone = !IsWindow(owner);
    if (!gone) PostMessageA(owner, WM_NULL, 0, 0);
    // The bar takes no activation and does not keep it.
    if (GetForegroundWindow() == root) {
        if (previous == nullptr || previous == root || !IsWindow(previous))
            previous = OwnDesktopWindow();
        if (previous != nullptr) SetForegroundWindow(previous);
    }
    if (gone) return E_ABORT;
    if (chosen != nullptr) *chosen = id;
    return id != 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI ShellGetPluginKey(ShellPlugin* plugin, LPSTR buffer, LONG size) {
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) {
        if (buffer == nullptr || size < 1) return E_INVALIDARG;
        buffer[0] = '\0';
        return E_FAIL;
    }
    return plugins->GetPluginKey(plugin, buffer, size);
}

extern "C" HRESULT WINAPI ShellMovePlugin(ShellPlugin* plugin, PluginHost* host, LONG position) {
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) return E_INVALIDARG;
    return plugins->MovePlugin(plugin, host, position);
}
