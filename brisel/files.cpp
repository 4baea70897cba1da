// Icons and shortcut hotkeys of files.
#include "platform/brisel.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "brisel/shortcut.h"

HRESULT WINAPI GetHotKeyForFile(LPCSTR path, UINT* modifiers, UINT* key) {
    if (modifiers) *modifiers = 0;
    if (key) *key = 0;
    if (path == nullptr || modifiers == nullptr || key == nullptr) return E_INVALIDARG;
    // Only shortcut files carry a hotkey.
    if (!IsShortcutPath(path)) return S_FALSE;
    ShortcutFile shortcut;
    HRESULT hr = ReadShortcutFile(path, &shortcut);
    *modifiers = shortcut.hotkeyModifiers;
    *key = shortcut.hotkeyKey;
    return hr;
}

namespace {

// The icon SHGetFileInfoA gives for the item in size (SHGFI_LARGEICON or
// SHGFI_SMALLICON); the item is an item list when SHGFI_PIDL is in size.
HICON ShellIcon(LPCSTR item, UINT size) {
    SHFILEINFOA info;
    memset(&info, 0, sizeof(info));
    if (!SHGetFileInfoA(item, 0, &info, sizeof(info), SHGFI_ICON | size)) return nullptr;
    return info.hIcon;
}

}  // namespace

HRESULT WINAPI GetIconForFile(LPCSTR path, HICON* largeIcon, HICON* smallIcon) {
    if (largeIcon) *largeIcon = nullptr;
    if (smallIcon) *smallIcon = nullptr;
    if (path == nullptr || largeIcon == nullptr || smallIcon == nullptr) return E_INVALIDARG;
    // The path is resolved once for both sizes: resolving it is half of
    // each lookup. Each size still comes from SHGetFileInfoA, so the
    // images are the ones it gives (the platform may draw a size in its
    // own way, as Wine puts the shortcut arrow on large icons only).
    LPITEMIDLIST item = ILCreateFromPathA(path);
    if (item != nullptr) {
        LPCSTR resolved = reinterpret_cast<LPCSTR>(item);
        *largeIcon = ShellIcon(resolved, SHGFI_PIDL | SHGFI_LARGEICON);
        *smallIcon = ShellIcon(resolved, SHGFI_PIDL | SHGFI_SMALLICON);
        ILFree(item);
    } else {
        // A path the shell cannot turn into an item (a relative one, say)
        // is still asked as SHGetFileInfoA takes it.
        *largeIcon = ShellIcon(path, SHGFI_LARGEICON);
        *smallIcon = ShellIcon(path, SHGFI_SMALLICON);
    }
    return (*largeIcon || *smallIcon) ? S_OK : S_FALSE;
}
