#include "varnet/bar.h"

#include <shellapi.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <stdlib.h>

#include <new>

#include "core/appbar_wire.h"
#include "core/pointer_messages.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "core/window_object.h"
#include "varnet/varnet.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kBarTitle[] = "Corvane :: Bar";

// Sizes at 96 dots per inch, scaled to the bar's.
const LONG kGripWidth = 8;    // the bar's own area at its left end, with the gripper
const LONG kInsetRight = 2;
const LONG kInsetY = 3;       // above and below the plugins
const LONG kGap = 2;          // between two plugins
const LONG kMinContent = 24;  // the plugins' row when none asks for more
// A stretching plugin keeps at least this much of the bar, whatever the
// fixed-width plugins ask: room for one small button (the task buttons'
// overflow button) so that what it lists can still be reached.
const LONG kMinFill = 48;

const UINT_PTR kDragTimer = 1;
const UINT_PTR kAutoHideTimer = BAR_AUTOHIDE_TIMER;
const UINT kDragTimerMs = 15;

// The taskbar theme's parts (vssym32.h).
const int kTaskbarBackgroundBottom = 1;
const int kTaskbarBackgroundTop = 3;

int classUsers = 0;
bool watchingSends = false;

// Every bar of the library, for the menu that brings a plugin from one bar
// into another.
Bar* firstBar = nullptr;

// A bar has at most this many rows, and never more than fill half its monitor.
const LONG kMostRows = 16;

template <typename Proc>
Proc ShellFunction(const char* name) {
    return reinterpret_cast<Proc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

bool UseBarClass() {
    if (classUsers++ > 0) return true;
    WNDCLASSEXA cls = {};
    cls.cbSize = sizeof(cls);
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = Bar::WindowProcedure;
    cls.hInstance = VarnetModule();
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.lpszClassName = kBarClass;
    if (RegisterClassExA(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        --classUsers;
        return false;
    }
    // The bars tell the shell's sends from other programs'.
    watchingSends = WatchSends();
    return true;
}

// The class goes with the last bar window, so that the library can be
// unloaded and loaded again at another address.
void ReleaseBarClass() {
    if (classUsers == 0 || --classUsers > 0) return;
    UnregisterClassA(kBarClass, VarnetModule());
    if (watchingSends) UnwatchSends();
    watchingSends = false;
}

LONG Clamp(LONG value, LONG low, LONG high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

Bar::Hold::~Hold() {
    if (--bar_->holds_ == 0 && bar_->dead_) delete bar_;
}

Bar::Bar()
    : window_(nullptr),
      parent_(nullptr),
      theme_(nullptr),
      dock_(),
      shown_(false),
      dead_(false),
      holds_(0),
      laying_(false),
      layoutAgain_(false),
      relayoutPosted_(false),
      pressed_(false),
      dragging_(false),
      dragKind_(Drag::Bar),
      draggedPlugin_(nullptr),
      rows_(1),
      shownRows_(1),
      pitch_(0),
      pressedAt_(),
      entries_(nullptr),
      count_(0),
      capacity_(0),
      autoHide_(false),
      edgeClaimed_(false),
      claimedEdge_(ABE_TOP),
      claimedMonitor_(nullptr),
      hiddenBy_(0),
      menus_(0),
      keyName_(),
      nextBar_(firstBar) {
    dock_.edge = ABE_TOP;
    firstBar = this;
}

Bar::~Bar() {
    for (Bar** link = &firstBar; *link != nullptr; link = &(*link)->nextBar_) {
        if (*link == this) {
            *link = nextBar_;
            break;
        }
    }
    delete[] entries_;
}

void ListBars(Bar* except, Bar** bars, int* count, int room) {
    *count = 0;
    for (Bar* bar = firstBar; bar != nullptr && *count < room; bar = bar->nextBar_) {
        if (bar != except && !bar->dead_ && bar->window_ != nullptr) bars[(*count)++] = bar;
    }
}

HWND Bar::GetWindow() {
    return window_;
}

LRESULT Bar::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // The key's name is the shell's pointer: taken here, from the call, and
    // never from the window, where any program can send the number.
    if (message == HOST_MSG_CONFIG_KEY) {
        if (!dead_ && window_ != nullptr) LoadSettings(reinterpret_cast<const char*>(lParam));
        return 0;
    }
    // Likewise the shell's own records, in their new order.
    if (message == HOST_MSG_ORDER) {
        ApplyOrder(reinterpret_cast<PluginRecord*>(lParam));
        return 0;
    }
    if (window_ == nullptr) return 0;
    return ::SendMessageA(window_, message, wParam, lParam);
}

BOOL Bar::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (window_ == nullptr) return FALSE;
    return ::PostMessageA(window_, message, wParam, lParam);
}

HRESULT Bar::Create(HWND parent, LONG x, LONG y) {
    if (dead_ || window_ != nullptr) return E_UNEXPECTED;
    if (!UseBarClass()) {
        Trace("bar: window class not registered (error %lu)", GetLastError());
        return E_OUTOFMEMORY;
    }
    parent_ = parent;
    POINT at = {x, y};
    ChooseDock(&dock_, at);
    dock_.height = Scale(kMinContent + 2 * kInsetY);
    RECT rect = LoneDockRect(&dock_);
    // Not owned by parent: an owned window goes with its owner, and the
    // desktop window may be destroyed before the shell saves where its
    // bars are.
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kBarClass,
                                  kBarTitle, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                  rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, VarnetModule(), this);
    if (window == nullptr) {
        Trace("bar: window not made (error %lu)", GetLastError());
        ReleaseBarClass();
        return E_OUTOFMEMORY;
    }
    dock_.window = window;
    OpenTheme();
    ::PostMessageA(window, BAR_MSG_SHOW, 0, 0);
    return S_OK;
}

