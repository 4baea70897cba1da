// The test program stands where corvane.exe stands for a plugin: it exports
// the functions a plugin finds in the program that loaded it.
#include "core/shell_api.h"
#include "notify/notification_manager.h"
#include "tasks/task_manager.h"
#include "tray/system_tray.h"

namespace {

bool SameName(LPCSTR text, LPCSTR name) {
    return lstrcmpiA(text, name) == 0;
}

}  // namespace

extern "C" HRESULT WINAPI GetShellList(LPCSTR name, ShellList** list) {
    if (list == nullptr || name == nullptr) return E_INVALIDARG;
    *list = nullptr;
    if (SameName(name, "tray")) {
        if (ShellTray() == nullptr) return E_INVALIDARG;
        *list = static_cast<ShellList*>(ShellTray());
        return S_OK;
    }
    if (SameName(name, "task")) {
        if (ShellTasks() == nullptr) return E_INVALIDARG;
        *list = static_cast<ShellList*>(ShellTasks());
        return S_OK;
    }
    return E_NOTIMPL;
}

extern "C" HRESULT WINAPI GetShellTree(LPCSTR name, ShellTree** tree) {
    if (tree == nullptr || name == nullptr) return E_INVALIDARG;
    *tree = nullptr;
    return E_NOTIMPL;
}

extern "C" HRESULT WINAPI ShellRegister(HWND window, UINT mask) {
    NotificationManager* notifications = ShellNotifications();
    return notifications != nullptr ? notifications->Register(window, mask) : E_NOTIMPL;
}
