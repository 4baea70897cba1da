// Reading the platform's shortcut files (.lnk) through its shell-link
// object: the hotkey, the target and the icon the shortcut names. Brisel's
// GetHotKeyForFile answers from it, and the launch scan reads each shortcut
// once through it for both its hotkey and the source of its icon.
#ifndef CORVANE_BRISEL_SHORTCUT_H
#define CORVANE_BRISEL_SHORTCUT_H

#include <windows.h>

struct ShortcutFile {
    // The hotkey in the form RegisterHotKey takes; key 0 when there is none
    // (and then no modifiers).
    UINT hotkeyModifiers;
    UINT hotkeyKey;
    // The file or folder it opens; empty when the target is no file-system
    // path (a shell namespace object).
    WCHAR target[MAX_PATH];
    // The icon it names of its own, as stored (it may hold environment
    // variables); empty when it shows its target's icon.
    WCHAR iconPath[MAX_PATH];
    int iconIndex;
};

// True when path ends in the shortcut extension ".lnk" (any case).
bool IsShortcutPath(LPCSTR path);
bool IsShortcutPath(LPCWSTR path);

// Reads the shortcut file at path into shortcut (zero-filled first). COM is
// started for the call when the calling thread has not started it.
HRESULT ReadShortcutFile(LPCWSTR path, ShortcutFile* shortcut);

#endif