HRESULT Bar::Destroy() {
    if (dead_) return S_OK;
    {
        Hold hold(this);
        dead_ = true;
        if (autoHide_) SetAutoHide(false, false);
        Undock(&dock_);
        CloseTheme();
        // The shell takes every plugin out first; any left are only
        // forgotten, since their objects may be gone already.
        count_ = 0;
        if (window_ != nullptr) {
            DestroyWindow(window_);
            window_ = nullptr;
            ReleaseBarClass();
        }
    }
    return S_OK;
}

HRESULT Bar::AddPlugin(PluginRecord* record) {
    if (dead_) return E_UNEXPECTED;
    if (record == nullptr || record->plugin == nullptr) return E_INVALIDARG;
    if (FindEntry(record) >= 0) return S_FALSE;
    if (!Grow()) return E_OUTOFMEMORY;
    Entry& entry = entries_[count_++];
    entry.record = record;
    entry.want = 0;
    SetRectEmpty(&entry.bounds);
    SetRectEmpty(&entry.drawn);
    entry.width = 0;
    entry.edgeTold = ~0u;
    entry.rowsTold = entry.pitchTold = 0;
    // A bar still being filled is laid out once, when it shows.
    if (shown_) Layout();
    return S_OK;
}

HRESULT Bar::RemovePlugin(PluginRecord* record) {
    int index = FindEntry(record);
    if (index < 0) return S_FALSE;
    if (laying_) {
        // The layout in progress still walks the entries.
        entries_[index].record = nullptr;
        layoutAgain_ = true;
        return S_OK;
    }
    for (int i = index + 1; i < count_; ++i) entries_[i - 1] = entries_[i];
    --count_;
    if (shown_ && !relayoutPosted_ && window_ != nullptr)
        relayoutPosted_ = ::PostMessageA(window_, BAR_MSG_RELAYOUT, 0, 0) != FALSE;
    return S_OK;
}

int Bar::FindEntry(PluginRecord* record) const {
    if (record == nullptr) return -1;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].record == record) return i;
    }
    return -1;
}

int Bar::FindEntryByWindow(HWND window) const {
    if (window == nullptr) return -1;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].record != nullptr && entries_[i].record->plugin->GetWindow() == window)
            return i;
    }
    return -1;
}

void Bar::ApplyOrder(PluginRecord* first) {
    if (dead_) return;
    Hold hold(this);
    int placed = 0;
    // The list is the shell's; a chain longer than any bar's ends the walk.
    int steps = 0;
    for (PluginRecord* record = first; record != nullptr && placed < count_ && steps < 65536;
         record = record->next, ++steps) {
        int at = FindEntry(record);
        if (at < placed) continue;  // not here, or named twice
        Entry moved = entries_[at];
        for (int i = at; i > placed; --i) entries_[i] = entries_[i - 1];
        entries_[placed++] = moved;
    }
    if (laying_)
        layoutAgain_ = true;
    else if (shown_)
        Layout();
}

