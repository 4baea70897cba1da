// The tray area: the tray's icons in list order at the small icon size,
// each a child window whose text is the icon's tip, with the clock at the
// right end (index 3) or without it (index 1). Mouse messages over an icon
// go to its owner through the list's Command. The tray's broadcasts only
// mark the area out of date: it reads the list again once the sender has
// had its answer. Balloons the programs ask for are shown one at a time,
// in the order they came, pointing at their icon; the area also answers
// where each icon is drawn.
#include <windows.h>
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

namespace {

const char kTrayClass[] = "MoskinTray";
const char kIconClass[] = "MoskinTrayIcon";

// Sizes at 96 dots per inch.
const int kCell = 22;      // one icon's cell: the icon and 3 pixels on each side
const int kWell = 2;       // the sunken edge around the area and its padding
const int kMinHeight = 22;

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
    WCHAR title[132];
    WCHAR text[516];
    UINT infoFlags;
    HICON image;  // a copy of the program's image for NIIF_USER, or null
    UINT timeout;
};

class TrayArea final : public ButtonBand {
public:
    explicit TrayArea(bool withClock)
        : ButtonBand(withClock ? "Notification Area" : "Tray Icons"), withClock_(withClock) {}

protected:
    HWND MakeWindow(HWND bar) override;
    SIZE WantedSize() override;
    void Arrange() override;
    LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    const WCHAR* TipOf(HWND button) override;

private:
    ~TrayArea() override = default;

    void OnNotification(const ShellNotification* note);
    void ScheduleSync();
    // Reads the whole list and changes what changed.
    void Sync();
    int FindByKey(HWND owner, UINT id) const;
    int FindByWindow(HWND window) const;
    // The entry's position in the tray's list now, or -1.
    LONG ListIndexOf(int entry);
    void Forward(HWND window, UINT message);
    void PaintIcon(HWND window);
    void PaintWell(HWND window);

    // The keyboard on the area: the icons, then the clock.
    int Stops() const { return entries_.Count() + (clock_ != nullptr ? 1 : 0); }
    bool TakeKeys(int at, HWND before);
    void MoveKeyFocus(int to);
    bool OnKey(UINT key);
    // The stop's window: an icon's, or the clock.
    HWND StopWindow(int stop) const {
        return stop < entries_.Count() ? entries_[stop].window : clock_;
    }

    void OnBalloon(TrayBalloon* balloon);
    void OnLocate(TrayIconPlace* place);
    // The entry of an icon of the list, read again when the area has not
    // caught up with the list yet; -1 when the area does not draw it.
    int DrawnEntry(const TrayIcon* icon);
    // Tells the icon's program what became of its balloon.
    void TellBalloon(HWND owner, UINT id, UINT what);
    // Ends the balloon on show (telling its program what, unless 0) and
    // shows the next one once the message in progress is done.
    void EndBalloon(UINT what);
    void ShowNextBalloon();
    void DropBalloons(HWND owner, UINT id);
    void FreeBalloon(BalloonEntry& balloon);

    const bool withClock_;
    ShellList* list_ = nullptr;
    HWND clock_ = nullptr;
    PodArray<TrayEntry> entries_;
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
        !UseWindowClass(kIconClass, WindowHandler::Procedure, CS_DBLCLKS))
        return nullptr;
    HWND area = MakeBand(bar, kTrayClass);
    if (area == nullptr) return nullptr;
    if (withClock_) clock_ = MakeClockWindow(area);
    list_ = ShellListNamed("tray");
    if (list_ != nullptr) RegisterForNotifications(area, static_cast<UINT>(NOTIFY_CAT_TRAY) | NOTIFY_CAT_TRAY_VIEW);
    // Another program (or another tray area) may hold it.
    if (!RegisterHotKey(area, kKeysHotkey, MOD_WIN, 'B'))
        OutputDebugStringA("Moskin: Win+B is taken; the tray's icons take keys by Tab only\n");
    Sync();
    return area;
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
    if (keyFocus_ >= 0) {
        HWND stop = StopWindow(keyFocus_);
        InvalidateRect(stop, nullptr, FALSE);
        // A screen reader follows the stop.
        NotifyWinEvent(EVENT_OBJECT_FOCUS, stop, OBJID_CLIENT, CHILDID_SELF);
    }
}

