// The functions corvane.exe exports to its plugins (shell/corvane.def). Each
// finds its service through the service slots and forwards the call; the
// references handed out are the services' own faces, valid until the shell
// stops.
#include "plugins/shell_exports.h"

#include "launch/launch_manager.h"
#include "notify/notification_manager.h"
#include "plugins/plugin_library.h"
#include "plugins/plugin_manager.h"
#include "tasks/task_manager.h"
#include "tray/system_tray.h"

namespace {

// ASCII letters compared without regard to case; the whole texts must match.
bool SameListName(LPCSTR text, LPCSTR name) {
    // Only text is folded, so name has to be given in lower case: "TRAY" matches "tray". A text
    // that ends early differs at its NUL, which stops the loop before either is read past its end.
    for (;; ++text, ++name) {
        char a = *text, b = *name;
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
        if (a == '\0') return true;
    }
}

}  // namespace

// A null argument is refused before *list is written, so a null name leaves the caller's variable
// as it was. Past that check *list stays null unless S_OK is returned.
extern "C" HRESULT WINAPI GetShellList(LPCSTR name, ShellList** list) {
    if (list == nullptr || name == nullptr) return E_INVALIDARG;
    *list = nullptr;
    if (SameListName(name, "tray")) {
        SystemTray* tray = ShellTray();
        // A known name whose service is absent gives E_INVALIDARG; E_NOTIMPL is kept for names
        // that match no list.
        if (tray == nullptr) return E_INVALIDARG;
        *list = static_cast<ShellList*>(tray);
        return S_OK;
    }
    if (SameListName(name, "task")) {
        TaskManager* tasks = ShellTasks();
        if (tasks == nullptr) return E_INVALIDARG;
        *list = static_cast<ShellList*>(tasks);
        return S_OK;
    }
    return E_NOTIMPL;
}

extern "C" HRESULT WINAPI GetShellTree(LPCSTR name, ShellTree** tree) {
    if (tree == nullptr || name == nullptr) return E_INVALIDARG;
    *tree = nullptr;
    // Follows the same rules as GetShellList: *tree is null by now, and an unknown name is told
    // apart from an absent service by the code returned.
    if (!SameListName(name, "launch")) return E_NOTIMPL;
    LaunchManager* launch = ShellLaunchManager();
    if (launch == nullptr) return E_INVALIDARG;
    *tree = static_cast<ShellTree*>(launch);
    return S_OK;
}

extern "C" HRESULT WINAPI ShellRegister(HWND window, UINT mask) {
    NotificationManager* notifications = ShellNotifications();
    // Here an absent service gives E_NOTIMPL, where the list and tree functions answer
    // E_INVALIDARG.
    if (notifications == nullptr) return E_NOTIMPL;
    return notifications->Register(window, mask);
}

extern "C" HRESULT WINAPI ShellUnregister(HWND window, UINT mask) {
    NotificationManager* notifications = ShellNotifications();
    if (notifications == nullptr) return E_NOTIMPL;
    return notifications->Unregister(window, mask);
}

extern "C" HRESULT WINAPI ShellLoadPlugin(PluginHost* host, LPCSTR name, LONG ignored) {
    (void)ignored;
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) return E_NOTIMPL;
    // Host and name are passed on unchecked, so the answer for a null or unknown one is the
    // manager's.
    return plugins->LoadPlugin(host, name);
}

extern "C" HRESULT WINAPI ShellLoadPluginW(PluginHost* host, LPCWSTR name, LONG ignored) {
    (void)ignored;
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) return E_NOTIMPL;
    return plugins->LoadPluginW(host, name);
}

extern "C" HRESULT WINAPI ShellUnloadPlugin(ShellPlugin* plugin) {
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) return E_NOTIMPL;
    return plugins->UnloadPlugin(plugin);
}

extern "C" HRESULT WINAPI ShellCloseHost(PluginHost* host) {
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) return E_NOTIMPL;
    return plugins->CloseHostByObject(host);
}

extern "C" HRESULT WINAPI ShellLoadPluginLibrary(LPCSTR name, HMODULE* library) {
    // Cleared ahead of the argument check, unlike the list functions, so a null name also leaves
    // *library null and the caller has no stale handle to free.
    if (library != nullptr) *library = nullptr;
    if (name == nullptr || library == nullptr) return E_INVALIDARG;
    return LoadPluginLibrary(name, library);
}

extern "C" HRESULT WINAPI ShellLoadPluginLibraryW(LPCWSTR name, HMODULE* library) {
    if (library != nullptr) *library = nullptr;
    if (name == nullptr || library == nullptr) return E_INVALIDARG;
    return LoadPluginLibraryW(name, library);
}

extern "C" HRESULT WINAPI ShellOpenHost(PluginHost** host) {
    PluginManager* plugins = ShellPluginManager();
    if (plugins == nullptr) return E_NOTIMPL;
    // The null test for host is left to OpenNewHost; nothing is written to *host when the manager
    // is absent.
    return plugins->OpenNewHost(host);
}
