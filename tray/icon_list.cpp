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
    // The list's own: the node before this one's (the head before the
    // first), the place in the shown order, whether icon.icon is another
    // icon's image, whether its removal is under way, the holds that keep
    // the record while the tray announces something of it, and whether it
    // has been taken out of the list meanwhile.
    TrayNode* previous;
    LONG place;
    bool borrowed;
    bool removing;
    LONG holds;
    bool unlinked;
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

// The hash of a key: the GUID, or the window and the id.
UINT KeyHash(bool hasGuid, const GUID& guid, HWND window, UINT id) {
    if (hasGuid) return HashBytes(&guid, sizeof(guid));
    return HashWord(reinterpret_cast<UINT_PTR>(window) ^ HashWord(id));
}
UINT KeyHash(const TrayIconData* data) {
    return KeyHash((data->flags & kTrayHasGuid) != 0, data->guid, data->window, data->id);
}
UINT KeyHash(const TrayEntry* entry) {
    return KeyHash(entry->hasGuid, entry->guid, entry->icon.window, entry->icon.id);
}
UINT HandleHash(const void* handle) { return HashWord(reinterpret_cast<UINT_PTR>(handle)); }

// A borrowed image's count: the icons that borrowed it, twice, plus one
// once the icon that made it has let it go.
const LONG kMakerGone = 1;

}  // namespace

LONG& TrayNodePlace::Place(TrayNode* node) {
    return EntryOf(node->item)->place;
}

// Keeps a node's record while the tray tells plugins about it: a receiver
// may let a sent message in, and a deletion that comes with it frees the
// record only when the last hold ends.
class TrayNodeHold {
public:
    TrayNodeHold(SystemTray* tray, TrayNode* node) : tray_(tray), node_(node) {
        ++EntryOf(node_->item)->holds;
    }
    ~TrayNodeHold() {
        TrayEntry* entry = EntryOf(node_->item);
        if (--entry->holds == 0 && entry->unlinked) tray_->ReleaseRecord(node_);
    }
    TrayNodeHold(const TrayNodeHold&) = delete;
    TrayNodeHold& operator=(const TrayNodeHold&) = delete;
    // Whether the icon was deleted while held.
    bool Gone() const { return EntryOf(node_->item)->removing; }

private:
    SystemTray* tray_;
    TrayNode* node_;
};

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
    TrayNode* node = keys_.Find(
        KeyHash(data), [data](const TrayNode* at) { return SameKey(EntryOf(at->item), data); });
    // Its position among the icons plugins see; a hidden icon gets the
    // position it will have when shown.
    if (node != nullptr) node->index = order_.ShownBefore(node);
    return node;
}

void SystemTray::TakeImage(TrayNode* node, const TrayIconData* data) {
    TrayIcon* icon = node->item;
    TrayEntry* entry = EntryOf(icon);
    HICON image = nullptr;
    bool borrowed = false;
    if (data->image.width != 0) {
        // Wine's form sends the image with every message that names it.
        if (icon->icon != nullptr && SameBits(entry, data->image)) return;
        image = MakeTrayImage(data->image);
        if (image == nullptr) return;
        KeepBits(entry, &data->image);
        SetSource(node, nullptr);
    } else {
        if ((entry->state & kTraySharedIcon) != 0) {
            // The program gives the handle of an image one of its other
            // icons already shows: that image, not a copy.
            const HICON source = data->icon;
            const TrayNode* other = sources_.Find(HandleHash(source), [&](const TrayNode* at) {
                const TrayEntry* e = EntryOf(at->item);
                return e != entry && e->source == source && (e->state & kTraySharedIcon) == 0 &&
                       e->icon.icon != nullptr && SameProcess(e->icon.window, icon->window);
            });
            if (other != nullptr && Borrow(other->item->icon)) {
                image = other->item->icon;
                borrowed = true;
            }
        }
        if (image == nullptr) image = CopyIcon(data->icon);
        KeepBits(entry, nullptr);
        SetSource(node, data->icon);
    }
    HICON old = icon->icon;
    const bool oldBorrowed = entry->borrowed;
    icon->icon = image;
    entry->borrowed = borrowed;
    DropImage(old, oldBorrowed);
}

void SystemTray::SetSource(TrayNode* node, HICON source) {
    TrayEntry* entry = EntryOf(node->item);
    if (entry->source == source) return;
    if (entry->source != nullptr) sources_.Remove(HandleHash(entry->source), node);
    entry->source = source;
    // Without room in the table the icon's image is only never shared.
    if (source != nullptr) sources_.Insert(HandleHash(source), node);
}