LONG Bar::RowPitch() const {
    return pitch_ > 0 ? pitch_ : Scale(kMinContent + 2 * kInsetY);
}

LONG Bar::MostRows() const {
    RECT screen = MonitorRect(DockMonitor(&dock_));
    LONG most = (screen.bottom - screen.top) / 2 / RowPitch();
    return most < 1 ? 1 : (most > kMostRows ? kMostRows : most);
}

bool Bar::OnInnerEdge(POINT client) const {
    if (window_ == nullptr) return false;
    RECT rect;
    GetClientRect(window_, &rect);
    if (client.x < rect.left || client.x >= rect.right) return false;
    const LONG strip = Scale(kInsetY);
    if (dock_.edge == ABE_TOP) return client.y >= rect.bottom - strip && client.y < rect.bottom;
    return client.y >= rect.top && client.y < rect.top + strip;
}

int Bar::GapOwner(POINT client) const {
    const LONG top = Scale(kInsetY);
    if (client.y < top || client.y >= top + shownRows_ * RowPitch()) return -1;
    LONG previousRight = -1;
    for (int i = 0; i < count_; ++i) {
        const RECT& bounds = entries_[i].bounds;
        if (entries_[i].record == nullptr || bounds.right <= bounds.left) continue;
        // Left of the first plugin is the gripper: the bar's own.
        if (previousRight >= 0 && client.x >= previousRight && client.x < bounds.left) return i;
        previousRight = bounds.right;
    }
    return -1;
}

void Bar::BeginResize(POINT at) {
    dragKind_ = Drag::Rows;
    BeginDrag(at);
    dragKind_ = Drag::Rows;
}

void Bar::FollowResize(POINT at) {
    RECT screen = MonitorRect(DockMonitor(&dock_));
    LONG distance = dock_.edge == ABE_TOP ? at.y - screen.top : screen.bottom - at.y;
    const LONG pitch = RowPitch();
    LONG rows = (distance + pitch / 2) / pitch;
    const LONG most = MostRows();
    rows = rows < 1 ? 1 : (rows > most ? most : rows);
    if (rows == rows_) return;
    rows_ = rows;
    Layout();
}

void Bar::FollowPluginDrag(POINT at) {
    int dragged = FindEntry(draggedPlugin_);
    if (dragged < 0) return;
    POINT client = at;
    ScreenToClient(window_, &client);
    auto centre = [&](int i) { return (entries_[i].bounds.left + entries_[i].bounds.right) / 2; };
    auto empty = [&](int i) {
        return entries_[i].record == nullptr ||
               entries_[i].bounds.right <= entries_[i].bounds.left;
    };
    int target = dragged;
    for (int j = dragged + 1; j < count_; ++j) {
        if (empty(j)) continue;
        if (client.x <= centre(j)) break;
        target = j;
    }
    if (target == dragged) {
        for (int j = dragged - 1; j >= 0; --j) {
            if (empty(j)) continue;
            if (client.x >= centre(j)) break;
            target = j;
        }
    }
    if (target == dragged) return;
    ShellMovePluginProc move = ShellFunction<ShellMovePluginProc>("ShellMovePlugin");
    if (move != nullptr) move(draggedPlugin_->plugin, this, target);
}

void Bar::Compact() {
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].record != nullptr) entries_[kept++] = entries_[i];
    }
    count_ = kept;
}

bool Bar::Grow() {
    if (count_ < capacity_) return true;
    int capacity = capacity_ == 0 ? 8 : capacity_ * 2;
    Entry* entries = new (std::nothrow) Entry[capacity];
    if (entries == nullptr) return false;
    for (int i = 0; i < count_; ++i) entries[i] = entries_[i];
    delete[] entries_;
    entries_ = entries;
    capacity_ = capacity;
    return true;
}

