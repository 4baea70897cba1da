// Bars that hide: an auto-hiding bar slides out past its edge but for a
// strip of a few pixels, comes back while the pointer is on it, while a menu
// of its own or of one of its plugins is open, and when a hotkey of one of
// its plugins (the start menu's) arrives; it gives its strip of the work area
// back. The choice lives in the bar's own subkey of its key, which the
// shell's rewrite of the key's values leaves alone.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "core/appbar_wire.h"
#include "core/config_map.h"
#include "core/scoped.h"
#include "varnet/bar.h"

namespace {

const char kBarClassName[] = "VarnetBar";
const LONG kStrip = 2;      // what stays on the screen, at 96 dots per inch
const UINT kSlideMs = 15;   // one step of the slide
const UINT kWatchMs = 150;  // the pointer watch while nothing moves
const LONG kSlideSteps = 6;

// The menu watch: menus and hotkeys of this thread's windows, told to the
// bar they belong to. Hooked while any bar hides.
HHOOK callHook = nullptr;
HHOOK messageHook = nullptr;
int hidingBars = 0;

HWND BarOf(HWND window) {
    HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
    char name[32] = {};
    if (root == nullptr || GetClassNameA(root, name, sizeof(name)) == 0 ||
        strcmp(name, kBarClassName) != 0)
        return nullptr;
    return root;
}

LRESULT CALLBACK WatchCalls(int code, WPARAM wParam, LPARAM lParam) {
    // A menu loop of this thread tells it from this thread (wParam non-zero);
    // another program's send of the same number is no menu.
    if (code == HC_ACTION && lParam != 0 && wParam != 0) {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (call->message == WM_ENTERMENULOOP || call->message == WM_EXITMENULOOP) {
            if (Bar* bar = Bar::OfWindow(BarOf(call->hwnd)))
                bar->MenuLoop(call->message == WM_ENTERMENULOOP);
        }
    }
    return CallNextHookEx(callHook, code, wParam, lParam);
}

LRESULT CALLBACK WatchMessages(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && lParam != 0) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_HOTKEY) {
            if (Bar* bar = Bar::OfWindow(BarOf(message->hwnd))) bar->HotkeyComing();
        }
    }
    return CallNextHookEx(messageHook, code, wParam, lParam);
}

void WatchMenus(bool watch) {
    if (watch) {
        if (hidingBars++ > 0) return;
        callHook = SetWindowsHookExA(WH_CALLWNDPROC, WatchCalls, nullptr, GetCurrentThreadId());
        messageHook =
            SetWindowsHookExA(WH_GETMESSAGE, WatchMessages, nullptr, GetCurrentThreadId());
        return;
    }
    if (hidingBars == 0 || --hidingBars > 0) return;
    if (callHook != nullptr) UnhookWindowsHookEx(callHook);
    if (messageHook != nullptr) UnhookWindowsHookEx(messageHook);
    callHook = messageHook = nullptr;
}

}  // namespace

bool Bar::ClaimAutoHideEdge(bool claim) {
    HWND tray = ShellTrayWindow();
    if (edgeClaimed_ && tray != nullptr) {
        APPBARDATA data = {};
        data.cbSize = sizeof(data);
        data.hWnd = window_;
        data.uEdge = claimedEdge_;
        data.rc = MonitorRect(claimedMonitor_);
        data.lParam = FALSE;
        SendAppBarMessage(tray, ABM_SETAUTOHIDEBAREX, &data);
    }
    edgeClaimed_ = false;
    if (!claim || tray == nullptr) return true;
    HMONITOR monitor = DockMonitor(&dock_);
    APPBARDATA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uEdge = dock_.edge;
    data.rc = MonitorRect(monitor);
    data.lParam = TRUE;
    if (SendAppBarMessage(tray, ABM_SETAUTOHIDEBAREX, &data) != TRUE) return false;
    edgeClaimed_ = true;
    claimedEdge_ = dock_.edge;
    claimedMonitor_ = monitor;
    return true;
}

bool Bar::SetAutoHide(bool on, bool save) {
    if (window_ == nullptr) return false;
    if (on == autoHide_) return true;
    if (on) {
        // Out of the stack first: leaving the registry of edges gives up an
        // auto-hide edge too. One auto-hiding bar per edge: another
        // program's, or another bar's, keeps it.
        bool docked = dock_.docked;
        Undock(&dock_);
        if (!ClaimAutoHideEdge(true)) {
            if (docked) Dock(&dock_);
            return false;
        }
        autoHide_ = true;
        hiddenBy_ = 0;
        menus_ = 0;
        WatchMenus(true);
        PlaceAutoHidden();
        SetTimer(window_, BAR_AUTOHIDE_TIMER, kWatchMs, nullptr);
    } else {
        ClaimAutoHideEdge(false);
        autoHide_ = false;
        hiddenBy_ = 0;
        WatchMenus(false);
        KillTimer(window_, BAR_AUTOHIDE_TIMER);
        if (shown_ && !dead_) {
            Dock(&dock_);
        }
    }
    if (save) SaveSettings();
    return true;
}

