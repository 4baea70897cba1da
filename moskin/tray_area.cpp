// The tray area: the tray's icons in list order at the small icon size,
// each a child window whose text is the icon's tip, with the clock at the
// right end (index 3) or without it (index 1). The icons that do not fit go
// behind an overflow button at the left end, which opens a popup holding
// them (tray_overflow.h); the clock always keeps its room. Mouse messages
// over an icon go to its owner through the list's Command.
//
// What a change costs does not grow with the number of icons: the area
// keeps windows only for the icons the bar shows, a change of an icon
// behind the button touches nothing on the bar, and any other change reads
// again only the icons the bar shows, once the sender has had its answer.
// Balloons the programs ask for are shown one at a time, in the order they
// came, pointing at their icon (at the overflow button for an icon behind
// it); the area also answers where each icon is drawn.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <new>

#include "core/pointer_messages.h"
#include "moskin/balloon.h"

#include "moskin/chrome.h"
#include "moskin/clock.h"
#include "moskin/paint.h"
#include "moskin/plugin_base.h"
#include "moskin/pod_array.h"
#include "moskin/shell_link.h"
#include "moskin/tray_overflow.h"

namespace {

const char kTrayClass[] = "MoskinTray";

// Sizes at 96 dots per inch.
const int kCell = 22;      // one icon's cell: the icon and 3 pixels on each side
const int kWell = 2;       // the sunken edge around the area and its padding
const int kMinHeight = 22;
const int kChevron = 14;   // the overflow button's width

const UINT kSyncMessage = WM_APP + 0x130;
// Win+B: the keyboard on the icons (an identifier of the application's
// range on the area's window).
const int kKeysHotkey = 0xB5AA;
const UINT kNextBalloonMessage = WM_APP + 0x131;
const UINT_PTR kBalloonTimer = 1;

struct TrayEntry {
    HWND window;  // the icon's own child window
    HWND owner;   // the key: owner window and id
    UINT id;
    HICON icon;   // the tray's copy, drawn but never destroyed here
    WCHAR tip[132];  // wide where the shell gives it
};

// One balloon asked for, kept until it has been shown and is over.
struct BalloonEntry {
    HWND owner;  // its icon's key
    UINT id;
    LONG position;  // where its icon was in the list when it came
    WCHAR title[132];
    WCHAR text[516];
    UINT infoFlags;
    HICON image;  // a copy of the program's image for NIIF_USER, or null
    UINT timeout;
};

// Equal texts, byte for byte (a locale's comparison is slow and may call
// different texts equal).
bool SameText(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

class TrayArea final : public ButtonBand, private OverflowSource {
public:
    explicit TrayArea(bool withClock)
        : ButtonBand(withClock ? "Notification Area" : "Tray Icons"), withClock_(withClock) {}

protected:
    HWND MakeWindow(HWND bar) override;
    SIZE WantedSize() override;
    void Arrange() override;
    void EdgeChanged() override;
    LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    const WCHAR* TipOf(HWND button) override;

private:
    ~TrayArea() override = default;

    void OnNotification(const ShellNotification* note);
    void ScheduleSync();
    // Reads the count and the icons the bar shows and changes what changed;
    // places the windows again when their number changed, or when place.
    void Sync(bool place = false);
    // How many of count icons the bar shows at the area's width.
    int Fit(LONG count) const;
    void Place();
    // Entry i shows icon: true when that changed anything.
    void ShowIcon(int i, const TrayIcon* icon);
    // The room to ask the bar for now, and the ask when the bar could give it.
    SIZE Wanted(LONG count) const;
    void AskForRoom();
    LONG ListCount() const;
    const TrayIcon* ItemAt(LONG position) const;
    int FindByKey(HWND owner, UINT id) const;
    int FindByWindow(HWND window) const;
    // The icon's position in the list now (hint first), or -1.
    LONG PositionOf(HWND owner, UINT id, LONG hint) const;
    void Forward(HWND window, UINT message);
    // message for the icon with this key through the list's Command.
    void Send(HWND owner, UINT id, LONG hint, UINT message);
    void PaintIcon(HWND window);
    void PaintChevron(HWND window);
    void PaintWell(HWND window);

    // The keyboard on the area: the icons it shows, the overflow button, then
    // the clock. The overflow button takes the focus itself, the others are
    // marked on the area's window, which has it.
    int Stops() const {
        return entries_.Count() + (chevronShown_ ? 1 : 0) + (clock_ != nullptr ? 1 : 0);
    }
    HWND StopWindow(int stop) const {
        if (stop < entries_.Count()) return entries_[stop].window;
        if (chevronShown_ && stop == entries_.Count()) return chevron_;
        return clock_;
    }
    bool TakeKeys(int at, HWND before);
    void MoveKeyFocus(int to);
    bool OnKey(UINT key);

    void OpenOverflow(bool keys);
    void CloseOverflow();
    LONG OverflowFirst() override { return entries_.Count(); }
    LONG OverflowEnd() override { return ListCount(); }
    const TrayIcon* OverflowIcon(LONG position) override { return ItemAt(position); }
    void OverflowCommand(LONG position, HWND owner, UINT id, UINT message) override;
    void OverflowClosed(bool keysBack) override;

    void OnBalloon(TrayBalloon* balloon, LONG position);
    void OnLocate(TrayIconPlace* place, LONG position);
    // Where the icon with this key is drawn: its own window, its cell in
    // the open popup, or the overflow button for an icon behind it.
    bool Anchor(HWND owner, UINT id, LONG hint, RECT* rect);
    // Tells the icon's program what became of its balloon.
    void TellBalloon(const BalloonEntry& balloon, UINT what);
    // Ends the balloon on show (telling its program what, unless 0) and
    // shows the next one once the message in progress is done.
    void EndBalloon(UINT what);
    void ShowNextBalloon();
    void DropBalloons(HWND owner, UINT id);
    void FreeBalloon(BalloonEntry& balloon);

    const bool withClock_;
    ShellList* list_ = nullptr;
    HWND clock_ = nullptr;
    SIZE clockSize_ = {0, 0};
    // The icons the bar shows: the list's first ones, in order.
    PodArray<TrayEntry> entries_;
    // The overflow button, made when first needed, and whether it shows.
    HWND chevron_ = nullptr;
    bool chevronShown_ = false;
    HeldButton held_;
    TrayOverflow* overflow_ = nullptr;
    // What the bar was last asked for, and the width it gave.
    SIZE asked_ = {-1, -1};
    bool syncPending_ = false;
    // The icon a button went down on: its key, kept for the button's release.
    HWND pressedWindow_ = nullptr;
    HWND pressedOwner_ = nullptr;
    UINT pressedId_ = 0;
    int keyFocus_ = -1;          // the stop the keys are on, or -1
    HWND keysBefore_ = nullptr;  // in front before the keys came to the bar

    // Balloons waiting, in the order they came; the one on show.
    PodArray<BalloonEntry> balloons_;
    BalloonEntry shown_ = {};
    HWND balloon_ = nullptr;
};

HWND TrayArea::MakeWindow(HWND bar) {
    if (!UseWindowClass(kTrayClass, WindowHandler::Procedure, 0) ||
        !UseWindowClass(kTrayIconClass, WindowHandler::Procedure, CS_DBLCLKS) ||
        !UseWindowClass(kChevronClass, WindowHandler::Procedure, 0))
        return nullptr;
    HWND area = MakeBand(bar, kTrayClass);
    if (area == nullptr) return nullptr;
    if (withClock_) {
        clock_ = MakeClockWindow(area);
        if (clock_ != nullptr) clockSize_ = ClockSize(clock_);
    }
    list_ = ShellListNamed("tray");
    if (list_ != nullptr) RegisterForNotifications(area, static_cast<UINT>(NOTIFY_CAT_TRAY) | NOTIFY_CAT_TRAY_VIEW);
    // Another program (or another tray area) may hold it.
    if (!RegisterHotKey(area, kKeysHotkey, MOD_WIN, 'B'))
        OutputDebugStringA("Moskin: Win+B is taken; the tray's icons take keys by Tab only\n");
    Sync();
    return area;
}

LONG TrayArea::ListCount() const {
    LONG count = 0;
    if (list_ != nullptr) list_->GetCount(&count);
    return count > 0 ? count : 0;
}

const TrayIcon* TrayArea::ItemAt(LONG position) const {
    void* item = nullptr;
    if (list_ == nullptr || position < 0 || FAILED(list_->GetItem(position, &item))) return nullptr;
    return static_cast<const TrayIcon*>(item);
}

SIZE TrayArea::Wanted(LONG count) const {
    const int well = Scaled(window_, kWell);
    SIZE size = {0, Scaled(window_, kMinHeight)};
    if (count == 0 && clock_ == nullptr) return size;
    // Every icon, but never more than the whole bar.
    LONGLONG width = 2 * well + static_cast<LONGLONG>(count) * Scaled(window_, kCell) + clockSize_.cx;
    RECT bar = {};
    if (window_ != nullptr && GetClientRect(GetParent(window_), &bar) && bar.right > 0 && width > bar.right)
        width = bar.right;
    size.cx = static_cast<LONG>(width);
    if (clockSize_.cy + 2 * well > size.cy) size.cy = clockSize_.cy + 2 * well;
    return size;
}

SIZE TrayArea::WantedSize() {
    if (clock_ != nullptr) clockSize_ = ClockSize(clock_);
    asked_ = Wanted(ListCount());
    return asked_;
}

void TrayArea::AskForRoom() {
    if (window_ == nullptr) return;
    const SIZE now = Wanted(ListCount());
    if (now.cx == asked_.cx && now.cy == asked_.cy) return;
    RECT client = {};
    GetClientRect(window_, &client);
    // The bar gave less than was asked: it gives no more for a larger ask,
    // and the same for a smaller one that still asks more than that.
    if (now.cy == asked_.cy && client.right < asked_.cx && client.right < now.cx) return;
    AskForLayout();
}

int TrayArea::Fit(LONG count) const {
    RECT client = {};
    if (window_ != nullptr) GetClientRect(window_, &client);
    const int cell = Scaled(window_, kCell);
    int room = client.right - 2 * Scaled(window_, kWell) - clockSize_.cx;
    if (room < 0) room = 0;
    if (count <= room / cell) return static_cast<int>(count);
    room -= Scaled(window_, kChevron);
    return room > 0 ? room / cell : 0;
}

void TrayArea::Arrange() {
    if (window_ == nullptr) return;
    Sync(true);
}

void TrayArea::Place() {
    RECT client;
    GetClientRect(window_, &client);
    const int well = Scaled(window_, kWell), cell = Scaled(window_, kCell);
    const int height = client.bottom - 2 * well > 0 ? client.bottom - 2 * well : 0;
    int x = well;
    HDWP defer = BeginDeferWindowPos(entries_.Count() + 2);
    if (chevron_ != nullptr && defer != nullptr) {
        const int width = Scaled(window_, kChevron);
        defer = DeferWindowPos(defer, chevron_, nullptr, x, well, width, height,
                               SWP_NOZORDER | SWP_NOACTIVATE |
                                   (chevronShown_ ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        if (chevronShown_) x += width;
    }
    for (int i = 0; i < entries_.Count() && defer != nullptr; ++i) {
        defer = DeferWindowPos(defer, entries_[i].window, nullptr, x + i * cell, well, cell,
                               height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    if (clock_ != nullptr && defer != nullptr) {
        // The clock keeps the right end; the icons were counted to leave it.
        int left = client.right - well - clockSize_.cx;
        if (left < well) left = well;
        defer = DeferWindowPos(defer, clock_, nullptr, left, well, client.right - well - left,
                               height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (defer != nullptr) EndDeferWindowPos(defer);
    InvalidateRect(window_, nullptr, FALSE);
}

void TrayArea::ShowIcon(int i, const TrayIcon* icon) {
    TrayEntry& entry = entries_[i];
    WCHAR tip[132];
    WideOrAnsi(TrayIconWide(icon)->tip, icon->tip, tip, 132);
    bool changed = entry.owner != icon->window || entry.id != icon->id || entry.icon != icon->icon;
    entry.owner = icon->window;
    entry.id = icon->id;
    entry.icon = icon->icon;
    if (!SameText(entry.tip, tip)) {
        lstrcpyW(entry.tip, tip);
        SetWindowTextW(entry.window, entry.tip);
        changed = true;
    }
    if (changed) InvalidateRect(entry.window, nullptr, FALSE);
}

void TrayArea::Sync(bool place) {
    syncPending_ = false;
    if (window_ == nullptr) return;
    const LONG count = ListCount();
    int fit = Fit(count);
    const int oldCount = entries_.Count();
    if (!entries_.Reserve(fit)) fit = oldCount < fit ? oldCount : fit;
    int made = 0;
    for (; made < fit; ++made) {
        const TrayIcon* icon = ItemAt(made);
        if (icon == nullptr) break;
        if (made == entries_.Count()) {
            // One more icon window, placed below.
            HWND window = MakeButton(kTrayIconClass, "", WS_CHILD | WS_CLIPSIBLINGS);
            if (window == nullptr) break;
            TrayEntry entry = {};
            entry.window = window;
            entries_.Append(entry);
        }
        ShowIcon(made, icon);
    }
    while (entries_.Count() > made) {
        HWND window = entries_[entries_.Count() - 1].window;
        entries_.Remove(entries_.Count() - 1);
        if (window == pressedWindow_) pressedWindow_ = nullptr;
        DropButton(window);
    }
    bool chevron = count > entries_.Count();
    if (chevron && chevron_ == nullptr) {
        chevron_ = MakeButton(kChevronClass, kChevronText, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP);
        place = true;
    }
    if (chevron_ == nullptr) chevron = false;
    if (chevron != chevronShown_) {
        chevronShown_ = chevron;
        place = true;
    }
    if (place || entries_.Count() != oldCount) Place();
    AskForRoom();
    if (overflow_ != nullptr) {
        if (chevronShown_)
            overflow_->Refresh();
        else
            CloseOverflow();
    }
}

void TrayArea::ScheduleSync() {
    if (syncPending_ || window_ == nullptr) return;
    syncPending_ = PostMessageA(window_, kSyncMessage, 0, 0) != FALSE;
    if (!syncPending_) Sync();
}

void TrayArea::OnNotification(const ShellNotification* note) {
    if (note == nullptr) return;
    if (note->category == NOTIFY_CAT_TRAY_VIEW && note->data != nullptr) {
        if (note->event == NOTIFY_EVT_BALLOON)
            OnBalloon(static_cast<TrayBalloon*>(note->data), note->index);
        if (note->event == NOTIFY_EVT_LOCATE)
            OnLocate(static_cast<TrayIconPlace*>(note->data), note->index);
        return;
    }
    if (note->category != NOTIFY_CAT_TRAY) return;
    const TrayIcon* icon = static_cast<const TrayIcon*>(NotificationEntry(WM_SHELL_NOTIFICATION, note));
    if (icon == nullptr) {
        ScheduleSync();
        return;
    }
    const int shown = entries_.Count();
    switch (note->event) {
    case NOTIFY_EVT_ADDED: {
        // A new icon comes last; one shown again keeps its place, which
        // the tray wrote into its node.
        const LONG count = ListCount();
        LONG position = count - 1;
        if (ItemAt(position) != icon) {
            position = static_cast<const TrayNode*>(note->data)->index;
            if (ItemAt(position) != icon) position = -1;
        }
        // Behind the button: nothing changes on the bar.
        if (position >= shown && chevronShown_ && !syncPending_) {
            AskForRoom();
            if (overflow_ != nullptr) overflow_->Refresh();
            return;
        }
        break;
    }
    case NOTIFY_EVT_CHANGED: {
        int i = note->index >= 0 && note->index < shown && entries_[note->index].owner == icon->window &&
                        entries_[note->index].id == icon->id
                    ? note->index
                    : FindByKey(icon->window, icon->id);
        if (i >= 0) {
            // The tray lets the old image go right after: drawn at once.
            ShowIcon(i, icon);
        } else if (overflow_ != nullptr) {
            overflow_->Changed(note->index, icon);
        }
        return;
    }
    case NOTIFY_EVT_REMOVED: {
        // The tray frees a removed icon's image right after: the entry
        // stops drawing it before anything can paint it.
        const int i = FindByKey(icon->window, icon->id);
        if (i >= 0) entries_[i].icon = nullptr;
        if (overflow_ != nullptr) overflow_->Removing(icon->window, icon->id);
        // Its balloons go with it: one on show is hidden (NIN_BALLOONHIDE),
        // those waiting are dropped unseen.
        DropBalloons(icon->window, icon->id);
        // One behind the button while more stay there changes nothing on
        // the bar; the open popup reads its icons again once it is gone.
        const LONG behind = ListCount() - 1 - shown;
        if (i < 0 && chevronShown_ && behind > 1 && !syncPending_) {
            if (overflow_ != nullptr) ScheduleSync();
            return;
        }
        break;
    }
    default:
        break;
    }
    ScheduleSync();
}

int TrayArea::FindByKey(HWND owner, UINT id) const {
    for (int i = 0; i < entries_.Count(); ++i) {
        if (entries_[i].owner == owner && entries_[i].id == id) return i;
    }
    return -1;
}

int TrayArea::FindByWindow(HWND window) const {
    for (int i = 0; i < entries_.Count(); ++i) {
        if (entries_[i].window == window) return i;
    }
    return -1;
}

LONG TrayArea::PositionOf(HWND owner, UINT id, LONG hint) const {
    auto matches = [&](LONG position) {
        const TrayIcon* icon = ItemAt(position);
        return icon != nullptr && icon->window == owner && icon->id == id;
    };
    if (hint >= 0 && matches(hint)) return hint;
    const int i = FindByKey(owner, id);
    if (i >= 0 && matches(i)) return i;
    if (overflow_ != nullptr) {
        const LONG position = overflow_->PositionOf(owner, id);
        if (position >= 0 && matches(position)) return position;
    }
    // The list moved on since: looked for once, which is seldom.
    const LONG count = ListCount();
    for (LONG position = 0; position < count; ++position) {
        if (matches(position)) return position;
    }
    return -1;
}

void TrayArea::Send(HWND owner, UINT id, LONG hint, UINT message) {
    if (list_ == nullptr) return;
    if (message != WM_MOUSEMOVE) {
        // The owner opens menus and windows from its icon: let it take the
        // foreground, which the bar holds back otherwise.
        DWORD process = 0;
        GetWindowThreadProcessId(owner, &process);
        if (process != 0) AllowSetForegroundWindow(process);
    }
    const LONG position = PositionOf(owner, id, hint);
    if (position >= 0) list_->Command(position, message);
}

void TrayArea::Forward(HWND window, UINT message) {
    int entry = FindByWindow(window);
    if (window == pressedWindow_ && message != WM_MOUSEMOVE) {
        // The release goes to the icon the button went down on.
        entry = FindByKey(pressedOwner_, pressedId_);
        if (entry < 0) {
            Send(pressedOwner_, pressedId_, -1, message);
            return;
        }
    }
    if (entry < 0) return;
    Send(entries_[entry].owner, entries_[entry].id, entry, message);
}

void TrayArea::OverflowCommand(LONG position, HWND owner, UINT id, UINT message) {
    Send(owner, id, position, message);
}

bool TrayArea::TakeKeys(int at, HWND before) {
    if (window_ == nullptr || Stops() <= 0) return false;
    keysBefore_ = before;
    TakeKeyboard();
    MoveKeyFocus(at);
    return true;
}

void TrayArea::MoveKeyFocus(int to) {
    const int stops = Stops();
    if (to >= stops) to = stops - 1;
    if (to < 0) to = 0;
    if (keyFocus_ >= 0 && keyFocus_ < stops) InvalidateRect(StopWindow(keyFocus_), nullptr, FALSE);
    keyFocus_ = stops > 0 ? to : -1;
    if (keyFocus_ < 0) return;
    HWND stop = StopWindow(keyFocus_);
    if (stop == chevron_) {
        if (GetFocus() != chevron_) SetFocus(chevron_);
    } else if (GetFocus() != window_) {
        SetFocus(window_);
    }
    InvalidateRect(stop, nullptr, FALSE);
    // A screen reader follows the stop.
    NotifyWinEvent(EVENT_OBJECT_FOCUS, stop, OBJID_CLIENT, CHILDID_SELF);
}

// The keys while the area has them: the arrows move along the icons, the
// overflow button and the clock; Enter or Space choose (the icon's program
// is told, the overflow button opens its popup, the clock its calendar); the
// menu key or Shift+F10 asks for the icon's menu (the bar's own elsewhere);
// Tab goes on along the bar; Escape gives the front back to the window that
// had it.
bool TrayArea::OnKey(UINT key) {
    const int stops = Stops();
    if (keyFocus_ < 0 || keyFocus_ >= stops) return false;
    HWND stop = StopWindow(keyFocus_);
    const bool onIcon = keyFocus_ < entries_.Count();
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        MoveKeyFocus(keyFocus_ - 1);
        return true;
    case VK_RIGHT:
    case VK_DOWN:
        MoveKeyFocus(keyFocus_ + 1);
        return true;
    case VK_HOME:
        MoveKeyFocus(0);
        return true;
    case VK_END:
        MoveKeyFocus(stops - 1);
        return true;
    case VK_TAB:
        PassKeys(GetKeyState(VK_SHIFT) >= 0, keysBefore_);
        return true;
    case VK_RETURN:
    case VK_SPACE:
        if (onIcon) {
            keysBefore_ = nullptr;
            Send(entries_[keyFocus_].owner, entries_[keyFocus_].id, keyFocus_, NIN_KEYSELECT);
        } else if (stop == chevron_) {
            OpenOverflow(true);
        } else if (stop == clock_ && clock_ != nullptr) {
            // The clock's click.
            SendMessageA(clock_, WM_LBUTTONUP, 0, 0);
        }
        return true;
    case VK_APPS:
    case VK_F10: {
        if (onIcon) {
            keysBefore_ = nullptr;
            Send(entries_[keyFocus_].owner, entries_[keyFocus_].id, keyFocus_, WM_CONTEXTMENU);
            return true;
        }
        RECT rect;
        GetWindowRect(stop, &rect);
        OpenBarMenu(MenuPointFor(rect));
        return true;
    }
    case VK_ESCAPE: {
        HWND before = keysBefore_;
        keysBefore_ = nullptr;
        GiveFrontBack(before);
        return true;
    }
    default:
        return false;
    }
}

void TrayArea::OpenOverflow(bool keys) {
    if (overflow_ != nullptr || chevron_ == nullptr || !chevronShown_) return;
    RECT button;
    GetWindowRect(chevron_, &button);
    // The button's tip does not stay over the popup.
    if (tooltip_ != nullptr) SendMessageA(tooltip_, TTM_POP, 0, 0);
    overflow_ = TrayOverflow::Open(this, GetAncestor(window_, GA_ROOT), button, edge_, keys);
    InvalidateRect(chevron_, nullptr, FALSE);
}

void TrayArea::CloseOverflow() {
    if (overflow_ != nullptr) overflow_->Close(false);
    overflow_ = nullptr;
}

void TrayArea::OverflowClosed(bool keysBack) {
    overflow_ = nullptr;
    if (chevron_ != nullptr) InvalidateRect(chevron_, nullptr, FALSE);
    if (keysBack && chevron_ != nullptr && chevronShown_ && window_ != nullptr) {
        SetForegroundWindow(GetAncestor(window_, GA_ROOT));
        SetFocus(chevron_);
    }
}

void TrayArea::EdgeChanged() {
    CloseOverflow();
    if (chevron_ != nullptr) InvalidateRect(chevron_, nullptr, FALSE);
}

bool TrayArea::Anchor(HWND owner, UINT id, LONG hint, RECT* rect) {
    // Added by the message that asks: not drawn yet.
    if (syncPending_) Sync();
    const int i = FindByKey(owner, id);
    if (i >= 0) return IsWindowVisible(entries_[i].window) && GetWindowRect(entries_[i].window, rect);
    if (overflow_ != nullptr && overflow_->Locate(owner, id, rect)) return true;
    if (chevron_ == nullptr || !chevronShown_ || !IsWindowVisible(chevron_)) return false;
    if (PositionOf(owner, id, hint) < entries_.Count()) return false;
    return GetWindowRect(chevron_, rect) != FALSE;
}

void TrayArea::TellBalloon(const BalloonEntry& balloon, UINT what) {
    if (what != 0) Send(balloon.owner, balloon.id, balloon.position, what);
}

void TrayArea::FreeBalloon(BalloonEntry& balloon) {
    if (balloon.image != nullptr) DestroyIcon(balloon.image);
    balloon.image = nullptr;
}

void TrayArea::OnBalloon(TrayBalloon* request, LONG position) {
    if (request->taken != 0 || request->icon == nullptr || window_ == nullptr) return;
    const HWND owner = request->icon->window;
    const UINT id = request->icon->id;
    const TrayBalloonW* wide = TrayBalloonWide(request);
    WCHAR text[516];
    WideOrAnsi(wide->text, request->text, text, 516);
    if (text[0] == 0) {
        // An empty text takes the icon's balloon away, shown or waiting.
        request->taken = 1;
        DropBalloons(owner, id);
        return;
    }
    // A bar that does not show leaves the balloon to another, or to none.
    if (!IsWindowVisible(window_)) return;
    RECT anchor;
    if (!Anchor(owner, id, position, &anchor)) return;
    request->taken = 1;
    BalloonEntry balloon = {};
    balloon.owner = owner;
    balloon.id = id;
    balloon.position = position;
    WideOrAnsi(wide->title, request->title, balloon.title, 132);
    lstrcpyW(balloon.text, text);
    balloon.infoFlags = request->infoFlags;
    balloon.image = request->image != nullptr ? CopyIcon(request->image) : nullptr;
    balloon.timeout = request->timeout;
    if (balloon_ != nullptr && shown_.owner == owner && shown_.id == id) {
        // A newer balloon of the icon on show takes its place at once.
        balloons_.Insert(0, balloon);
        EndBalloon(NIN_BALLOONHIDE);
        return;
    }
    for (int i = 0; i < balloons_.Count(); ++i) {
        if (balloons_[i].owner == owner && balloons_[i].id == id) {
            // It replaces the older one waiting, in its place in the queue.
            FreeBalloon(balloons_[i]);
            balloons_[i] = balloon;
            return;
        }
    }
    if (!balloons_.Append(balloon)) {
        FreeBalloon(balloon);
        request->taken = 0;
        return;
    }
    if (balloon_ == nullptr) PostMessageA(window_, kNextBalloonMessage, 0, 0);
}

void TrayArea::ShowNextBalloon() {
    while (balloon_ == nullptr && balloons_.Count() > 0 && window_ != nullptr) {
        BalloonEntry next = balloons_[0];
        balloons_.Remove(0);
        RECT icon;
        if (!Anchor(next.owner, next.id, next.position, &icon)) {
            // Its icon went out of the bar meanwhile.
            TellBalloon(next, NIN_BALLOONTIMEOUT);
            FreeBalloon(next);
            continue;
        }
        // Away from the bar's edge: above a bar at the bottom, below one at the top.
        const bool above = edge_ != ABE_TOP;
        POINT anchor = {(icon.left + icon.right) / 2, above ? icon.top : icon.bottom};
        BalloonContent content = {next.title, next.text, next.infoFlags, next.image};
        balloon_ = ShowBalloon(window_, content, anchor, above);
        if (balloon_ == nullptr) {
            TellBalloon(next, NIN_BALLOONTIMEOUT);
            FreeBalloon(next);
            continue;
        }
        shown_ = next;
        SetTimer(window_, kBalloonTimer, next.timeout, nullptr);
        if ((next.infoFlags & NIIF_NOSOUND) == 0) {
            UINT kind = next.infoFlags & NIIF_ICON_MASK;
            MessageBeep(kind == NIIF_ERROR ? MB_ICONHAND : kind == NIIF_WARNING ? MB_ICONEXCLAMATION
                                                                               : MB_ICONASTERISK);
        }
        TellBalloon(next, NIN_BALLOONSHOW);
    }
}

void TrayArea::EndBalloon(UINT what) {
    if (balloon_ == nullptr) return;
    if (window_ != nullptr) KillTimer(window_, kBalloonTimer);
    HWND balloon = balloon_;
    balloon_ = nullptr;
    DestroyWindow(balloon);
    TellBalloon(shown_, what);
    FreeBalloon(shown_);
    shown_ = BalloonEntry{};
    if (window_ != nullptr && balloons_.Count() > 0) PostMessageA(window_, kNextBalloonMessage, 0, 0);
}

void TrayArea::DropBalloons(HWND owner, UINT id) {
    for (int i = balloons_.Count() - 1; i >= 0; --i) {
        if (balloons_[i].owner == owner && balloons_[i].id == id) {
            FreeBalloon(balloons_[i]);
            balloons_.Remove(i);
        }
    }
    if (balloon_ != nullptr && shown_.owner == owner && shown_.id == id) EndBalloon(NIN_BALLOONHIDE);
}

void TrayArea::OnLocate(TrayIconPlace* place, LONG position) {
    if (place->found != 0 || place->icon == nullptr || window_ == nullptr ||
        !IsWindowVisible(window_))
        return;
    if (!Anchor(place->icon->window, place->icon->id, position, &place->rect)) return;
    place->found = 1;
}

void TrayArea::PaintIcon(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    int i = FindByWindow(window);
    HICON icon = i >= 0 && entries_[i].icon != nullptr ? entries_[i].icon : GenericIcon();
    const int size = SmallIconSize();
    const RECT& area = paint.Client();
    DrawIconEx(dc, (area.right - size) / 2, (area.bottom - size) / 2, icon, size, size, 0,
               nullptr, DI_NORMAL);
    if (i >= 0 && i == keyFocus_) {
        RECT focus = area;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
}

// A small triangle pointing where the popup opens: down from a bar at the
// top, up from one at the bottom.
void TrayArea::PaintChevron(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT area = paint.Client();
    const bool pushed = held_.Pushed(window) || overflow_ != nullptr;
    if (pushed) DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
    const int half = Scaled(window, 4);
    POINT middle = {(area.right + (pushed ? 1 : 0)) / 2, (area.bottom + (pushed ? 1 : 0)) / 2};
    const int tip = edge_ == ABE_BOTTOM ? -half / 2 - 1 : half / 2 + 1;
    POINT points[3] = {{middle.x - half, middle.y - tip}, {middle.x + half, middle.y - tip},
                       {middle.x, middle.y + tip}};
    ScopedSelect brush(dc, GetSysColorBrush(COLOR_BTNTEXT));
    ScopedSelect pen(dc, GetStockObject(NULL_PEN));
    Polygon(dc, points, 3);
    if (GetFocus() == window) {
        RECT focus = paint.Client();
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
}

void TrayArea::PaintWell(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT area = paint.Client();
    if (entries_.Count() > 0 || chevronShown_ || clock_ != nullptr)
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT TrayArea::OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == chevron_ && chevron_ != nullptr) {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // A press while the popup is open closes it; the release then
            // does nothing more.
            held_.Press(window);
            return 0;
        case WM_MOUSEMOVE:
            held_.Move(window, lParam);
            return 0;
        case WM_LBUTTONUP:
            if (held_.Release(window)) {
                if (overflow_ != nullptr)
                    overflow_->Close(true);
                else
                    OpenOverflow(false);
            }
            return 0;
        case WM_CAPTURECHANGED:
            held_.Lose(window);
            return 0;
        case BM_CLICK:
            if (overflow_ != nullptr)
                overflow_->Close(true);
            else
                OpenOverflow(false);
            return 0;
        case BM_GETSTATE:
            return held_.Pushed(window) || overflow_ != nullptr ? BST_PUSHED : 0;
        case WM_GETDLGCODE:
            return DLGC_BUTTON | DLGC_WANTARROWS;
        case WM_KEYDOWN:
            if (wParam == VK_RETURN || wParam == VK_SPACE) {
                OpenOverflow(true);
                return 0;
            }
            // The other keys as on every stop of the area.
            if (keyFocus_ >= 0 && StopWindow(keyFocus_) == chevron_ &&
                OnKey(static_cast<UINT>(wParam)))
                return 0;
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && keyFocus_ >= 0 &&
                StopWindow(keyFocus_) == chevron_ && OnKey(VK_F10))
                return 0;
            break;
        case WM_SETFOCUS:
            // The keys back from the popup, or moved here.
            if (chevronShown_) keyFocus_ = entries_.Count();
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_KILLFOCUS:
            if (reinterpret_cast<HWND>(wParam) != window_) keyFocus_ = -1;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            PaintChevron(window);
            return 0;
        default:
            break;
        }
        return ButtonDefault(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
        int i = FindByWindow(window);
        if (i >= 0) {
            pressedWindow_ = window;
            pressedOwner_ = entries_[i].owner;
            pressedId_ = entries_[i].id;
            SetCapture(window);
        }
        Forward(window, message);
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        Forward(window, message);
        if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
            pressedWindow_ = nullptr;
            if (GetCapture() == window) ReleaseCapture();
        }
        return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        Forward(window, message);
        return 0;
    case WM_CAPTURECHANGED:
        if (window == pressedWindow_) pressedWindow_ = nullptr;
        return 0;
    case WM_PAINT:
        PaintIcon(window);
        return 0;
    default:
        break;
    }
    // The owner's callback has the right-click; the bar's menu stays shut.
    return ButtonDefault(window, message, wParam, lParam);
}

const WCHAR* TrayArea::TipOf(HWND button) {
    if (button == chevron_) return kChevronTip;
    int i = FindByWindow(button);
    return i >= 0 ? entries_[i].tip : L"";
}

LRESULT TrayArea::OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TakeKeysMessage() && message != 0) {
        if (!AsksForKeys(window, message, lParam)) return 0;
        const int first = wParam == kKeysFromAfter ? Stops() - 1 : 0;
        return TakeKeys(first, reinterpret_cast<HWND>(lParam)) ? 1 : 0;
    }
    switch (message) {
    case WM_HOTKEY:
        if (wParam == kKeysHotkey) {
            HWND front = GetForegroundWindow();
            TakeKeys(0, front != GetAncestor(window, GA_ROOT) ? front : keysBefore_);
        }
        return 0;
    case WM_KEYDOWN:
        if (OnKey(static_cast<UINT>(wParam))) return 0;
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && OnKey(VK_F10)) return 0;
        break;
    case WM_KILLFOCUS:
        if (keyFocus_ >= 0 && keyFocus_ < Stops())
            InvalidateRect(StopWindow(keyFocus_), nullptr, FALSE);
        // Moving to the overflow button keeps the keys on the area.
        if (reinterpret_cast<HWND>(wParam) != chevron_ || chevron_ == nullptr) keyFocus_ = -1;
        break;
    case WM_SHELL_NOTIFICATION:
        // The shell's record comes by a send from this thread only.
        if (SentFromOwnThread(window, message, lParam)) OnNotification(reinterpret_cast<const ShellNotification*>(lParam));
        return 0;
    case kSyncMessage:
        Sync();
        return 0;
    case kNextBalloonMessage:
        ShowNextBalloon();
        return 0;
    case MOSKIN_MSG_BALLOON:
        // The answer is the balloon's, not the message's.
        if (balloon_ != nullptr && reinterpret_cast<HWND>(lParam) == balloon_) {
            const WPARAM answer = TakeBalloonAnswer(balloon_);
            if (answer != 0)
                EndBalloon(answer == kBalloonClicked ? NIN_BALLOONUSERCLICK : NIN_BALLOONTIMEOUT);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kBalloonTimer) {
            EndBalloon(NIN_BALLOONTIMEOUT);
            return 0;
        }
        break;
    case MOSKIN_MSG_CLOCK_HAS_KEYS:
        return clock_ != nullptr && reinterpret_cast<HWND>(lParam) == clock_ && keyFocus_ >= 0 &&
               keyFocus_ < Stops() && StopWindow(keyFocus_) == clock_ && GetFocus() == window_;
    case MOSKIN_MSG_CLOCK_RESIZED:
        if (clock_ != nullptr) clockSize_ = ClockSize(clock_);
        Sync(true);
        AskForLayout();
        return 0;
    case WM_PAINT:
        PaintWell(window);
        return 0;
    case WM_DESTROY:
        UnregisterHotKey(window, kKeysHotkey);
        CloseOverflow();
        // The balloons end with the bar: to their programs they timed out.
        EndBalloon(NIN_BALLOONTIMEOUT);
        while (balloons_.Count() > 0) {
            TellBalloon(balloons_[0], NIN_BALLOONTIMEOUT);
            FreeBalloon(balloons_[0]);
            balloons_.Remove(0);
        }
        entries_.Clear();
        clock_ = nullptr;
        chevron_ = nullptr;
        chevronShown_ = false;
        return 0;
    default:
        break;
    }
    return BandDefault(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewTrayPlugin(bool withClock) {
    return new (std::nothrow) TrayArea(withClock);
}
