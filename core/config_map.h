// Where Corvane keeps its configuration: every key and value name it reads or
// writes, the configuration version and what the defaults hold. Every part of
// the shell takes its names from here.
//
// All keys live under HKEY_CURRENT_USER. The *_KEY paths are relative to the
// root key; the *_PATH paths are full paths under HKEY_CURRENT_USER.
#ifndef CORVANE_CONFIG_MAP_H
#define CORVANE_CONFIG_MAP_H

#include <windows.h>

// A stored "Version" other than this is a configuration of another release.
// A missing root key, a missing "Version" and 0 all mean no configuration.
constexpr DWORD CONFIG_VERSION = 394;

#define CORVANE_ROOT_PATH "Software\\Tesk\\Corvane"

inline constexpr char kConfigRootPath[] = CORVANE_ROOT_PATH;

// Root key: REG_DWORD, the configuration version.
inline constexpr char kVersionValue[] = "Version";

// Holds Desktop, Launch and Plugins below.
inline constexpr char kServicesKey[] = "Services";
inline constexpr char kServicesPath[] = CORVANE_ROOT_PATH "\\Services";

// The desktop work area, all REG_DWORD, none written by the defaults.
// "SetDesktopArea" 1 applies the rectangle; "SDAWidth" and "SDAHeight" are
// its right and bottom edges, not its width and height.
inline constexpr char kDesktopKey[] = "Services\\Desktop";
inline constexpr char kDesktopPath[] = CORVANE_ROOT_PATH "\\Services\\Desktop";
inline constexpr char kSetDesktopAreaValue[] = "SetDesktopArea";
inline constexpr char kAreaLeftValue[] = "SDALeft";
inline constexpr char kAreaTopValue[] = "SDATop";
inline constexpr char kAreaRightValue[] = "SDAWidth";
inline constexpr char kAreaBottomValue[] = "SDAHeight";

// The launch tree's top-level entries: REG_SZ values of any name, each a
// folder path, "standard", or empty.
inline constexpr char kLaunchKey[] = "Services\\Launch";
inline constexpr char kLaunchPath[] = CORVANE_ROOT_PATH "\\Services\\Launch";
inline constexpr char kLaunchStandard[] = "standard";

// The plugin hosts (bars): one subkey each, named by kHostKeyFormat.
inline constexpr char kHostsKey[] = "Services\\Plugins";
inline constexpr char kHostsPath[] = CORVANE_ROOT_PATH "\\Services\\Plugins";
inline constexpr char kHostKeyFormat[] = "TeskBar (%d)";
// Values of a host key: REG_DWORD "Autostart" (1 opens it at start), "Top"
// and "Left"; REG_SZ "0", "1", "2", ... its plugin references in order, each
// a library file name, a comma and a decimal number.
inline constexpr char kHostAutostartValue[] = "Autostart";
inline constexpr char kHostTopValue[] = "Top";
inline constexpr char kHostLeftValue[] = "Left";
// Each plugin of a bar has a key of its own below the bar's, "Plugin <n>";
// REG_DWORD "Instance 0", "Instance 1", ... beside the plugin list hold the
// number n of the plugin at that position.
inline constexpr char kPluginInstanceKeyFormat[] = "Plugin %lu";
inline constexpr char kPluginInstanceValueFormat[] = "Instance %d";

// The plugin map: REG_SZ values, plugin name to plugin reference.
inline constexpr char kPluginMapKey[] = "Plugins";
inline constexpr char kPluginMapPath[] = CORVANE_ROOT_PATH "\\Plugins";

// What a run that faulted (or stopped answering) as it ended leaves for the
// next start: REG_SZ "LeftOut", the library's path; REG_DWORD "Code",
// "Address", and "Hung" 1 when it stopped answering. Written by the watcher,
// read and deleted by the next start, which leaves that library out.
inline constexpr char kRecoveryPath[] = CORVANE_ROOT_PATH "\\Recovery";
inline constexpr char kRecoveryLibraryValue[] = "LeftOut";
inline constexpr char kRecoveryCodeValue[] = "Code";
inline constexpr char kRecoveryAddressValue[] = "Address";
inline constexpr char kRecoveryHungValue[] = "Hung";

// ---------------------------------------------------------------------------
// The defaults, written in this order.

// Services\Launch: each of these names = kLaunchStandard.
inline constexpr const char* kDefaultLaunchEntries[] = {
    "Common Programs", "Common Start", "Documents", "Drives", "Favorites",
    "Programs",        "Quick Launch", "Settings",  "Start",
};
inline constexpr int kDefaultLaunchEntryCount =
    sizeof(kDefaultLaunchEntries) / sizeof(kDefaultLaunchEntries[0]);

// The bar host library's own subkey of a bar's key, and its values.
inline constexpr char kBarOwnKey[] = "Varnet";
inline constexpr char kBarAutoHideValue[] = "AutoHide";
// REG_DWORD, the bar's rows when more than one (1 to 16).
inline constexpr char kBarRowsValue[] = "Rows";

// Services\Plugins\TeskBar (0).
inline constexpr char kDefaultHostKey[] = "Services\\Plugins\\TeskBar (0)";
inline constexpr char kDefaultHostPath[] = CORVANE_ROOT_PATH "\\Services\\Plugins\\TeskBar (0)";
inline constexpr DWORD kDefaultHostAutostart = 1;
inline constexpr DWORD kDefaultHostTop = 0;
inline constexpr DWORD kDefaultHostLeft = 0;
struct DefaultPlugin {
    const char* name;
    const char* reference;
};
inline constexpr DefaultPlugin kDefaultHostPlugins[] = {
    {"0", "Moskin.dll,5"},
    {"1", "Moskin.dll,4"},
    {"2", "Moskin.dll,2"},
    {"3", "Moskin.dll,3"},
    {"4", "Moskin.dll,6"},
};
inline constexpr int kDefaultHostPluginCount =
    sizeof(kDefaultHostPlugins) / sizeof(kDefaultHostPlugins[0]);

// ---------------------------------------------------------------------------
// The platform's keys Corvane reads, outside its own root.

// Under both HKEY_CURRENT_USER ("Start Menu", "Programs", "Recent",
// "Favorites", "Startup") and HKEY_LOCAL_MACHINE ("Common Start Menu",
// "Common Programs", "Common Startup").
inline constexpr char kShellFoldersPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// HKEY_CURRENT_USER: "Quick Launch".
inline constexpr char kMapGroupsPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";
// Under both roots: every value is a command line.
inline constexpr char kRunOncePath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
inline constexpr char kRunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

#undef CORVANE_ROOT_PATH

#endif
