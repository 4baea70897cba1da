// The desktop's commands as others see them: the Windows-key hotkeys
// under their global atoms, the context menu's items and its boxes.
#ifndef CORVANE_DESKTOP_COMMANDS_H
#define CORVANE_DESKTOP_COMMANDS_H

#include <windows.h>

// Each registered on the desktop window with MOD_WIN alone, under the
// identifier of the global atom of its name; registered, unregistered and
// their atoms deleted in this order.
struct DesktopHotkey {
    const char* atomName;
    UINT key;
};
inline constexpr DesktopHotkey kDesktopHotkeys[] = {
    {"TeskDesktop_Exit", 'X'},     {"TeskDesktop_NewHost", 'H'}, {"TeskDesktop_Run", 'R'},
    {"TeskDesktop_Shutdown", 'Q'}, {"TeskDesktop_Logoff", 'L'},
    {"TeskDesktop_ShowDesktop", 'D'}, {"TeskDesktop_MinimizeAll", 'M'},
    {"TeskDesktop_Explore", 'E'},
};
// Win+Shift+M, registered after them, unregistered and its atom deleted last:
// the windows Win+M took down come back.
struct DesktopModifiedHotkey {
    const char* atomName;
    UINT modifiers;
    UINT key;
};
inline constexpr DesktopModifiedHotkey kUndoMinimizeHotkey = {"TeskDesktop_UndoMinimizeAll",
                                                              MOD_WIN | MOD_SHIFT, 'M'};

// The menu's command identifiers; the "&New" submenu's plugin-map entries
// are DESKTOP_MENU_FIRST_PLUGIN + their enumeration index.
enum : UINT {
    DESKTOP_MENU_PROPERTIES = 1,
    DESKTOP_MENU_NEW_BAR = 2,
    DESKTOP_MENU_LOG_OFF = 3,
    DESKTOP_MENU_SHUT_DOWN = 4,
    DESKTOP_MENU_REFRESH = 5,
    DESKTOP_MENU_ABOUT = 6,
    DESKTOP_MENU_FIRST_PLUGIN = 100,
};

inline constexpr char kLogOffText[] = "Are you sure you want to log off?";
inline constexpr char kLogOffCaption[] = "Log Off Windows";
inline constexpr UINT kLogOffFlags =
    MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST;
inline constexpr char kAboutCaption[] = "About Corvane...";
inline constexpr char kAboutText[] =
    "Corvane\nA replacement shell for Windows.\n\nCopyright (c) Tesk.\nAll rights reserved.";

#endif
