// The order in which the logon programs are started.
#include "startup/startup_runner.h"

#include "platform/brisel.h"

namespace {

const char kRunOnce[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A folder path holds at most 260 characters with its terminator.
const DWORD kFolderPathSize = 260;

// Opens the Startup folder named by value under root's Shell Folders.
void RunFolderNamedBy(HWND window, HKEY root, LPCSTR value) {
    HKEY key = nullptr;
    if (RegOpenKeyA(root, kShellFolders, &key) != ERROR_SUCCESS) key = nullptr;
    char folder[kFolderPathSize] = "";
    RegGetValueSZ(key, value, folder, sizeof(folder), "");
    if (key != nullptr) RegCloseKey(key);
    if (folder[0] != '\0') RunStartupFolder(window, folder);
}

}  // namespace

HRESULT StartupRunner(HWND window) {
    RunRegistryValues(HKEY_LOCAL_MACHINE, kRunOnce);
    DeleteRegistryValues(HKEY_LOCAL_MACHINE, kRunOnce);
    RunRegistryValues(HKEY_CURRENT_USER, kRunOnce);
    DeleteRegistryValues(HKEY_CURRENT_USER, kRunOnce);
    RunRegistryValues(HKEY_LOCAL_MACHINE, kRun);
    RunRegistryValues(HKEY_CURRENT_USER, kRun);
    RunFolderNamedBy(window, HKEY_LOCAL_MACHINE, "Common Startup");
    RunFolderNamedBy(window, HKEY_CURRENT_USER, "Startup");
    return S_OK;
}