UINT Bar::Dpi() const {
    typedef UINT(WINAPI * DpiForWindow)(HWND);
    static const DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr && window_ != nullptr) {
        UINT dpi = dpiForWindow(window_);
        if (dpi != 0) return dpi;
    }
    WindowDc screen(nullptr);
    int dpi = screen.Dc() != nullptr ? GetDeviceCaps(screen.Dc(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

LONG Bar::Scale(LONG pixels) const {
    return MulDiv(pixels, static_cast<int>(Dpi()), 96);
}

void Bar::Layout() {
    if (window_ == nullptr || dead_) return;
    if (laying_) {
        layoutAgain_ = true;
        return;
    }
    Hold hold(this);
    laying_ = true;
    // A plugin that asks again from inside the layout gets one more pass;
    // one that always asks cannot hold the bar in a loop.
    for (int pass = 0; pass < 3 && !dead_; ++pass) {
        layoutAgain_ = false;
        LayoutOnce();
        if (!layoutAgain_) break;
    }
    laying_ = false;
    if (!dead_) Compact();
}

void Bar::LayoutOnce() {
    const LONG fill = -1;
    RECT screen = MonitorRect(DockMonitor(&dock_));
    const LONG width = screen.right - screen.left;
    const LONG maxContent = (screen.bottom - screen.top) / 4;
    const LONG insetLeft = Scale(kGripWidth), insetRight = Scale(kInsetRight);
    const LONG insetY = Scale(kInsetY), gap = Scale(kGap);

    // What each plugin wants. A plugin may add or remove plugins from
    // inside its own calls: entries are read again by index after each.
    LONG content = Scale(kMinContent);
    int fills = 0, placed = 0;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].record == nullptr) continue;
        SIZE size = {0, 0};
        HRESULT result = entries_[i].record->plugin->GetSize(&size);
        if (dead_) return;
        if (i >= count_ || entries_[i].record == nullptr) continue;
        if (FAILED(result)) size.cx = size.cy = 0;
        LONG want = size.cx == PLUGIN_SIZE_FILL ? fill : Clamp(size.cx, 0, width);
        entries_[i].want = want;
        if (want == fill) {
            ++fills;
            ++placed;
        } else if (want > 0) {
            ++placed;
        }
        content = Clamp(size.cy, content, maxContent > content ? maxContent : content);
    }

    // Rows of the bar's own height; the shell's work area follows the height.
    pitch_ = content + 2 * insetY;
    const LONG most = MostRows();
    shownRows_ = rows_ < 1 ? 1 : (rows_ > most ? most : rows_);
    const LONG rows = shownRows_, pitch = pitch_;
    dock_.height = rows * pitch;
    if (autoHide_) {
        PlaceAutoHidden();
    } else if (shown_) {
        PlaceBar(&dock_);
    } else {
        RECT rect = LoneDockRect(&dock_);
        SetWindowPos(window_, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }

    const LONG inner = width - insetLeft - insetRight;
    const LONG gaps = placed > 1 ? (placed - 1) * gap : 0;
    // The fixed widths share, in order, what the stretching plugins' least
    // widths leave; while other plugins share the bar, no single answer
    // gets more than half of it.
    const LONG leastFill = Scale(kMinFill);
    LONG forFixed = inner - gaps - fills * leastFill;
    if (forFixed < 0) forFixed = 0;
    const LONG cap = placed > 1 ? inner / 2 : inner;
    LONG fixedGiven = 0;
    for (int i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        if (entry.record == nullptr || entry.want == fill) continue;
        LONG w = entry.want < cap ? entry.want : cap;
        if (w > forFixed) w = forFixed;
        entry.width = w;
        forFixed -= w;
        fixedGiven += w;
    }
    LONG room = inner - fixedGiven - gaps;
    if (room < 0) room = 0;
    LONG share = fills > 0 ? room / fills : 0;
    LONG spare = fills > 0 ? room % fills : 0;
    LONG x = insetLeft;
    const LONG right = insetLeft + inner;
    for (int i = 0; i < count_; ++i) {
        Entry& entry = entries_[i];
        if (entry.record == nullptr) continue;
        LONG want = entry.want;
        LONG w = entry.width;
        if (want == fill) {
            w = share + (spare > 0 ? 1 : 0);
            if (spare > 0) --spare;
        }
        LONG left = x < right ? x : right;
        LONG end = left + w < right ? left + w : right;
        SetRect(&entry.bounds, left, insetY, end, rows * pitch - insetY);
        if (want == fill || want > 0) x += w + gap;
    }

    // Tell each plugin where it is, and which edge the bar is at when that
    // is new to it.
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].record == nullptr) continue;
        ShellPlugin* plugin = entries_[i].record->plugin;
        RECT bounds = entries_[i].bounds;
        bool moved = !EqualRect(&bounds, &entries_[i].drawn);
        // The rows first, so that the plugin lays itself out in them when
        // it is placed.
        if (entries_[i].rowsTold != rows || entries_[i].pitchTold != pitch) {
            entries_[i].rowsTold = rows;
            entries_[i].pitchTold = pitch;
            plugin->HandleMessage(PLUGIN_MSG_ROWS, static_cast<WPARAM>(rows), pitch);
            if (dead_) return;
            if (i >= count_ || entries_[i].record == nullptr || entries_[i].record->plugin != plugin)
                continue;
        }
        if (FAILED(plugin->SetBounds(&bounds))) {
            if (dead_) return;
            HWND own = plugin->GetWindow();
            if (dead_) return;
            if (own != nullptr)
                SetWindowPos(own, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                             bounds.bottom - bounds.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        }
        if (dead_) return;
        if (i >= count_ || entries_[i].record == nullptr) continue;
        if (moved) {
            // However the plugin moved itself (a move may copy its old
            // pixels along), a moved plugin is drawn afresh, children too.
            HWND own = entries_[i].record->plugin->GetWindow();
            if (dead_) return;
            if (i >= count_ || entries_[i].record == nullptr) continue;
            if (own != nullptr && IsChild(window_, own))
                RedrawWindow(own, nullptr, nullptr,
                             RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
            entries_[i].drawn = bounds;
        }
        if (entries_[i].edgeTold != dock_.edge) {
            entries_[i].edgeTold = dock_.edge;
            entries_[i].record->plugin->HandleMessage(PLUGIN_MSG_EDGE, dock_.edge, 0);
            if (dead_) return;
        }
    }
    InvalidateRect(window_, nullptr, TRUE);
}