void Bar::PlaceAutoHidden() {
    if (window_ == nullptr) return;
    RECT rect = LoneDockRect(&dock_);
    LONG shift = dock_.edge == ABE_TOP ? -hiddenBy_ : hiddenBy_;
    OffsetRect(&rect, 0, shift);
    RECT now = {};
    if (GetWindowRect(window_, &now) && EqualRect(&now, &rect)) return;
    // Within the shell the tray keeps the bar's place in the z-order.
    bool onItsOwn = ShellTrayWindow() == nullptr;
    SetWindowPos(window_, onItsOwn ? HWND_TOPMOST : nullptr, rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER | (onItsOwn ? 0 : SWP_NOZORDER));
}

void Bar::RevealNow() {
    if (!autoHide_ || window_ == nullptr) return;
    hiddenBy_ = 0;
    PlaceAutoHidden();
    SetTimer(window_, BAR_AUTOHIDE_TIMER, kWatchMs, nullptr);
}

void Bar::FollowAutoHide() {
    if (!autoHide_ || window_ == nullptr || dead_) {
        if (window_ != nullptr) KillTimer(window_, BAR_AUTOHIDE_TIMER);
        return;
    }
    LONG height = dock_.height;
    LONG strip = Scale(kStrip);
    if (strip < 1) strip = 1;
    LONG hidden = height > strip ? height - strip : 0;
    POINT at = {};
    RECT rect = {};
    bool over = GetCursorPos(&at) && GetWindowRect(window_, &rect) && PtInRect(&rect, at);
    HWND capture = GetCapture();
    bool held = menus_ > 0 || pressed_ || (capture != nullptr && BarOf(capture) == window_);
    LONG target = over || held ? 0 : hidden;
    if (hiddenBy_ == target) {
        SetTimer(window_, BAR_AUTOHIDE_TIMER, kWatchMs, nullptr);
        return;
    }
    LONG step = height / kSlideSteps;
    if (step < 1) step = 1;
    // Back at once for the pointer; out of sight by a slide.
    if (target < hiddenBy_)
        hiddenBy_ = target;
    else
        hiddenBy_ = hiddenBy_ + step < target ? hiddenBy_ + step : target;
    PlaceAutoHidden();
    SetTimer(window_, BAR_AUTOHIDE_TIMER, hiddenBy_ == target ? kWatchMs : kSlideMs, nullptr);
}

void Bar::LoadSettings(const char* keyName) {
    keyName_[0] = '\0';
    if (keyName == nullptr) return;
    lstrcpynA(keyName_, keyName, sizeof(keyName_));
    char path[sizeof(keyName_) + 64];
    wsprintfA(path, "%s\\%s\\%s", kHostsPath, keyName_, kBarOwnKey);
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) return;
    DWORD type = 0, value = 0, size = sizeof(value);
    if (RegQueryValueExA(key, kBarRowsValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(value) && value >= 1 && value <= 16)
        rows_ = static_cast<LONG>(value);
    type = 0;
    value = 0;
    size = sizeof(value);
    if (RegQueryValueExA(key, kBarAutoHideValue, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(value) && value == 1)
        SetAutoHide(true, false);
}

// Written when the choice is made: the shell rewrites only the values of the
// bar's key when it saves, and keeps its subkeys. A bar of one row that does
// not hide leaves no subkey.
void Bar::SaveSettings() {
    if (keyName_[0] == '\0') return;
    char path[sizeof(keyName_) + 64];
    wsprintfA(path, "%s\\%s", kHostsPath, keyName_);
    ScopedKey bar;
    if (bar.Open(HKEY_CURRENT_USER, path, KEY_WRITE | KEY_READ) != ERROR_SUCCESS) return;
    if (!autoHide_ && rows_ <= 1) {
        RegDeleteKeyA(bar, kBarOwnKey);
        return;
    }
    ScopedKey own;
    if (own.Create(bar, kBarOwnKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return;
    DWORD value = 1;
    if (autoHide_)
        RegSetValueExA(own, kBarAutoHideValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value));
    else
        RegDeleteValueA(own, kBarAutoHideValue);
    value = static_cast<DWORD>(rows_);
    if (rows_ > 1)
        RegSetValueExA(own, kBarRowsValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof(value));
    else
        RegDeleteValueA(own, kBarRowsValue);
}

LRESULT Bar::OnAppBarNotification(WPARAM code, LPARAM lParam) {
    switch (code) {
        case ABN_POSCHANGED:
            // Another appbar moved: this bar's place may have moved with it.
            if (dock_.docked && !dead_) PlaceBar(&dock_);
            return 0;
        case ABN_FULLSCREENAPP:
            dock_.fullScreen = lParam != 0;
            return 0;
        default:
            return 0;
    }
}
