// Icons and shortcut hotkeys of files.
#include "platform/brisel.h"

#include <shellapi.h>
#include <shlobj.h>
#include <string.h>

#include "core/result.h"
#include "core/scoped.h"

static bool HasLinkExtension(LPCSTR path) {
    const char* dot = strrchr(path, '.');
    return dot != nullptr && strchr(dot, '\\') == nullptr && lstrcmpiA(dot, ".lnk") == 0;
}

// The shortcut's hotkey through the platform's shell-link object; COM must
// be running on this thread.
static HRESULT ReadLinkHotkey(LPCWSTR path, UINT* modifiers, UINT* key) {
    IShellLinkA* link = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return hr;
    IPersistFile* file = nullptr;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Load(path, STGM_READ);
        WORD hotkey = 0;
        if (SUCCEEDED(hr)) hr = link->GetHotkey(&hotkey);
        if (SUCCEEDED(hr)) {
            BYTE flags = HIBYTE(hotkey);
            UINT mods = 0;
            if (flags & HOTKEYF_ALT) mods |= MOD_ALT;
            if (flags & HOTKEYF_CONTROL) mods |= MOD_CONTROL;
            if (flags & HOTKEYF_SHIFT) mods |= MOD_SHIFT;
            *key = LOBYTE(hotkey);
            *modifiers = *key ? mods : 0;
            hr = S_OK;
        }
        file->Release();
    }
    link->Release();
    return hr;
}

HRESULT WINAPI GetHotKeyForFile(LPCSTR path, UINT* modifiers, UINT* key) {
    if (modifiers) *modifiers = 0;
    if (key) *key = 0;
    if (path == nullptr || modifiers == nullptr || key == nullptr) return E_INVALIDARG;
    // Only shortcut files carry a hotkey.
    if (!HasLinkExtension(path)) return S_FALSE;

    WCHAR wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH) == 0) return ToResult(GetLastError());
    HRESULT hr = ReadLinkHotkey(wide, modifiers, key);
    if (hr != CO_E_NOTINITIALIZED) return hr;
    // Called from a thread that never started COM: start it for this call.
    ComScope com;
    return ReadLinkHotkey(wide, modifiers, key);
}

HRESULT WINAPI GetIconForFile(LPCSTR path, HICON* largeIcon, HICON* smallIcon) {
    if (largeIcon) *largeIcon = nullptr;
    if (smallIcon) *smallIcon = nullptr;
    if (path == nullptr || largeIcon == nullptr || smallIcon == nullptr) return E_INVALIDARG;
    SHFILEINFOA info;
    memset(&info, 0, sizeof(info));
    if (SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_LARGEICON)) *largeIcon = info.hIcon;
    memset(&info, 0, sizeof(info));
    if (SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON)) *smallIcon = info.hIcon;
    return (*largeIcon || *smallIcon) ? S_OK : S_FALSE;
}
