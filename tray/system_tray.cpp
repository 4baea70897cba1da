// The tray service: its window, its timers and its list face.
#include "tray/system_tray.h"

#include <shellapi.h>

#include <new>

#include "core/service_slots.h"
#include "core/standin_window.h"
#include "core/trace.h"
#include "platform/brisel.h"
#include "tray/appbar.h"

namespace {

const char kTrayClass[] = "Shell_TrayWnd";
const UINT_PTR kLegacyTrayTimer = 0;
const UINT_PTR kPurgeTimer = 1;
const UINT kPurgeInterval = 1000;

}  // namespace

SystemTray::SystemTray()
    : parent_(nullptr), window_(nullptr), instance_(nullptr), lock_(), head_{0, nullptr, nullptr} {}

HRESULT SystemTray::Start(HINSTANCE instance, HWND parent) {
    // The lock first, so that Stop can always delete it.
    lock_.Initialize();
    if (instance == nullptr || parent == nullptr) return E_INVALIDARG;
    parent_ = parent;
    instance_ = instance;
    if (FindWindowA(kTrayClass, nullptr) != nullptr) return E_ACCESSDENIED;

    // No instance in the class: it serves the executable's windows.
    WNDCLASSA cls = {};
    cls.lpfnWndProc = TrayWndProc;
    cls.lpszClassName = kTrayClass;
    HRESULT made = CreateStandInWindow(cls, "", parent_, instance_, &window_);
    if (made < 0) return made;
    // Without the timer icons of ended programs stay; the tray works on.
    if (SetTimer(window_, kPurgeTimer, kPurgeInterval, nullptr) == 0)
        Trace("tray: no purge timer (error %lu)", GetLastError());
    StartAppBars(window_);
    // Programs that were running before this tray came up (a shell started
    // again, or by hand) add their icons again when they hear this.
    PostMessageA(HWND_BROADCAST, TaskbarCreatedMessage(), 0, 0);
    return S_OK;
}

HRESULT SystemTray::Stop() {
    if (window_ != nullptr) {
        KillTimer(window_, kPurgeTimer);
        KillTimer(window_, kLegacyTrayTimer);
        StopAppBars(window_);
        DestroyWindow(window_);
        window_ = nullptr;
        UnregisterClassA(kTrayClass, instance_);
    }
    lock_.Delete();
    ReleaseIcons();
    delete this;
    return S_OK;
}

HRESULT SystemTray::GetCount(LONG* count) {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    *count = LockedCount(lock_, head_);
    return S_OK;
}

HRESULT SystemTray::GetItem(LONG index, void** item) {
    if (item == nullptr) return E_INVALIDARG;
    return LockedItemAt(lock_, head_, index, item);
}

HRESULT SystemTray::Command(LONG index, UINT message) {
    void* item = nullptr;
    if (GetItem(index, &item) < 0) return S_OK;
    const TrayIcon* icon = static_cast<const TrayIcon*>(item);
    if (!IsWindow(icon->window)) return S_OK;
    const UINT version = VersionOf(icon);
    // Version 4: where the cursor was when the click that led here was read,
    // and the message with the icon's id.
    const WPARAM anchor = static_cast<WPARAM>(GetMessagePos());
    auto post = [&](UINT what) {
        if (version >= kTrayNewestVersion)
            PostMessageA(icon->window, icon->callbackMessage, anchor, MAKELPARAM(what, icon->id));
        else
            PostMessageA(icon->window, icon->callbackMessage, icon->id, static_cast<LPARAM>(what));
    };
    post(message);
    if (version >= NOTIFYICON_VERSION) {
        if (message == WM_LBUTTONUP) post(NIN_SELECT);
        if (message == WM_RBUTTONUP) post(WM_CONTEXTMENU);
    }
    return S_OK;
}

UINT SystemTray::TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageA("TaskbarCreated");
    return message;
}

// Only the purge timer is the tray's own. The platform's old tray program
// (the window class "SystemTray_Main", the program "systray.exe") is never
// handed anything: the tray starts no timer 0, and a WM_TIMER that any
// program can post must not close another program's window or start one.
LRESULT SystemTray::OnTimer(UINT_PTR id) {
    if (id == kPurgeTimer) PurgeIcons();
    if (id == kAppBarTimer) AppBarTick();
    return 0;
}

LRESULT CALLBACK SystemTray::TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SystemTray* tray = ShellTray();
    switch (message) {
        case WM_COPYDATA: {
            const COPYDATASTRUCT* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (tray != nullptr && record != nullptr && record->dwData == kAppBarCopyDataId)
                return HandleAppBarCopyData(record);
            if (tray == nullptr || record == nullptr || record->dwData != kTrayCopyDataId) return 0;
            UINT code;
            TrayIconData data;
            if (DecodeTrayMessage(record, &code, &data) != TrayDecode::kIcon) return 0;
            return tray->HandleTrayMessage(code, &data);
        }
        case WM_TIMER:
            return tray != nullptr && tray->window_ == window ? tray->OnTimer(wParam) : 0;
        case WM_DISPLAYCHANGE:
            AppBarDisplayChanged();
            return DefWindowProcA(window, message, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

ShellService* NewSystemTray() {
    return new (std::nothrow) SystemTray;
}

SystemTray* ShellTray() {
    return static_cast<SystemTray*>(GetServiceSlot(SLOT_TRAY));
}
