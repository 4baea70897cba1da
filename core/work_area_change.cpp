#include "core/work_area_change.h"

#include <string.h>

#include "core/config_map.h"
#include "core/own_window.h"
#include "core/scoped.h"

namespace {

bool ReadDword(HKEY key, const char* name, LONG* value) {
    DWORD type = 0, data = 0, size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    *value = static_cast<LONG>(data);
    return true;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The tray's stand-in window when this process has one.
HWND OwnTrayWindow() { return OwnTopLevelWindow("Shell_TrayWnd"); }

// Whether this thread's desktop is a Wine virtual desktop: one opened by
// name ("explorer /desktop=NAME,WxH", or the prefix's default desktop set
// to a name), not the X screen itself, which Wine calls "Default" unless a
// size is configured for it.
bool InVirtualDesktop() {
    char name[64] = "";
    DWORD needed = 0;
    if (!GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, name,
                                   sizeof(name) - 1, &needed))
        return false;
    name[sizeof(name) - 1] = '\0';
    if (lstrcmpiA(name, "Default") != 0) return true;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    bool sized = RegQueryValueExA(key, "Default", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return sized;
}

// The strip last shown, so that an unchanged one asks nothing more.
RECT g_shown = {};
bool g_showing = false;

}  // namespace

RECT ConfiguredWorkArea(const RECT& screen) {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kDesktopPath) != ERROR_SUCCESS) return screen;
    LONG apply = 0;
    RECT configured = {};
    bool applied = ReadDword(key, kSetDesktopAreaValue, &apply) && apply == 1;
    // Missing values read as 0, as the desktop reads them.
    ReadDword(key, kAreaLeftValue, &configured.left);
    ReadDword(key, kAreaTopValue, &configured.top);
    ReadDword(key, kAreaRightValue, &configured.right);
    ReadDword(key, kAreaBottomValue, &configured.bottom);
    RECT base;
    if (applied && IntersectRect(&base, &configured, &screen)) return base;
    return screen;
}

void ChangeWorkArea(const RECT& area) {
    RECT copy = area;
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &copy, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    ShowWorkAreaUnderWine(area);
}

bool ShowWorkAreaUnderWine(const RECT& area) {
    if (!UnderWine()) return false;
    HWND tray = OwnTrayWindow();
    if (tray == nullptr) return false;
    const LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const LONG top = area.top > 0 && area.top < height ? area.top : 0;
    const LONG bottom = area.bottom > 0 && area.bottom < height ? height - area.bottom : 0;
    RECT strip = {};
    if (top > 0 && top >= bottom)
        strip = RECT{0, 0, width, top};
    else if (bottom > 0)
        strip = RECT{0, area.bottom, width, height};
    const bool show = !IsRectEmpty(&strip);
    if (show == g_showing && (!show || EqualRect(&strip, &g_shown)) &&
        (IsWindowVisible(tray) != FALSE) == show)
        return show;
    if (show) {
        // Nothing of it shows and nothing reaches it: it only marks the strip.
        HRGN none = CreateRectRgn(0, 0, 0, 0);
        if (none != nullptr && !SetWindowRgn(tray, none, FALSE)) DeleteObject(none);
        LONG extended = GetWindowLongA(tray, GWL_EXSTYLE);
        SetWindowLongA(tray, GWL_EXSTYLE, extended | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
        SetWindowPos(tray, HWND_BOTTOM, strip.left, strip.top, strip.right - strip.left,
                     strip.bottom - strip.top, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    } else {
        SetWindowPos(tray, nullptr, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    }
    g_shown = strip;
    g_showing = show;
    if (InVirtualDesktop()) {
        // Setting the mode there is has Wine's desktop read the work area
        // again, and every program of the session with it.
        DEVMODEA mode = {};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
            ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
    }
    return show;
}