bool SystemTray::Borrow(HICON image) {
    LONG* count = nullptr;
    if (borrowed_.Find(HandleHash(image), [image](const HICON__* at) { return at == image; },
                       &count) != nullptr) {
        *count += 2;
        return true;
    }
    return borrowed_.Insert(HandleHash(image), image, 2);
}

void SystemTray::DropImage(HICON image, bool borrowed) {
    if (image == nullptr) return;
    LONG* count = nullptr;
    const bool shared = borrowed_.Find(HandleHash(image),
                                       [image](const HICON__* at) { return at == image; },
                                       &count) != nullptr;
    if (!shared) {
        // Nobody borrowed it: it goes with its maker.
        if (!borrowed) DestroyIcon(image);
        return;
    }
    if (!borrowed) {
        *count |= kMakerGone;
        return;
    }
    *count -= 2;
    if (*count > kMakerGone) return;
    const bool makerGone = *count == kMakerGone;
    borrowed_.Remove(HandleHash(image), image);
    if (makerGone) DestroyIcon(image);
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
    TrayEntry* entry = new (std::nothrow) TrayEntry{{nullptr, nullptr, nullptr, 0, 0}, nullptr, 0, 0, false, {},
                                                    nullptr, nullptr, 0, nullptr, -1, false, false,
                                                    0, false};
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
    {
        LockHold hold(lock_.Get());
        if (!keys_.Insert(KeyHash(entry), node)) {
            delete entry;
            delete node;
            return E_OUTOFMEMORY;
        }
        if (!order_.Append(node, (entry->state & kTrayHidden) == 0)) {
            keys_.Remove(KeyHash(entry), node);
            delete entry;
            delete node;
            return E_OUTOFMEMORY;
        }
        if (data->flags & kTrayHasMessage) icon->callbackMessage = data->callbackMessage;
        if (data->flags & kTrayHasTip) SetTip(icon, &entry->wideTip, data->tip);
        if (HasImage(data)) TakeImage(node, data);
        entry->previous = tail_;
        tail_->next = node;
        tail_ = node;
    }
    TrayNodeHold held(this, node);
    // Plugins never hear of an icon while it is hidden.
    if ((entry->state & kTrayHidden) == 0) Broadcast(NOTIFY_EVT_ADDED, 0, node);
    if ((data->flags & kTrayHasInfo) && !held.Gone()) ShowBalloon(node, data);
    return 1;
}

HRESULT SystemTray::ModifyIcon(TrayNode* node, const TrayIconData* data) {
    if (node == nullptr || data == nullptr) return E_INVALIDARG;
    TrayIcon* icon = node->item;
    TrayEntry* entry = EntryOf(icon);
    TrayNodeHold held(this, node);
    LONG index = 0;
    bool wasHidden, nowHidden;
    {
        LockHold hold(lock_.Get());
        wasHidden = (entry->state & kTrayHidden) != 0;
        const UINT state = NewState(entry->state, data);
        nowHidden = (state & kTrayHidden) != 0;
        // Going out of sight: plugins let go of it while it is still theirs.
        if (!wasHidden && nowHidden) {
            Broadcast(NOTIFY_EVT_REMOVED, 0, &node->item);
            if (held.Gone()) return 1;
        }
        entry->state = state;
        order_.SetShown(node, !nowHidden);
        if ((data->flags & kTrayHasMessage) && data->callbackMessage != 0)
            icon->callbackMessage = data->callbackMessage;
        if (HasImage(data)) TakeImage(node, data);
        if (data->flags & kTrayHasTip) SetTip(icon, &entry->wideTip, data->tip);
        index = node->index;
    }
    if (wasHidden && !nowHidden)
        Broadcast(NOTIFY_EVT_ADDED, 0, node);
    else if (!nowHidden)
        Broadcast(NOTIFY_EVT_CHANGED, index, icon);
    if ((data->flags & kTrayHasInfo) && !held.Gone()) ShowBalloon(node, data);
    return 1;
}

HRESULT SystemTray::DeleteIcon(TrayNode* node) {
    if (node == nullptr) return 0;
    LockHold hold(lock_.Get());
    TrayEntry* entry = EntryOf(node->item);
    // A removal already under way (a receiver of its broadcast asked again).
    if (entry->removing) return 1;
    entry->removing = true;
    {
        TrayNodeHold held(this, node);
        if (!Hidden(node)) Broadcast(NOTIFY_EVT_REMOVED, 0, &node->item);
        Unlink(node);
    }
    return 1;
}

