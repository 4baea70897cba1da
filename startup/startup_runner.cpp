// The order in which the logon programs are started.
#include "startup/startup_runner.h"

#include "core/config_map.h"
#include "core/registry_read.h"

namespace {

const char* const kRunOnce = kRunOncePath;
const char* const kRun = kRunPath;

// A folder path holds at most 260 characters with its terminator.
const DWORD kFolderPathSize = 260;

// Opens the Startup folder named by value under root's Shell Folders.
void RunFolderNamedBy(HWND window, HKEY root, LPCWSTR value) {
    WCHAR folder[kFolderPathSize];
    ReadShellFolderW(root, value, folder, kFolderPathSize);
    if (folder[0] != L'\0') RunStartupFolder(window, folder);
}

}  // namespace

HRESULT StartupRunner(HWND window) {
    RunRegistryValues(HKEY_LOCAL_MACHINE, kRunOnce);
    DeleteRegistryValues(HKEY_LOCAL_MACHINE, kRunOnce);
    RunRegistryValues(HKEY_CURRENT_USER, kRunOnce);
    DeleteRegistryValues(HKEY_CURRENT_USER, kRunOnce);
    RunRegistryValues(HKEY_LOCAL_MACHINE, kRun);
    RunRegistryValues(HKEY_CURRENT_USER, kRun);
    RunFolderNamedBy(window, HKEY_LOCAL_MACHINE, L"Common Startup");
    RunFolderNamedBy(window, HKEY_CURRENT_USER, L"Startup");
    return S_OK;
}
