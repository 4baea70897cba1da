// The tray service: its window, its timers and its list face.
#include "tray/system_tray.h"

#include <shellapi.h>

#include <new>

#include "core/appbar_wire.h"
#include "core/pointer_messages.h"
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
    : parent_(nullptr),
      window_(nullptr),
      instance_(nullptr),
      lock_(),
      head_{0, nullptr, nullptr},
      tail_(&head_),
      unlinks_(0) {}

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
    // The bars' auto-hide is set through the tray alone, by a send from this
    // thread; posted, it is another program's.
    RefusePostedMessage(BarStateMessage(), nullptr);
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
    *count = ShownCount();
    return S_OK;
}

HRESULT SystemTray::GetItem(LONG index, void** item) {
    if (item == nullptr) return E_INVALIDARG;
    TrayIcon* icon = ShownAt(index);
    if (icon == nullptr) return E_FAIL;
    *item = icon;
    return S_OK;
}

void SystemTray::PostCallback(const TrayIcon* icon, UINT message) {
    PostCallback(icon, message, GetMessagePos());
}

void SystemTray::PostCallback(const TrayIcon* icon, UINT message, DWORD at) {
    if (icon == nullptr || !IsWindow(icon->window)) return;
    // Version 4: where it happened, and the message with the icon's id.
    if (VersionOf(icon) >= kTrayNewestVersion)
        PostMessageA(icon->window, icon->callbackMessage, static_cast<WPARAM>(at),
                     MAKELPARAM(message, icon->id));
    else
        PostMessageA(icon->window, icon->callbackMessage, icon->id, static_cast<LPARAM>(message));
}

HRESULT SystemTray::Command(LONG index, UINT message) {
    TrayNode* node = nullptr;
    {
        LockHold hold(lock_.Get());
        node = order_.ShownAt(index);
    }
    if (node == nullptr) return S_OK;
    const TrayIcon* icon = node->item;
    if (!IsWindow(icon->window)) return S_OK;
    const UINT version = VersionOf(icon);
    // From the keys: programs of the first version know only the right
    // button for either; later ones hear the message itself.
    const bool fromKeys = message == NIN_KEYSELECT || message == WM_CONTEXTMENU;
    if (fromKeys && version < NOTIFYICON_VERSION) {
        PostCallback(icon, WM_RBUTTONDOWN);
        PostCallback(icon, WM_RBUTTONUP);
        return S_OK;
    }
    DWORD at = 0;
    if (version >= kTrayNewestVersion && !AnchorOf(node, message, &at)) return S_OK;
    PostCallback(icon, message, at);
    if (version >= NOTIFYICON_VERSION && !fromKeys) {
        if (message == WM_LBUTTONUP) PostCallback(icon, NIN_SELECT, at);
        if (message == WM_RBUTTONUP) PostCallback(icon, WM_CONTEXTMENU, at);
    }
    return S_OK;
}

LRESULT SystemTray::HandleCopyData(const COPYDATASTRUCT* record) {
    UINT code;
    TrayIconData data;
    const TrayDecode decoded = DecodeTrayMessage(record, &code, &data);
    return decoded == TrayDecode::kIcon ? HandleTrayMessage(code, &data) : 0;
}

LRESULT SystemTray::HandleRectQuery(const COPYDATASTRUCT* record) {
    TrayRectQuery query;
    if (!DecodeTrayRectQuery(record, &query)) return 0;
    RECT rect;
    TrayNode* node = FindIcon(&query.key);
    if (node == nullptr || !LocateIcon(node, &rect)) return 0;
    if (query.ask == kTrayRectTopLeft) return MAKELONG(rect.left, rect.top);
    return MAKELONG(rect.right - rect.left, rect.bottom - rect.top);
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
            if (tray == nullptr || record == nullptr) return 0;
            // By identifier. Icons come with 1 (the platform's form, or
            // Wine's NIM_MODIFY) and with every other NIM_ code as Wine's
            // form; Wine's NIM_ADD shares 0 with the appbar messages, which
            // are far shorter than its record.
            switch (record->dwData) {
                case kAppBarCopyDataId:
                    if (record->cbData < kWineRecordSize) return HandleAppBarCopyData(record);
                    return tray->HandleCopyData(record);
                case kTrayRectCopyDataId:
                    return tray->HandleRectQuery(record);
                default:
                    return tray->HandleCopyData(record);
            }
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
