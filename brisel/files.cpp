// Icons and shortcut hotkeys of files.
#include "platform/brisel.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "brisel/shortcut.h"
#include "core/result.h"

HRESULT WINAPI GetHotKeyForFileW(LPCWSTR path, UINT* modifiers, UINT* key) {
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

HRESULT WINAPI GetHotKeyForFile(LPCSTR path, UINT* modifiers, UINT* key) {
    if (modifiers) *modifiers = 0;
    if (key) *key = 0;
    if (path == nullptr || modifiers == nullptr || key == nullptr) return E_INVALIDARG;
    if (!IsShortcutPath(path)) return S_FALSE;
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) return ToResult(GetLastError());
    return GetHotKeyForFileW(wide, modifiers, key);
}

namespace {

// The icon SHGetFileInfoW gives for the item in size (SHGFI_LARGEICON or
// SHGFI_SMALLICON); the item is an item list when SHGFI_PIDL is in size.
HICON ShellIcon(LPCWSTR item, UINT size) {
    SHFILEINFOW info;
    memset(&info, 0, sizeof(info));
    if (!SHGetFileInfoW(item, 0, &info, sizeof(info), SHGFI_ICON | size)) return nullptr;
    return info.hIcon;
}

}  // namespace

HRESULT WINAPI GetIconForFileW(LPCWSTR path, HICON* largeIcon, HICON* smallIcon) {
    if (largeIcon) *largeIcon = nullptr;
    if (smallIcon) *smallIcon = nullptr;
    if (path == nullptr || largeIcon == nullptr || smallIcon == nullptr) return E_INVALIDARG;
    // The path is resolved once for both sizes: resolving it is half of
    // each lookup. Each size still comes from SHGetFileInfoW, so the
    // images are the ones it gives (the platform may draw a size in its
    // own way, as Wine puts the shortcut arrow on large icons only).
    LPITEMIDLIST item = ILCreateFromPathW(path);
    if (item != nullptr) {
        LPCWSTR resolved = reinterpret_cast<LPCWSTR>(item);
        *largeIcon = ShellIcon(resolved, SHGFI_PIDL | SHGFI_LARGEICON);
        *smallIcon = ShellIcon(resolved, SHGFI_PIDL | SHGFI_SMALLICON);
        ILFree(item);
    } else {
        // A path the shell cannot turn into an item (a relative one, say)
        // is still asked as SHGetFileInfoW takes it.
        *largeIcon = ShellIcon(path, SHGFI_LARGEICON);
        *smallIcon = ShellIcon(path, SHGFI_SMALLICON);
    }
    return (*largeIcon || *smallIcon) ? S_OK : S_FALSE;
}

HRESULT WINAPI GetIconForFile(LPCSTR path, HICON* largeIcon, HICON* smallIcon) {
    if (largeIcon) *largeIcon = nullptr;
    if (smallIcon) *smallIcon = nullptr;
    if (path == nullptr || largeIcon == nullptr || smallIcon == nullptr) return E_INVALIDARG;
    // The ANSI path as the code page reads it; a name it cannot carry
    // finds no file, as on the platform.
    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) return S_FALSE;
    return GetIconForFileW(wide, largeIcon, smallIcon);
}
