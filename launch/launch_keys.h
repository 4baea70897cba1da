// Registry keys the launch tree reads.
#ifndef CORVANE_LAUNCH_KEYS_H
#define CORVANE_LAUNCH_KEYS_H

// Under HKEY_CURRENT_USER: one value per top-level folder.
constexpr char kLaunchKey[] = "Software\\Tesk\\Corvane\\Services\\Launch";

// The user's (HKEY_CURRENT_USER) and all users' (HKEY_LOCAL_MACHINE) folders.
constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Under HKEY_CURRENT_USER: holds the "Quick Launch" folder.
constexpr char kMapGroupsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

#endif