// The keys while the area has them: the arrows move along the icons and the
// clock, Enter or Space choose (the icon's program is told, the clock opens
// its calendar), the menu key or Shift+F10 asks for the icon's menu (the
// bar's own on the clock), Tab goes on along the bar, Escape gives the front
// back to the window that had it.
bool TrayArea::OnKey(UINT key) {
    const int stops = Stops();
    if (keyFocus_ < 0 || keyFocus_ >= stops) return false;
    const bool onClock = keyFocus_ >= entries_.Count();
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
        if (onClock) {
            // The clock's click.
            SendMessageA(clock_, WM_LBUTTONUP, 0, 0);
        } else {
            keysBefore_ = nullptr;
            const int entry = keyFocus_;
            DWORD process = 0;
            GetWindowThreadProcessId(entries_[entry].owner, &process);
            if (process != 0) AllowSetForegroundWindow(process);
            LONG index = ListIndexOf(entry);
            if (index >= 0) list_->Command(index, NIN_KEYSELECT);
        }
        return true;
    case VK_APPS:
    case VK_F10: {
        RECT rect;
        GetWindowRect(StopWindow(keyFocus_), &rect);
        if (onClock) {
            OpenBarMenu(MenuPointFor(rect));
            return true;
        }
        keysBefore_ = nullptr;
        const int entry = keyFocus_;
        DWORD process = 0;
        GetWindowThreadProcessId(entries_[entry].owner, &process);
        if (process != 0) AllowSetForegroundWindow(process);
        LONG index = ListIndexOf(entry);
        if (index >= 0) list_->Command(index, SHELL_TRAY_KEY_CONTEXTMENU);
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

SIZE TrayArea::WantedSize() {
    SIZE size = {0, Scaled(window_, kMinHeight)};
    if (entries_.Count() == 0 && clock_ == nullptr) return size;
    SIZE clock = clock_ != nullptr ? ClockSize(clock_) : SIZE{0, 0};
    size.cx = 2 * Scaled(window_, kWell) + entries_.Count() * Scaled(window_, kCell) + clock.cx;
    if (clock.cy + 2 * Scaled(window_, kWell) > size.cy)
        size.cy = clock.cy + 2 * Scaled(window_, kWell);
    return size;
}

void TrayArea::Arrange() {
    if (window_ == nullptr) return;
    RECT client;
    GetClientRect(window_, &client);
    const int well = Scaled(window_, kWell), cell = Scaled(window_, kCell);
    const int height = client.bottom - 2 * well > 0 ? client.bottom - 2 * well : 0;
    HDWP defer = BeginDeferWindowPos(entries_.Count() + 1);
    for (int i = 0; i < entries_.Count() && defer != nullptr; ++i) {
        defer = DeferWindowPos(defer, entries_[i].window, nullptr, well + i * cell, well, cell,
                               height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    if (clock_ != nullptr && defer != nullptr) {
        SIZE clock = ClockSize(clock_);
        int left = client.right - well - clock.cx;
        int minimum = well + entries_.Count() * cell;
        if (left < minimum) left = minimum;
        defer = DeferWindowPos(defer, clock_, nullptr, left, well, client.right - well - left,
                               height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (defer != nullptr) EndDeferWindowPos(defer);
    InvalidateRect(window_, nullptr, FALSE);
}

void TrayArea::Sync() {
    syncPending_ = false;
    if (window_ == nullptr) return;
    LONG count = 0;
    if (list_ != nullptr) list_->GetCount(&count);
    if (count < 0) count = 0;
    const int oldCount = entries_.Count();
    if (!entries_.Reserve(count)) count = oldCount;
    int made = 0;
    for (; made < count; ++made) {
        void* item = nullptr;
        if (FAILED(list_->GetItem(made, &item)) || item == nullptr) break;
        const TrayIcon* icon = static_cast<const TrayIcon*>(item);
        if (made == entries_.Count()) {
            // One more icon window, placed by the layout below.
            HWND window = MakeButton(kIconClass, "", WS_CHILD | WS_CLIPSIBLINGS);
            if (window == nullptr) break;
            TrayEntry entry = {};
            entry.window = window;
            entries_.Append(entry);
        }
        TrayEntry& entry = entries_[made];
        WCHAR tip[132];
        WideOrAnsi(TrayIconWide(icon)->tip, icon->tip, tip, 132);
        bool changed = entry.owner != icon->window || entry.id != icon->id ||
                       entry.icon != icon->icon;
        entry.owner = icon->window;
        entry.id = icon->id;
        entry.icon = icon->icon;
        if (lstrcmpW(entry.tip, tip) != 0) {
            lstrcpyW(entry.tip, tip);
            SetWindowTextW(entry.window, entry.tip);
            changed = true;
        }
        if (changed) InvalidateRect(entry.window, nullptr, FALSE);
    }
    while (entries_.Count() > made) {
        HWND window = entries_[entries_.Count() - 1].window;
        entries_.Remove(entries_.Count() - 1);
        if (window == pressedWindow_) pressedWindow_ = nullptr;
        DropButton(window);
    }
    if (entries_.Count() != oldCount) {
        Arrange();
        AskForLayout();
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
        if (note->event == NOTIFY_EVT_BALLOON) OnBalloon(static_cast<TrayBalloon*>(note->data));
        if (note->event == NOTIFY_EVT_LOCATE) OnLocate(static_cast<TrayIconPlace*>(note->data));
        return;
    }
    if (note->category != NOTIFY_CAT_TRAY) return;
    // The tray frees a removed or replaced icon handle right after: the
    // entry stops drawing the old one before anything can paint it.
    const TrayIcon* icon = static_cast<const TrayIcon*>(
        NotificationEntry(WM_SHELL_NOTIFICATION, note));
    if (note->event == NOTIFY_EVT_REMOVED && icon != nullptr) {
        int i = FindByKey(icon->window, icon->id);
        if (i >= 0) entries_[i].icon = nullptr;
        // Its balloons go with it: one on show is hidden (NIN_BALLOONHIDE),
        // those waiting are dropped unseen.
        DropBalloons(icon->window, icon->id);
    } else if (note->event == NOTIFY_EVT_CHANGED && icon != nullptr) {
        int i = FindByKey(icon->window, icon->id);
        if (i >= 0) {
            // A change that shows nothing new (the same tip again) is done.
            WCHAR tip[132];
            WideOrAnsi(TrayIconWide(icon)->tip, icon->tip, tip, 132);
            if (entries_[i].icon == icon->icon && lstrcmpW(entries_[i].tip, tip) == 0) return;
            entries_[i].icon = icon->icon;
        }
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

LONG TrayArea::ListIndexOf(int entry) {
    if (list_ == nullptr || entry < 0) return -1;
    const HWND owner = entries_[entry].owner;
    const UINT id = entries_[entry].id;
    auto matches = [&](LONG index) {
        void* item = nullptr;
        if (FAILED(list_->GetItem(index, &item)) || item == nullptr) return false;
        const TrayIcon* icon = static_cast<const TrayIcon*>(item);
        return icon->window == owner && icon->id == id;
    };
    if (matches(entry)) return entry;
    LONG count = 0;
    list_->GetCount(&count);
    for (LONG i = 0; i < count; ++i) {
        if (matches(i)) return i;
    }
    return -1;
}

void TrayArea::Forward(HWND window, UINT message) {
    int entry = FindByWindow(window);
    if (window == pressedWindow_ && message != WM_MOUSEMOVE) {
        // The release goes to the icon the button went down on.
        entry = FindByKey(pressedOwner_, pressedId_);
    }
    if (entry < 0 || list_ == nullptr) return;
    if (message != WM_MOUSEMOVE) {
        // The owner opens menus and windows from its icon: let it take the
        // foreground, which the bar holds back otherwise.
        DWORD process = 0;
        GetWindowThreadProcessId(entries_[entry].owner, &process);
        if (process != 0) AllowSetForegroundWindow(process);
    }
    LONG index = ListIndexOf(entry);
    if (index >= 0) list_->Command(index, message);
}

int TrayArea::DrawnEntry(const TrayIcon* icon) {
    if (icon == nullptr) return -1;
    int i = FindByKey(icon->window, icon->id);
    if (i < 0) {
        // Added by the message that asks: not drawn yet.
        Sync();
        i = FindByKey(icon->window, icon->id);
    }
    return i;
}

void TrayArea::TellBalloon(HWND owner, UINT id, UINT what) {
    if (list_ == nullptr || what == 0) return;
    int i = FindByKey(owner, id);
    LONG index = ListIndexOf(i);
    if (index >= 0) list_->Command(index, what);
}

void TrayArea::FreeBalloon(BalloonEntry& balloon) {
    if (balloon.image != nullptr) DestroyIcon(balloon.image);
    balloon.image = nullptr;
}

void TrayArea::OnBalloon(TrayBalloon* request) {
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
    const int drawn = DrawnEntry(request->icon);
    if (drawn < 0 || !IsWindowVisible(entries_[drawn].window)) return;
    request->taken = 1;
    BalloonEntry balloon = {};
    balloon.owner = owner;
    balloon.id = id;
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
        int i = FindByKey(next.owner, next.id);
        if (i < 0 || !IsWindowVisible(entries_[i].window)) {
            // Its icon went out of the bar meanwhile.
            TellBalloon(next.owner, next.id, NIN_BALLOONTIMEOUT);
            FreeBalloon(next);
            continue;
        }
        RECT icon;
        GetWindowRect(entries_[i].window, &icon);
        // Away from the bar's edge: above a bar at the bottom, below one at the top.
        const bool above = edge_ != ABE_TOP;
        POINT anchor = {(icon.left + icon.right) / 2, above ? icon.top : icon.bottom};
        BalloonContent content = {next.title, next.text, next.infoFlags, next.image};
        balloon_ = ShowBalloon(window_, content, anchor, above);
        if (balloon_ == nullptr) {
            TellBalloon(next.owner, next.id, NIN_BALLOONTIMEOUT);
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
        TellBalloon(next.owner, next.id, NIN_BALLOONSHOW);
    }
}

void TrayArea::EndBalloon(UINT what) {
    if (balloon_ == nullptr) return;
    if (window_ != nullptr) KillTimer(window_, kBalloonTimer);
    HWND balloon = balloon_;
    balloon_ = nullptr;
    DestroyWindow(balloon);
    TellBalloon(shown_.owner, shown_.id, what);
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

void TrayArea::OnLocate(TrayIconPlace* place) {
    if (place->found != 0 || window_ == nullptr || !IsWindowVisible(window_)) return;
    const int i = DrawnEntry(place->icon);
    if (i < 0 || !IsWindowVisible(entries_[i].window)) return;
    if (!GetWindowRect(entries_[i].window, &place->rect)) return;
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

void TrayArea::PaintWell(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT area = paint.Client();
    if (entries_.Count() > 0 || clock_ != nullptr) DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
}

LRESULT TrayArea::OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
        keyFocus_ = -1;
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
    case MOSKIN_MSG_CLOCK_RESIZED:
        Arrange();
        AskForLayout();
        return 0;
    case WM_PAINT:
        PaintWell(window);
        return 0;
    case WM_DESTROY:
        UnregisterHotKey(window, kKeysHotkey);
        // The balloons end with the bar: to their programs they timed out.
        EndBalloon(NIN_BALLOONTIMEOUT);
        while (balloons_.Count() > 0) {
            TellBalloon(balloons_[0].owner, balloons_[0].id, NIN_BALLOONTIMEOUT);
            FreeBalloon(balloons_[0]);
            balloons_.Remove(0);
        }
        entries_.Clear();
        clock_ = nullptr;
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