void Bar::Show() {
    if (window_ == nullptr || dead_) return;
    if (!shown_) {
        shown_ = true;
        if (!autoHide_) Dock(&dock_);
    }
    // Out of sight while a full-screen window is in front: the tray shows
    // it again.
    if (!dock_.fullScreen) ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void Bar::OpenTheme() {
    CloseTheme();
    // A theme without a taskbar look (Wine's own has none) would make the
    // bar a plain toolbar; the system colours look like a taskbar there.
    if (window_ == nullptr || !IsThemeActive() || !IsAppThemed()) return;
    theme_ = OpenThemeData(window_, L"TASKBAR");
}

void Bar::CloseTheme() {
    if (theme_ != nullptr) CloseThemeData(theme_);
    theme_ = nullptr;
}

void Bar::Paint(HDC dc) {
    RECT client;
    GetClientRect(window_, &client);
    if (theme_ != nullptr) {
        int part = dock_.edge == ABE_TOP ? kTaskbarBackgroundTop : kTaskbarBackgroundBottom;
        DrawThemeBackground(theme_, dc, part, 0, &client, nullptr);
        return;
    }
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    // The side that faces the rest of the screen gets the raised edge, and
    // the bar's own area at its left end a gripper.
    DrawEdge(dc, &client, EDGE_RAISED, dock_.edge == ABE_TOP ? BF_BOTTOM : BF_TOP);
    RECT grip = {Scale(2), Scale(kInsetY), Scale(2) + Scale(3), client.bottom - Scale(kInsetY)};
    DrawEdge(dc, &grip, BDR_RAISEDINNER, BF_RECT);
}

LRESULT Bar::ForwardToPlugin(HWND source, UINT message, WPARAM wParam, LPARAM lParam,
                             bool* handled) {
    *handled = false;
    int index = FindEntryByWindow(source);
    if (index < 0 || dead_) return 0;
    LRESULT answer = entries_[index].record->plugin->HandleMessage(message, wParam, lParam);
    *handled = answer != 0;
    return answer;
}

void Bar::ForwardContextMenu(HWND clicked, LPARAM at) {
    if (clicked == nullptr || dead_) return;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].record == nullptr) continue;
        ShellPlugin* plugin = entries_[i].record->plugin;
        HWND own = plugin->GetWindow();
        if (dead_) return;
        if (own == nullptr || (own != clicked && !IsChild(own, clicked))) continue;
        if (i < count_ && entries_[i].record != nullptr && entries_[i].record->plugin == plugin)
            plugin->HandleMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(clicked), at);
        return;
    }
}

