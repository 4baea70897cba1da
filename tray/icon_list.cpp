// The tray's icon list: decoding a message into add, modify or delete, and
// the broadcasts that tell plugins about each change.
#include <new>

#include "core/node_list.h"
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

// What the tray keeps of an icon: the record plugins read, five fields as
// they expect, and behind it what only the tray needs.
struct TrayEntry {
    TrayIcon icon;  // first: a TrayIcon* of the list is the entry's address
    UINT version;   // asked for with NIM_SETVERSION; 0 until then
};

TrayEntry* EntryOf(TrayIcon* icon) {
    return reinterpret_cast<TrayEntry*>(icon);
}

// The record and the node, without a broadcast.
void ReleaseRecord(TrayNode* node) {
    FreeString(node->item->tip);
    if (node->item->icon) DestroyIcon(node->item->icon);
    delete EntryOf(node->item);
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
        case kTraySetFocus:
            // The platform moves the keyboard focus to the icon; the bars
            // draw the icons, so there is nothing to move here but the
            // program hears that its icon is there.
            return node ? 1 : 0;
        case kTraySetVersion:
            return node ? SetIconVersion(node, data->version) : 0;
        default:
            return 0;
    }
}

TrayNode* SystemTray::FindIcon(const TrayIconData* data) {
    if (data == nullptr) return nullptr;
    LockHold hold(lock_.Get());
    LONG position = 0;
    for (TrayNode* node = head_.next; node != nullptr; node = node->next, ++position) {
        node->index = position;
        if (node->item->id == data->id && node->item->window == data->window) return node;
    }
    return nullptr;
}

HRESULT SystemTray::AddIcon(const TrayIconData* data) {
    if (data == nullptr) return E_INVALIDARG;
    TrayNode* node = new (std::nothrow) TrayNode{0, nullptr, nullptr};
    TrayEntry* entry = new (std::nothrow) TrayEntry{{nullptr, nullptr, nullptr, 0, 0}, 0};
    if (node == nullptr || entry == nullptr) {
        delete node;
        delete entry;
        return E_OUTOFMEMORY;
    }
    TrayIcon* icon = &entry->icon;
    node->item = icon;
    icon->id = data->id;
    icon->window = data->window;
    if (data->flags & kTrayHasMessage) icon->callbackMessage = data->callbackMessage;
    if (data->flags & kTrayHasTip) icon->tip = ConvertTip(data->tip);
    if (data->flags & kTrayHasIcon) icon->icon = data->icon ? CopyIcon(data->icon) : nullptr;
    {
        LockHold hold(lock_.Get());
        ListLast(head_)->next = node;
    }
    Broadcast(NOTIFY_EVT_ADDED, 0, node);
    return 1;
}

HRESULT SystemTray::ModifyIcon(TrayNode* node, const TrayIconData* data) {
    if (node == nullptr || data == nullptr) return E_INVALIDARG;
    TrayIcon* icon = node->item;
    LONG index = 0;
    {
        LockHold hold(lock_.Get());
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
        index = node->index;
    }
    Broadcast(NOTIFY_EVT_CHANGED, index, icon);
    return 1;
}

HRESULT SystemTray::DeleteIcon(TrayNode* node) {
    if (node == nullptr) return 0;
    LockHold hold(lock_.Get());
    // A node no longer in the list has been deleted already.
    if (!ListContains(head_, static_cast<const TrayNode*>(node))) return 1;
    Broadcast(NOTIFY_EVT_REMOVED, 0, &node->item);
    if (ListUnlink(head_, node)) ReleaseRecord(node);
    return 1;
}

HRESULT SystemTray::SetIconVersion(TrayNode* node, UINT version) {
    if (node == nullptr) return 0;
    if (version > kTrayNewestVersion) return 0;
    LockHold hold(lock_.Get());
    EntryOf(node->item)->version = version;
    return 1;
}

UINT SystemTray::VersionOf(const TrayIcon* icon) {
    return icon ? reinterpret_cast<const TrayEntry*>(icon)->version : 0;
}

void SystemTray::PurgeIcons() {
    LockHold hold(lock_.Get());
    ListRemoveWhere(
        head_, [](TrayNode* node) { return !IsWindow(node->item->window); },
        [this](TrayNode* node) { DeleteIcon(node); });
}

void SystemTray::ReleaseIcons() {
    ListReleaseAll(head_, ReleaseRecord);
}
