// The tray's icon list: decoding a message into add, modify or delete, and
// the broadcasts that tell plugins about each change.
#include <windows.h>
#include <shellapi.h>
#include <stddef.h>
#include <string.h>

#include <new>

#include "core/node_list.h"
#include "notify/notification_manager.h"
#include "platform/brisel.h"
#include "tray/system_tray.h"

namespace {

// CheckedWCStoMBCS's limit, in a buffer with room to spare.
const int kTipLimit = 129;
const int kTipBuffer = 132;

// A balloon stays for the time its program asks within these.
const UINT kBalloonShortest = 10000;
const UINT kBalloonLongest = 30000;

HRESULT Broadcast(UINT category, UINT event, LONG index, void* data) {
    if (NotificationManager* notifications = ShellNotifications())
        return notifications->Notify(category, event, index, data);
    return S_FALSE;
}

void Broadcast(UINT event, LONG index, void* data) {
    Broadcast(NOTIFY_CAT_TRAY, event, index, data);
}

LPSTR ConvertTip(const WCHAR* tip) {
    char buffer[kTipBuffer];
    CheckedWCStoMBCS(tip, buffer, kTipLimit);
    return AllocString(buffer);
}

// The tip in both forms: the ANSI one as plugins have always read it, the
// wide one as the program gave it; both or neither.
void SetTip(TrayIcon* icon, WCHAR** wideTip, const WCHAR* tip) {
    FreeString(icon->tip);
    FreeWideString(*wideTip);
    icon->tip = ConvertTip(tip);
    *wideTip = AllocWideString(tip);
    if (icon->tip == nullptr || *wideTip == nullptr) {
        FreeString(icon->tip);
        FreeWideString(*wideTip);
        icon->tip = nullptr;
        *wideTip = nullptr;
    }
}

// What the tray keeps of an icon: the record plugins read, five fields as
// they expect, and behind it what only the tray needs.
struct TrayEntry {
    TrayIcon icon;  // first: a TrayIcon* of the list is the entry's address
    WCHAR* wideTip;  // right behind it, as in the record's wide form
    UINT version;   // asked for with NIM_SETVERSION; 0 until then
    UINT state;     // kTrayHidden, kTraySharedIcon
    bool hasGuid;
    GUID guid;
    // The program's own handle of the image it gave (its key for icons
    // that share an image), or null for an image sent as bits.
    HICON source;
    // The bits the image was made of (size, depth, mask, colour), kept for
    // images up to kKeptBits bytes: the same bits again need no new icon.
    BYTE* bits;
    DWORD bitsSize;
};

static_assert(offsetof(TrayEntry, wideTip) == offsetof(TrayIconW, tip), "an entry is a TrayIconW");

const DWORD kKeptBits = 64 * 1024;

// The bits of an image as an entry keeps them.
DWORD KeptSize(const TrayImageBits& image) {
    return 3 * sizeof(UINT) + image.maskBytes + image.colourBytes;
}
bool SameBits(const TrayEntry* entry, const TrayImageBits& image) {
    if (entry->bits == nullptr || entry->bitsSize != KeptSize(image)) return false;
    const UINT head[3] = {image.width, image.height, image.bits};
    const BYTE* at = entry->bits;
    if (memcmp(at, head, sizeof(head)) != 0) return false;
    at += sizeof(head);
    if (memcmp(at, image.mask, image.maskBytes) != 0) return false;
    return memcmp(at + image.maskBytes, image.colour, image.colourBytes) == 0;
}
void KeepBits(TrayEntry* entry, const TrayImageBits* image) {
    delete[] entry->bits;
    entry->bits = nullptr;
    entry->bitsSize = 0;
    if (image == nullptr || KeptSize(*image) > kKeptBits) return;
    BYTE* bits = new (std::nothrow) BYTE[KeptSize(*image)];
    if (bits == nullptr) return;
    const UINT head[3] = {image->width, image->height, image->bits};
    memcpy(bits, head, sizeof(head));
    memcpy(bits + sizeof(head), image->mask, image->maskBytes);
    memcpy(bits + sizeof(head) + image->maskBytes, image->colour, image->colourBytes);
    entry->bits = bits;
    entry->bitsSize = KeptSize(*image);
}

bool HasImage(const TrayIconData* data) {
    return (data->flags & kTrayHasIcon) && (data->icon != nullptr || data->image.width != 0);
}

TrayEntry* EntryOf(TrayIcon* icon) {
    return reinterpret_cast<TrayEntry*>(icon);
}
const TrayEntry* EntryOf(const TrayIcon* icon) {
    return reinterpret_cast<const TrayEntry*>(icon);
}

bool Hidden(const TrayNode* node) {
    return (EntryOf(node->item)->state & kTrayHidden) != 0;
}

bool SameKey(const TrayEntry* entry, const TrayIconData* data) {
    if (data->flags & kTrayHasGuid)
        return entry->hasGuid && memcmp(&entry->guid, &data->guid, sizeof(GUID)) == 0;
    return !entry->hasGuid && entry->icon.id == data->id && entry->icon.window == data->window;
}

}  // namespace