void Bar::TellPlugins(UINT message, WPARAM wParam, LPARAM lParam) {
    // A plugin may add or remove plugins from inside the call: entries are
    // read again by index after each.
    for (int i = 0; i < count_ && !dead_; ++i) {
        if (entries_[i].record == nullptr) continue;
        entries_[i].record->plugin->HandleMessage(message, wParam, lParam);
    }
}

void Bar::BeginDrag(POINT at) {
    pressed_ = true;
    dragging_ = false;
    pressedAt_ = at;
    // The capture brings the moves on the platform; Wine routes captured
    // input only to the foreground thread, which a bar never is, so the
    // timer follows the pointer and the button as well.
    SetCapture(window_);
    if (SetTimer(window_, kDragTimer, kDragTimerMs, nullptr) == 0)
        Trace("bar: no drag timer (error %lu)", GetLastError());
}

void Bar::FollowDrag() {
    int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    if ((GetAsyncKeyState(button) & 0x8000) == 0) {
        EndDrag();
        return;
    }
    POINT at;
    if (GetCursorPos(&at)) TrackDrag(at);
}

void Bar::TrackDrag(POINT at) {
    if (!dragging_) {
        if (abs(at.x - pressedAt_.x) <= GetSystemMetrics(SM_CXDRAG) &&
            abs(at.y - pressedAt_.y) <= GetSystemMetrics(SM_CYDRAG))
            return;
        dragging_ = true;
    }
    if (dragKind_ == Drag::Rows) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZENS));
        FollowResize(at);
        return;
    }
    if (dragKind_ == Drag::Plugin) {
        SetCursor(LoadCursorA(nullptr, IDC_SIZEWE));
        FollowPluginDrag(at);
        return;
    }
    SetCursor(LoadCursorA(nullptr, IDC_SIZEALL));
    HMONITOR left = nullptr;
    if (!RedockAt(&dock_, at, &left)) return;
    Hold hold(this);
    if (autoHide_) ClaimAutoHideEdge(true);
    Layout();
    if (!dead_ && left != DockMonitor(&dock_)) ArrangeMonitor(left);
}

void Bar::EndDrag() {
    if (!pressed_) return;
    pressed_ = false;
    // The rows are kept with the bar's settings as soon as they are chosen.
    if (dragKind_ == Drag::Rows && dragging_) SaveSettings();
    dragging_ = false;
    dragKind_ = Drag::Bar;
    draggedPlugin_ = nullptr;
    if (window_ == nullptr) return;
    KillTimer(window_, kDragTimer);
    if (GetCapture() == window_) ReleaseCapture();
}

