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

namespace {

// Other programs are told by a thread of their own: a broadcast of
// WM_SETTINGCHANGE waits for every top-level window, up to seconds for each
// window of a program that is busy, and Wine refuses to post or notify that
// message. Changes that come while it is telling are told once, afterwards.
// (Setting the display mode again, which a Wine virtual desktop needs, stays
// on the shell's own thread: done from a second thread it can hold that
// thread's own display calls up for good under Wine. It is done once after a
// run of changes.)
CRITICAL_SECTION g_lock;
HANDLE g_wake = nullptr;  // auto-reset: something to tell
HANDLE g_idle = nullptr;  // manual-reset: nothing left to tell
HANDLE g_teller = nullptr;
bool g_tellArea = false;
const UINT kTellTimeoutMs = 2000;

DWORD WINAPI Teller(void*) {
    for (;;) {
        if (WaitForSingleObject(g_wake, INFINITE) != WAIT_OBJECT_0) return 0;
        for (;;) {
            EnterCriticalSection(&g_lock);
            bool area = g_tellArea;
            g_tellArea = false;
            if (!area) SetEvent(g_idle);
            LeaveCriticalSection(&g_lock);
            if (!area) break;
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0,
                                SMTO_ABORTIFHUNG | SMTO_NORMAL, kTellTimeoutMs, &answer);
        }
    }
}

void SetModeAgain() {
    // Setting the mode there is has Wine's desktop read the work area
    // again, and every program of the session with it.
    DEVMODEA now = {};
    now.dmSize = sizeof(now);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &now))
        ChangeDisplaySettingsExA(nullptr, &now, nullptr, 0, nullptr);
}

UINT_PTR g_modeTimer = 0;

void CALLBACK ModeTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (g_modeTimer != 0) KillTimer(nullptr, g_modeTimer);
    g_modeTimer = 0;
    SetModeAgain();
}

// Once the changes of this run of messages are made: a thread timer comes
// when the thread's queue has nothing else.
void SetModeSoon() {
    if (g_modeTimer == 0) g_modeTimer = SetTimer(nullptr, 0, 0, ModeTimer);
    if (g_modeTimer == 0) SetModeAgain();
}

BOOL CALLBACK StartTeller(INIT_ONCE*, void*, void**) {
    // Only the executable's copy has a thread: a library may be unloaded
    // under it. A library's copy tells as it sets.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&g_lock), &module) ||
        module != GetModuleHandleA(nullptr))
        return TRUE;
    InitializeCriticalSection(&g_lock);
    g_wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_idle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    if (g_wake != nullptr && g_idle != nullptr)
        g_teller = CreateThread(nullptr, 0, Teller, nullptr, 0, nullptr);
    return TRUE;
}

// Asks the teller to tell; false when there is no teller to ask.
bool Tell() {
    static INIT_ONCE once = INIT_ONCE_STATIC_INIT;
    InitOnceExecuteOnce(&once, StartTeller, nullptr, nullptr);
    if (g_teller == nullptr) return false;
    EnterCriticalSection(&g_lock);
    g_tellArea = true;
    ResetEvent(g_idle);
    LeaveCriticalSection(&g_lock);
    SetEvent(g_wake);
    return true;
}

}  // namespace

void ChangeWorkArea(const RECT& area) {
    RECT copy = area;
    // This process has it at once; others hear of it without the shell
    // waiting for them.
    const bool mode = MarkWorkAreaUnderWine(area);
    if (!Tell()) {
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &copy, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        if (mode) SetModeAgain();
        return;
    }
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &copy, 0);
    if (mode) SetModeSoon();
}

bool WaitForWorkAreaTold(DWORD milliseconds) {
    if (g_modeTimer != 0) ModeTimer(nullptr, 0, 0, 0);
    if (g_teller == nullptr) return true;
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) return WaitForSingleObject(g_idle, 0) == WAIT_OBJECT_0;
        // The teller's broadcast reaches this thread's windows too.
        DWORD woke = MsgWaitForMultipleObjects(1, &g_idle, FALSE, milliseconds - spent,
                                               QS_SENDMESSAGE);
        if (woke == WAIT_OBJECT_0) return true;
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

bool ShowWorkAreaUnderWine(const RECT& area) {
    if (MarkWorkAreaUnderWine(area)) SetModeAgain();
    return g_showing;
}

bool MarkWorkAreaUnderWine(const RECT& area) {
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
        return false;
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
    return InVirtualDesktop();
}
