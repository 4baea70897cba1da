#include "shell/configuration.h"

#include <string.h>

#include "core/config_map.h"
#include "core/result.h"
#include "core/scoped.h"
#include "platform/brisel.h"

namespace {

const char kUpdateCaption[] = "Corvane Update";
const char kUpdateText[] =
    "An older version of Corvane has been detected, however\n"
    "its configuration is not compatible with this version.\n\n"
    "Do you want to overwrite your current settings with the defaults?";
const char kStoreCaption[] = "Plugin Error";
const char kStoreText[] =
    "Corvane could not store its configuration in the registry!\n\nIt cannot be started.";

// 0 when there is no configuration: no root key, no "Version", or a value
// that is not a 4-byte REG_DWORD.
DWORD StoredVersion() {
    ScopedKey root;
    if (root.Open(HKEY_CURRENT_USER, kConfigRootPath) != ERROR_SUCCESS) return 0;
    return RegGetValueDW(root, kVersionValue, 0);
}

// Creates a key that holds nothing of its own.
LONG CreateEmptyKey(LPCSTR path) {
    ScopedKey key;
    return key.Create(HKEY_CURRENT_USER, path);
}

void WriteDword(HKEY key, LPCSTR name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Text is stored with its length and no terminator; readers expect that.
void WriteText(HKEY key, LPCSTR name, LPCSTR text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text)));
}

void WriteLaunchDefaults() {
    ScopedKey launch;
    if (launch.Create(HKEY_CURRENT_USER, kLaunchPath) != ERROR_SUCCESS) return;
    for (const char* entry : kDefaultLaunchEntries) WriteText(launch, entry, kLaunchStandard);
}

void WriteHostDefaults() {
    if (CreateEmptyKey(kHostsPath) != ERROR_SUCCESS) return;
    ScopedKey host;
    if (host.Create(HKEY_CURRENT_USER, kDefaultHostPath) != ERROR_SUCCESS) return;
    WriteDword(host, kHostAutostartValue, kDefaultHostAutostart);
    WriteDword(host, kHostTopValue, kDefaultHostTop);
    WriteDword(host, kHostLeftValue, kDefaultHostLeft);
    for (const DefaultPlugin& plugin : kDefaultHostPlugins)
        WriteText(host, plugin.name, plugin.reference);
}

// Failed value writes are neither repeated nor reported: the result tells
// only whether the root and the plugin map could be created.
HRESULT WriteDefaults() {
    // A key that still has subkeys is not deleted; the defaults are then
    // written over the old values.
    RegDeleteKeyA(HKEY_CURRENT_USER, kConfigRootPath);

    {
        ScopedKey root;
        LONG status = root.Create(HKEY_CURRENT_USER, kConfigRootPath);
        if (status != ERROR_SUCCESS) return ToResult(status);
        WriteDword(root, kVersionValue, CONFIG_VERSION);
    }

    if (CreateEmptyKey(kServicesPath) == ERROR_SUCCESS) {
        WriteLaunchDefaults();
        WriteHostDefaults();
    }
    return ToResult(CreateEmptyKey(kPluginMapPath));
}

// Loads and releases the companion libraries when they are installed;
// nothing depends on it. Only the program's own and the system's folders are
// searched, so a library of that name planted in the current folder or on
// the path never runs inside the shell.
void ProbeCompanionLibraries() {
    const DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    HMODULE api = LoadLibraryExA("lsapi.dll", nullptr, search);
    if (api == nullptr) return;
    HMODULE wharf = LoadLibraryExA("TeskWharf.dll", nullptr, search);
    if (wharf != nullptr) FreeLibrary(wharf);
    FreeLibrary(api);
}

}  // namespace

extern "C" HRESULT WINAPI DllRegisterServer() {
    HRESULT result = S_OK;
    DWORD version = StoredVersion();
    if (version != CONFIG_VERSION) {
        bool replace = version == 0 || MessageBoxA(nullptr, kUpdateText, kUpdateCaption,
                                                   MB_YESNO | MB_ICONWARNING) == IDYES;
        result = replace ? WriteDefaults() : E_FAIL;
    }
    ProbeCompanionLibraries();
    if (result < 0) MessageBoxA(nullptr, kStoreText, kStoreCaption, MB_ICONERROR);
    return result;
}

HRESULT CheckConfiguration() {
    return DllRegisterServer();
}