LRESULT Bar::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case HOST_MSG_LAYOUT:
        Layout();
        Show();
        return 0;
    case BAR_MSG_RELAYOUT:
        relayoutPosted_ = false;
        Layout();
        return 0;
    case BAR_MSG_SHOW:
        if (!shown_) {
            Layout();
            Show();
        }
        return 0;
    case DOCK_MSG_APPBAR:
        return OnAppBarNotification(wParam, lParam);
    case WM_MOUSEACTIVATE:
        // A click on the bar leaves the keyboard where it was.
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PaintScope paint(window);
        if (paint.Dc() != nullptr) Paint(paint.Dc());
        return 0;
    }
    case WM_PRINTCLIENT:
        // What a plugin's DrawThemeParentBackground asks for.
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        POINT client = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        POINT at = client;
        ClientToScreen(window, &at);
        if (OnInnerEdge(client)) {
            BeginResize(at);
            return 0;
        }
        int owner = GapOwner(client);
        BeginDrag(at);
        if (owner >= 0 && ShellFunction<ShellMovePluginProc>("ShellMovePlugin") != nullptr) {
            dragKind_ = Drag::Plugin;
            draggedPlugin_ = entries_[owner].record;
        }
        return 0;
    }
    case WM_SETCURSOR:
        // Over the inner edge the pointer says that it drags the bar's height.
        if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT) {
            POINT at;
            if (pressed_ && dragKind_ == Drag::Rows) {
                SetCursor(LoadCursorA(nullptr, IDC_SIZENS));
                return TRUE;
            }
            if (GetCursorPos(&at) && ScreenToClient(window, &at) && OnInnerEdge(at)) {
                SetCursor(LoadCursorA(nullptr, IDC_SIZENS));
                return TRUE;
            }
        }
        break;
    case WM_MOUSEMOVE:
        // The pointer on the strip of a bar that slid out.
        if (autoHide_ && hiddenBy_ > 0) FollowAutoHide();
        if (pressed_) {
            POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(window, &at);
            TrackDrag(at);
        }
        return 0;
    case WM_LBUTTONUP:
        EndDrag();
        return 0;
    case WM_TIMER:
        if (wParam == kAutoHideTimer) {
            FollowAutoHide();
            return 0;
        }
        if (wParam != kDragTimer) break;
        if (pressed_)
            FollowDrag();
        else
            KillTimer(window, kDragTimer);
        return 0;
    case WM_CONTEXTMENU:
        // Only the bar's own area: a plugin's window that passes its
        // right-click on is not the bar.
        if (reinterpret_cast<HWND>(wParam) == window) {
            POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (at.x == -1 && at.y == -1) {
                RECT rect;
                GetWindowRect(window, &rect);
                at.x = rect.left + Scale(kGripWidth);
                at.y = dock_.edge == ABE_TOP ? rect.bottom : rect.top;
            }
            ShowMenu(at);
            return 0;
        }
        // A right-click on a plugin's window or on a control inside it goes
        // to that plugin; the bar's own menu never opens for it.
        ForwardContextMenu(reinterpret_cast<HWND>(wParam), lParam);
        return 0;
    case WM_COMMAND:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_NOTIFY:
    case WM_DRAWITEM: {
        // A plugin whose window is a control made straight under the bar
        // gets its control's messages; a pointer only from our own thread.
        if (IsPointerMessage(message) && !SentFromOwnThread(window, message, lParam)) break;
        HWND source = reinterpret_cast<HWND>(lParam);
        if (message == WM_NOTIFY)
            source = lParam != 0 ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
        else if (message == WM_DRAWITEM)
            source = lParam != 0 ? reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
        bool handled = false;
        LRESULT answer = ForwardToPlugin(source, message, wParam, lParam, &handled);
        if (handled || dead_) return answer;
        break;
    }
    case WM_DISPLAYCHANGE: {
        RECT screen = MonitorRect(DockMonitor(&dock_));
        dock_.anchor.x = screen.left + (screen.right - screen.left) / 2;
        dock_.anchor.y = screen.top + (screen.bottom - screen.top) / 2;
        Layout();
        if (!dead_) ArrangeAllMonitors();
        return 0;
    }
    case WM_DPICHANGED:
        // The bar keeps its edge; only its height follows the new scale.
        TellPlugins(PLUGIN_MSG_DPICHANGED, HIWORD(wParam), 0);
        if (!dead_) Layout();
        return 0;
    case WM_THEMECHANGED:
        OpenTheme();
        Layout();
        return 0;
    case WM_SETTINGCHANGE:
        // Fonts and metrics change what plugins want; the work area that a
        // bar itself sets is not news.
        if (wParam == SPI_SETNONCLIENTMETRICS || wParam == SPI_SETICONMETRICS) Layout();
        return 0;
    case WM_SYSCOLORCHANGE:
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_CLOSE:
        // A bar is closed through its menu, where the user is asked.
        return 0;
    default:
        // The shell's tray sets it from this thread; no other program may.
        if (message == BarStateMessage() && message != 0)
            return SentFromOwnThread(window, message, lParam) && SetAutoHide((wParam & ABS_AUTOHIDE) != 0, true) ? 1 : 0;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

Bar* Bar::OfWindow(HWND window) {
    if (window == nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId())
        return nullptr;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) != WindowProcedure)
        return nullptr;
    return reinterpret_cast<Bar*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

void Bar::MenuLoop(bool entered) {
    if (dead_) return;
    Hold hold(this);
    menus_ += entered ? 1 : (menus_ > 0 ? -1 : 0);
    if (entered) RevealNow();
}

void Bar::HotkeyComing() {
    if (dead_) return;
    Hold hold(this);
    RevealNow();
}

LRESULT CALLBACK Bar::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Bar* bar = WindowObject<Bar>(window, message, lParam);
    if (bar == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCCREATE) bar->window_ = window;
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        bar->window_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    Hold hold(bar);
    return bar->HandleMessage(window, message, wParam, lParam);
}