void SystemTray::Unlink(TrayNode* node) {
    TrayEntry* entry = EntryOf(node->item);
    if (entry->unlinked) return;
    entry->unlinked = true;
    ++unlinks_;
    TrayNode* previous = entry->previous;
    previous->next = node->next;
    if (node->next != nullptr)
        EntryOf(node->next->item)->previous = previous;
    else
        tail_ = previous;
    node->next = nullptr;
    keys_.Remove(KeyHash(entry), node);
    if (entry->source != nullptr) sources_.Remove(HandleHash(entry->source), node);
    order_.Remove(node);
}

void SystemTray::ReleaseRecord(TrayNode* node) {
    TrayEntry* entry = EntryOf(node->item);
    HICON image = node->item->icon;
    node->item->icon = nullptr;
    FreeString(node->item->tip);
    FreeWideString(entry->wideTip);
    KeepBits(entry, nullptr);
    const bool borrowed = entry->borrowed;
    delete entry;
    delete node;
    DropImage(image, borrowed);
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
        index = order_.ShownBefore(node);
    }
    TrayNodeHold held(this, node);
    if (!hidden) Broadcast(NOTIFY_CAT_TRAY_VIEW, NOTIFY_EVT_BALLOON, index, &balloon);
    if (image != nullptr) DestroyIcon(image);
    // No bar shows it: to the program it came and went unseen.
    if (balloon.taken == 0 && text[0] != 0 && !held.Gone()) PostCallback(icon, NIN_BALLOONTIMEOUT);
}

bool SystemTray::LocateIcon(TrayNode* node, RECT* rect) {
    TrayIconPlace place = {node->item, {0, 0, 0, 0}, 0};
    LONG index = 0;
    {
        LockHold hold(lock_.Get());
        if (Hidden(node)) return false;
        index = order_.ShownBefore(node);
    }
    Broadcast(NOTIFY_CAT_TRAY_VIEW, NOTIFY_EVT_LOCATE, index, &place);
    if (place.found == 0) return false;
    *rect = place.rect;
    return true;
}

bool SystemTray::AnchorOf(TrayNode* node, UINT message, DWORD* at) {
    *at = GetMessagePos();
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return true;
    TrayNodeHold held(this, node);
    RECT rect;
    if (LocateIcon(node, &rect) && !held.Gone())
        *at = MAKELONG(static_cast<SHORT>(rect.left), static_cast<SHORT>(rect.top));
    return !held.Gone();
}

LONG SystemTray::ShownCount() {
    LockHold hold(lock_.Get());
    return order_.ShownCount();
}

TrayIcon* SystemTray::ShownAt(LONG index) {
    LockHold hold(lock_.Get());
    TrayNode* node = order_.ShownAt(index);
    return node != nullptr ? node->item : nullptr;
}

void SystemTray::PurgeIcons() {
    LockHold hold(lock_.Get());
    // Each owner is asked once, however many icons it has.
    PointerTable<HWND__> asked;
    auto gone = [&](HWND owner) {
        LONG* dead = nullptr;
        if (asked.Find(HandleHash(owner), [owner](const HWND__* at) { return at == owner; },
                       &dead) != nullptr)
            return *dead != 0;
        const bool isGone = !IsWindow(owner);
        asked.Insert(HandleHash(owner), owner, isGone ? 1 : 0);
        return isGone;
    };
    TrayNode* node = head_.next;
    while (node != nullptr) {
        const TrayEntry* entry = EntryOf(node->item);
        if (entry->removing || !gone(node->item->window)) {
            node = node->next;
            continue;
        }
        // The removal broadcasts, and a receiver may change the list: the
        // walk goes on from the next node only when nothing else went.
        TrayNode* next = node->next;
        const LONG before = unlinks_;
        DeleteIcon(node);
        node = unlinks_ == before + 1 ? next : head_.next;
    }
}

void SystemTray::ReleaseIcons() {
    // One at a time, so that an image several icons share goes once.
    while (head_.next != nullptr) {
        TrayNode* node = head_.next;
        head_.next = node->next;
        ReleaseRecord(node);
    }
    tail_ = &head_;
    keys_.Clear();
    sources_.Clear();
    order_.Clear();
    borrowed_.Clear();
}
