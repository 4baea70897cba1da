// The tray's icon list: decoding a message into add, modify or delete, and
// the broadcasts that tell plugins about each change.
#include <new>

#include "notify/notification_manager.h"
#include "platform/brisel.h"
#include "tray/system_tray.h"

namespace {

// CheckedWCStoMBCS's limit, in a buffer with room to spare.
const int kTipLimit = 129;
const int kTipBuffer = 132;

void Broadcast(UINT event, LONG index, void* data) {
    if (NotificationManager* notifications = ShellNotifications())
        notifications->Notify(NOTIFY_CAT_TRAY, event, index, data);
}

LPSTR ConvertTip(const WCHAR* tip) {
    char buffer[kTipBuffer];
    CheckedWCStoMBCS(tip, buffer, kTipLimit);
    return AllocString(buffer);
}

void ReleaseRecord(TrayNode* node) {
    FreeString(node->item->tip);
    if (node->item->icon) DestroyIcon(node->item->icon);
    delete node->item;
    delete node;
}

}  // namespace

LRESULT SystemTray::HandleTrayMessage(UINT code, const TrayIconData* data) {
    TrayNode* node = FindIcon(data);
    switch (code) {
        case kTrayAdd:
            return node ? ModifyIcon(node, data) : AddIcon(data);
        case kTrayModify:
            return node ? ModifyIcon(node, data) : 0;
        case kTrayDelete:
            return node ? DeleteIcon(node) : 0;
        default:
            return 0;
    }
}

TrayNode* SystemTray::FindIcon(const TrayIconData* data) {
    if (data == nullptr) return nullptr;
    TrayNode* found = nullptr;
    EnterCriticalSection(&lock_);
    LONG position = 0;
    for (TrayNode* node = head_.next; node != nullptr; node = node->next, ++position) {
        node->index = position;
        if (node->item->id == data->id && node->item->window == data->window) {
            found = node;
            break;
        }
    }
    LeaveCriticalSection(&lock_);
    return found;
}

HRESULT SystemTray::AddIcon(const TrayIconData* data) {
    if (data == nullptr) return E_INVALIDARG;
    TrayNode* node = new (std::nothrow) TrayNode{0, nullptr, nullptr};
    TrayIcon* icon = new (std::nothrow) TrayIcon{nullptr, nullptr, nullptr, 0, 0};
    if (node == nullptr || icon == nullptr) {
        delete node;
        delete icon;
        return E_OUTOFMEMORY;
    }
    node->item = icon;
    icon->id = data->id;
    icon->window = data->window;
    if (data->flags & kTrayHasMessage) icon->callbackMessage = data->callbackMessage;
    if (data->flags & kTrayHasTip) icon->tip = ConvertTip(data->tip);
    if (data->flags & kTrayHasIcon) icon->icon = data->icon ? CopyIcon(data->icon) : nullptr;

    EnterCriticalSection(&lock_);
    TrayNode* last = &head_;
    while (last->next != nullptr) last = last->next;
    last->next = node;
    LeaveCriticalSection(&lock_);

    Broadcast(NOTIFY_EVT_ADDED, 0, node);
    return 1;
}

HRESULT SystemTray::ModifyIcon(TrayNode* node, const TrayIconData* data) {
    if (node == nullptr || data == nullptr) return E_INVALIDARG;
    EnterCriticalSection(&lock_);
    TrayIcon* icon = node->item;
    if ((data->flags & kTrayHasMessage) && data->callbackMessage != 0)
        icon->callbackMessage = data->callbackMessage;
    if ((data->flags & kTrayHasIcon) && data->icon != nullptr) {
        if (icon->icon) DestroyIcon(icon->icon);
        icon->icon = CopyIcon(data->icon);
    }
    if (data->flags & kTrayHasTip) {
        FreeString(icon->tip);
        icon->tip = ConvertTip(data->tip);
    }
    LONG index = node->index;
    LeaveCriticalSection(&lock_);

    Broadcast(NOTIFY_EVT_CHANGED, index, icon);
    return 1;
}

HRESULT SystemTray::DeleteIcon(TrayNode* node) {
    if (node == nullptr) return 0;
    EnterCriticalSection(&lock_);
    TrayNode* previous = &head_;
    while (previous->next != nullptr && previous->next != node) previous = previous->next;
    if (previous->next == node) {
        Broadcast(NOTIFY_EVT_REMOVED, 0, &node->item);
        // A receiver may have let another tray message in (a send of its own
        // lets sent messages through): find the node again before unlinking.
        previous = &head_;
        while (previous->next != nullptr && previous->next != node) previous = previous->next;
        if (previous->next == node) {
            previous->next = node->next;
            ReleaseRecord(node);
        }
    }
    LeaveCriticalSection(&lock_);
    return 1;
}

void SystemTray::PurgeIcons() {
    EnterCriticalSection(&lock_);
    // Each deletion broadcasts, and a receiver may change the list meanwhile,
    // so the walk starts over after each one instead of keeping a successor.
    for (;;) {
        TrayNode* gone = head_.next;
        while (gone != nullptr && IsWindow(gone->item->window)) gone = gone->next;
        if (gone == nullptr) break;
        DeleteIcon(gone);
    }
    LeaveCriticalSection(&lock_);
}

void SystemTray::ReleaseIcons() {
    TrayNode* node = head_.next;
    head_.next = nullptr;
    while (node != nullptr) {
        TrayNode* next = node->next;
        ReleaseRecord(node);
        node = next;
    }
}
