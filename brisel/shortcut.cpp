/*
 * Recognises shortcut paths by their last extension and reads a shortcut by loading it into a COM
 * shell link, then copying fields into the caller's struct. ReadShortcutFile clears that struct
 * and calls Load on the thread as it stands; only CO_E_NOTINITIALIZED leads to a second Load,
 * under a ComScope. Load releases both interfaces before it returns, so it keeps no reference past
 * that scope.
 */
#include "brisel/shortcut.h"

#include <shlobj.h>
#include <string.h>
#include <wchar.h>

#include "core/result.h"
#include "core/scoped.h"

// The path must not be null. The comparison starts at the last dot, so a.b.LNK matches, while
// C:\x.lnk\y does not.
bool IsShortcutPath(LPCSTR path) {
    const char* dot = strrchr(path, '.');
    return dot != nullptr && strchr(dot, '\\') == nullptr && lstrcmpiA(dot, ".lnk") == 0;
}

bool IsShortcutPath(LPCWSTR path) {
    const WCHAR* dot = wcsrchr(path, L'.');
    return dot != nullptr && wcschr(dot, L'\\') == nullptr && lstrcmpiW(dot, L".lnk") == 0;
}

namespace {

// The stored HOTKEYF_ flags as RegisterHotKey's MOD_ flags.
void TakeHotkey(WORD hotkey, ShortcutFile* shortcut) {
    // The two flag sets number shift and alt differently (HOTKEYF_SHIFT is 1, MOD_SHIFT is 4), so
    // the bits are mapped one by one. For 0x064B the high byte 6 is control and alt, giving
    // modifiers 3 and key 0x4B, 'K'.
    BYTE flags = HIBYTE(hotkey);
    UINT modifiers = 0;
    if (flags & HOTKEYF_ALT) modifiers |= MOD_ALT;
    if (flags & HOTKEYF_CONTROL) modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_SHIFT) modifiers |= MOD_SHIFT;
    shortcut->hotkeyKey = LOBYTE(hotkey);
    shortcut->hotkeyModifiers = shortcut->hotkeyKey ? modifiers : 0;
}

HRESULT Load(LPCWSTR path, ShortcutFile* shortcut) {
    IShellLinkW* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return hr;
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        // Both interfaces belong to one object, so this must succeed before the link is asked for
        // anything.
        hr = file->Load(path, STGM_READ);
        WORD hotkey = 0;
        if (SUCCEEDED(hr)) hr = link->GetHotkey(&hotkey);
        if (SUCCEEDED(hr)) {
            TakeHotkey(hotkey, shortcut);
            // A target or icon that cannot be read stays empty: the icon is
            // then looked up for the shortcut alone.
            if (link->GetPath(shortcut->target, MAX_PATH, nullptr, 0) != S_OK)
                shortcut->target[0] = '\0';
            if (FAILED(link->GetIconLocation(shortcut->iconPath, MAX_PATH, &shortcut->iconIndex)))
                shortcut->iconPath[0] = '\0';
            shortcut->target[MAX_PATH - 1] = '\0';
            shortcut->iconPath[MAX_PATH - 1] = '\0';
            hr = S_OK;
        }
        file->Release();
    }
    link->Release();
    return hr;
}

}  // namespace

HRESULT ReadShortcutFile(LPCWSTR path, ShortcutFile* shortcut) {
    memset(shortcut, 0, sizeof(*shortcut));
    if (path == nullptr) return E_INVALIDARG;
    HRESULT hr = Load(path, shortcut);
    if (hr != CO_E_NOTINITIALIZED) {
        if (FAILED(hr)) memset(shortcut, 0, sizeof(*shortcut));
        return hr;
    }
    // Called from a thread that never started COM: start it for this call.
    ComScope com;
    hr = Load(path, shortcut);
    if (FAILED(hr)) memset(shortcut, 0, sizeof(*shortcut));
    return hr;
}