LRESULT SystemTray::HandleTrayMessage(UINT code, const TrayIconData* data) {
    TrayNode* node = FindIcon(data);
    switch (code) {
        case kTrayAdd:
            // An add for a key that is there already changes it.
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
    // Positions count the icons plugins see; a hidden icon gets the
    // position it will have when shown.
    LONG position = 0;
    for (TrayNode* node = head_.next; node != nullptr; node = node->next) {
        node->index = position;
        if (SameKey(EntryOf(node->item), data)) return node;
        if (!Hidden(node)) ++position;
    }
    return nullptr;
}

void SystemTray::TakeImage(TrayIcon* icon, const TrayIconData* data) {
    TrayEntry* entry = EntryOf(icon);
    HICON image = nullptr;
    if (data->image.width != 0) {
        // Wine's form sends the image with every message that names it.
        if (icon->icon != nullptr && SameBits(entry, data->image)) return;
        image = MakeTrayImage(data->image);
        if (image == nullptr) return;
        KeepBits(entry, &data->image);
        entry->source = nullptr;
    } else {
        if ((entry->state & kTraySharedIcon) != 0) {
            // The program gives the handle of an image one of its other
            // icons already shows: that image, not a copy.
            for (TrayNode* node = head_.next; node != nullptr && image == nullptr;
                 node = node->next) {
                const TrayEntry* other = EntryOf(node->item);
                if (other != entry && other->source == data->icon &&
                    (other->state & kTraySharedIcon) == 0 && other->icon.icon != nullptr &&
                    SameProcess(other->icon.window, icon->window))
                    image = other->icon.icon;
            }
        }
        if (image == nullptr) image = CopyIcon(data->icon);
        KeepBits(entry, nullptr);
        entry->source = data->icon;
    }
    HICON old = icon->icon;
    icon->icon = image;
    DropImage(old);
}

void SystemTray::DropImage(HICON image) {
    if (image == nullptr) return;
    // An image shared by other icons goes with the last of them.
    for (TrayNode* node = head_.next; node != nullptr; node = node->next) {
        if (node->item->icon == image) return;
    }
    DestroyIcon(image);
}

bool SystemTray::SameProcess(HWND a, HWND b) {
    DWORD first = 0, second = 0;
    GetWindowThreadProcessId(a, &first);
    GetWindowThreadProcessId(b, &second);
    return first != 0 && first == second;
}

// NIF_STATE changes only the bits its mask names.
static UINT NewState(UINT state, const TrayIconData* data) {
    if ((data->flags & kTrayHasState) == 0) return state;
    const UINT known = kTrayHidden | kTraySharedIcon;
    const UINT mask = data->stateMask & known;
    return (state & ~mask) | (data->state & mask);
}

HRESULT SystemTray::AddIcon(const TrayIconData* data) {
    if (data == nullptr) return E_INVALIDARG;
    TrayNode* node = new (std::nothrow) TrayNode{0, nullptr, nullptr};
    TrayEntry* entry =
        new (std::nothrow) TrayEntry{{nullptr, nullptr, nullptr, 0, 0}, nullptr, 0, 0, false, {}, nullptr, nullptr, 0};
    if (node == nullptr || entry == nullptr) {
        delete node;
        delete entry;
        return E_OUTOFMEMORY;
    }
    TrayIcon* icon = &entry->icon;
    node->item = icon;
    icon->id = data->id;
    icon->window = data->window;
    if (data->flags & kTrayHasGuid) {
        entry->hasGuid = true;
        entry->guid = data->guid;
    }
    entry->state = NewState(0, data);
    if (data->flags & kTrayHasMessage) icon->callbackMessage = data->callbackMessage;
    if (data->flags & kTrayHasTip) SetTip(icon, &entry->wideTip, data->tip);
    {
        LockHold hold(lock_.Get());
        if (HasImage(data)) TakeImage(icon, data);
        ListLast(head_)->next = node;
    }
    // Plugins never hear of an icon while it is hidden.
    if ((entry->state & kTrayHidden) == 0) Broadcast(NOTIFY_EVT_ADDED, 0, node);
    if (data->flags & kTrayHasInfo) ShowBalloon(node, data);
    return 1;
}

HRESULT SystemTray::ModifyIcon(TrayNode* node, const TrayIconData* data) {
    if (node == nullptr || data == nullptr) return E_INVALIDARG;
    TrayIcon* icon = node->item;
    TrayEntry* entry = EntryOf(icon);
    LONG index = 0;
    bool wasHidden, nowHidden;
    {
        LockHold hold(lock_.Get());
        wasHidden = (entry->state & kTrayHidden) != 0;
        const UINT state = NewState(entry->state, data);
        nowHidden = (state & kTrayHidden) != 0;
        // Going out of sight: plugins let go of it while it is still theirs.
        if (!wasHidden && nowHidden) Broadcast(NOTIFY_EVT_REMOVED, 0, &node->item);
        entry->state = state;
        if ((data->flags & kTrayHasMessage) && data->callbackMessage != 0)
            icon->callbackMessage = data->callbackMessage;
        if (HasImage(data)) TakeImage(icon, data);
        if (data->flags & kTrayHasTip) SetTip(icon, &entry->wideTip, data->tip);
        index = node->index;
    }
    if (wasHidden && !nowHidden)
        Broadcast(NOTIFY_EVT_ADDED, 0, node);
    else if (!nowHidden)
        Broadcast(NOTIFY_EVT_CHANGED, index, icon);
    if (data->flags & kTrayHasInfo) ShowBalloon(node, data);
    return 1;
}

HRESULT SystemTray::DeleteIcon(TrayNode* node) {
    if (node == nullptr) return 0;
    LockHold hold(lock_.Get());
    // A node no longer in the list has been deleted already.
    if (!ListContains(head_, static_cast<const TrayNode*>(node))) return 1;
    if (!Hidden(node)) Broadcast(NOTIFY_EVT_REMOVED, 0, &node->item);
    if (ListUnlink(head_, node)) ReleaseRecord(node);
    return 1;
}

void SystemTray::ReleaseRecord(TrayNode* node) {
    HICON image = node->item->icon;
    node->item->icon = nullptr;
    FreeString(node->item->tip);
    FreeWideString(EntryOf(node->item)->wideTip);
    KeepBits(EntryOf(node->item), nullptr);
    delete EntryOf(node->item);
    delete node;
    DropImage(image);
}

HRESULT SystemTray::SetIconVersion(TrayNode* node, UINT version) {
    if (node == nullptr) return 0;
    if (version > kTrayNewestVersion) return 0;
    LockHold hold(lock_.Get());
    EntryOf(node->item)->version = version;
    return 1;
}

UINT SystemTray::VersionOf(const TrayIcon* icon) {
    return icon ? EntryOf(icon)->version : 0;
}

void SystemTray::ShowBalloon(TrayNode* node, const TrayIconData* data) {
    TrayIcon* icon = node->item;
    char title[2 * kTrayInfoTitleChars + 2];
    char text[2 * kTrayInfoChars + 2];
    CheckedWCStoMBCS(data->infoTitle, title, sizeof(title));
    CheckedWCStoMBCS(data->info, text, sizeof(text));
    UINT timeout = data->version;
    if (timeout < kBalloonShortest) timeout = kBalloonShortest;
    if (timeout > kBalloonLongest) timeout = kBalloonLongest;
    HICON image = nullptr;
    if ((data->infoFlags & NIIF_ICON_MASK) == NIIF_USER) {
        // The program's balloon image when it gave one we can use (an icon
        // of another process is no icon here), else the icon's own.
        image = data->balloonIcon != nullptr ? CopyIcon(data->balloonIcon) : nullptr;
        if (image == nullptr && icon->icon != nullptr) image = CopyIcon(icon->icon);
    }
    // Its wide form carries the program's own texts beside the ANSI ones.
    TrayBalloonW wide = {{icon, title, text, data->infoFlags, image, timeout, 0}, data->infoTitle, data->info};
    TrayBalloon& balloon = wide.balloon;
    LONG index = 0;
    bool hidden;
    {
        LockHold hold(lock_.Get());
        hidden = Hidden(node);
        index = node->index;
    }
    if (!hidden) Broadcast(NOTIFY_CAT_TRAY_VIEW, NOTIFY_EVT_BALLOON, index, &balloon);
    if (image != nullptr) DestroyIcon(image);
    // No bar shows it: to the program it came and went unseen.
    if (balloon.taken == 0 && text[0] != 0) PostCallback(icon, NIN_BALLOONTIMEOUT);
}

bool SystemTray::LocateIcon(TrayNode* node, RECT* rect) {
    TrayIconPlace place = {node->item, {0, 0, 0, 0}, 0};
    LONG index = 0;
    {
        LockHold hold(lock_.Get());
        if (Hidden(node)) return false;
        index = node->index;
    }
    Broadcast(NOTIFY_CAT_TRAY_VIEW, NOTIFY_EVT_LOCATE, index, &place);
    if (place.found == 0) return false;
    *rect = place.rect;
    return true;
}

LONG SystemTray::ShownCount() {
    LockHold hold(lock_.Get());
    LONG count = 0;
    for (TrayNode* node = head_.next; node != nullptr; node = node->next) {
        if (!Hidden(node)) ++count;
    }
    return count;
}

TrayIcon* SystemTray::ShownAt(LONG index) {
    if (index < 0) return nullptr;
    LockHold hold(lock_.Get());
    for (TrayNode* node = head_.next; node != nullptr; node = node->next) {
        if (Hidden(node)) continue;
        if (index-- == 0) return node->item;
    }
    return nullptr;
}

void SystemTray::PurgeIcons() {
    LockHold hold(lock_.Get());
    ListRemoveWhere(
        head_, [](TrayNode* node) { return !IsWindow(node->item->window); },
        [this](TrayNode* node) { DeleteIcon(node); });
}

void SystemTray::ReleaseIcons() {
    // One at a time, so that an image several icons share goes once.
    while (head_.next != nullptr) {
        TrayNode* node = head_.next;
        if (!ListUnlink(head_, node)) break;
        ReleaseRecord(node);
    }
}
