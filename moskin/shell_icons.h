// The platform's small icons for what the start menu and the buttons show
// without an icon of their own: taken from the shell library by resource
// number once per load and kept until the last plugin goes.
#ifndef MOSKIN_SHELL_ICONS_H
#define MOSKIN_SHELL_ICONS_H

#include <windows.h>

enum ShellIcon {
    SHELL_ICON_DOCUMENT,
    SHELL_ICON_FOLDER,
    SHELL_ICON_PROGRAMS,
    SHELL_ICON_DOCUMENTS,
    SHELL_ICON_SETTINGS,
    SHELL_ICON_FAVORITES,
    SHELL_ICON_COMPUTER,
    SHELL_ICON_RUN,
    SHELL_ICON_LOG_OFF,
    SHELL_ICON_SHUT_DOWN,
    SHELL_ICON_SEARCH,
    SHELL_ICON_COUNT
};

// Never null: the generic application icon stands in for one the platform
// does not have.
HICON SmallShellIcon(ShellIcon which);
// Destroys the icons taken (when the last plugin goes).
void ReleaseShellIcons();

#endif
