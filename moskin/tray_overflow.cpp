/*
 * Shows the icons that do not fit on the bar in a popup grid whose cells are child windows reused
 * for different icons. Open makes the window, Lay works out the grid and keeps one child per cell
 * in sight, and Fill has Show copy the list's icons into the cells, starting at the row top_. A
 * change in the list comes in through Refresh, Changed or Removing. Mouse and key messages come in
 * through OnMessage, which serves the popup and its cells alike, and leave through the source's
 * OverflowCommand. Lay has to run before Fill, and the object lives until its window's last
 * message.
 */
#include "moskin/tray_overflow.h"

#include <shellapi.h>

#include <new>

#include "moskin/accessible.h"
#include "moskin/chrome.h"
#include "moskin/paint.h"
#include "moskin/shell_link.h"

namespace {

const char kOverflowTitle[] = "Hidden icons";

// Sizes at 96 dots per inch.
const int kCell = 22;  // one icon's cell, as on the bar
const int kPad = 3;    // around the cells
// At most this many columns and rows in sight; more rows scroll.
const LONG kMostColumns = 12;
// Together the two limits bound the number of child windows: 12 by 12 is 144.
const LONG kMostRows = 12;

// Posted by the popup to itself, so that it closes after the message in hand is done and not in
// the middle of it.
const UINT kCloseMessage = WM_APP + 0x150;

// Exact comparison of two terminated strings. The end of b needs no test of its own: if b ends
// first, its zero differs from *a and the loop stops.
bool SameText(const WCHAR* a, const WCHAR* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

TrayOverflow::TrayOverflow(OverflowSource* source, HWND bar, const RECT& button, UINT edge,
                           bool keys)
    : source_(source), bar_(bar), button_(button), edge_(edge), keys_(keys), before_(nullptr) {}

// The object owns itself once its window exists: the caller keeps a plain pointer and never
// deletes it. OverflowClosed tells the source when that pointer is no longer to be used.
TrayOverflow* TrayOverflow::Open(OverflowSource* source, HWND bar, const RECT& button, UINT edge,
                                 bool keys) {
    if (source == nullptr || bar == nullptr) return nullptr;
    // Both classes have to exist before any window is made. Only the cells ask for CS_DBLCLKS,
    // without which Windows would send them no double-click messages to pass on.
    if (!UseWindowClass(kOverflowClass, WindowHandler::Procedure, 0) ||
        !UseWindowClass(kTrayIconClass, WindowHandler::Procedure, CS_DBLCLKS))
        return nullptr;
    TrayOverflow* popup = new (std::nothrow) TrayOverflow(source, bar, button, edge, keys);
    if (popup == nullptr) return nullptr;
    HWND front = GetForegroundWindow();
    // Read before the popup takes the front. If the bar itself was in front, nothing is remembered
    // and closing gives the front to nobody.
    popup->before_ = front != bar ? front : nullptr;
    popup->window_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kOverflowClass, kOverflowTitle,
                                     WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 0, 0, 0, 0, bar, nullptr,
                                     MoskinModule(), static_cast<WindowHandler*>(popup));
    if (popup->window_ == nullptr) {
        delete popup;
        return nullptr;
    }
    // The tooltip comes before Lay, because Lay adds each new cell to it as a tool.
    popup->tooltip_ = MakeTooltip(popup->window_);
    popup->Lay();
    popup->Fill();
    ShowWindow(popup->window_, SW_SHOW);
    SetForegroundWindow(popup->window_);
    if (keys)
        popup->Focus(popup->source_->OverflowFirst());
    else
        SetFocus(popup->window_);
    return popup;
}

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so the flags are set first
// and no member may be touched after it. closing_ turns a second call, or a Refresh on the way
// down, into nothing.
void TrayOverflow::Close(bool giveBack) {
    if (closing_ || window_ == nullptr) return;
    closing_ = true;
    giveBack_ = giveBack;
    // The window's end does the rest; this object goes with it.
    DestroyWindow(window_);
}

LONG TrayOverflow::Count() const {
    const LONG count = source_->OverflowEnd() - source_->OverflowFirst();
    return count > 0 ? count : 0;
}

// Works out the grid, then the place, then the cells. It can run at every change, so it compares
// with the last result and touches only what differs. Cells are placed here but filled by Fill,
// which has to follow.
void TrayOverflow::Lay() {
    if (window_ == nullptr) return;
    const LONG count = Count();
    const int cell = Scaled(bar_, kCell), pad = Scaled(bar_, kPad);
    // As square as it comes, no wider than the most columns.
    LONG columns = 1;
    while (columns * columns < count && columns < kMostColumns) ++columns;
    // Ten icons give 4 columns, the first number whose square is at least 10, and (10 + 3) / 4 = 3
    // rows. Two hundred stop at 12 columns and need 17 rows. With no icons the grid is a single
    // empty cell.
    if (columns > count && count > 0) columns = count;
    const LONG rows = count > 0 ? (count + columns - 1) / columns : 1;

    // Inside the bar's monitor, beside the bar.
    RECT bar = {};
    GetWindowRect(bar_, &bar);
    MONITORINFO monitor = {sizeof(monitor), {}, {}, 0};
    GetMonitorInfoA(MonitorFromRect(&bar, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    // The popup grows away from the bar: upward from a bar at the bottom, otherwise downward from
    // the bar's lower edge.
    const LONG room = edge_ == ABE_BOTTOM ? bar.top - screen.top : screen.bottom - bar.bottom;
    // Whole rows that fit once padding and both borders are off: with 200 pixels of room, 3 of
    // padding, borders of 1 and cells of 22, 192 / 22 gives 8.
    LONG fit = (room - 2 * pad - 2 * GetSystemMetrics(SM_CYBORDER)) / cell;
    if (fit < 1) fit = 1;
    LONG shown = rows < kMostRows ? rows : kMostRows;
    if (shown > fit) shown = fit;
    const bool scrolls = rows > shown;
    // When icons go, the first row in sight may lie too far down. With 17 rows and 12 shown, top_
    // can be 5 at most.
    if (top_ > rows - shown) top_ = rows - shown;
    if (top_ < 0) top_ = 0;

    RECT frame = {0, 0, static_cast<LONG>(columns * cell + 2 * pad), static_cast<LONG>(shown * cell + 2 * pad)};
    // Added by hand, since AdjustWindowRectEx does not count a scroll bar.
    if (scrolls) frame.right += GetSystemMetrics(SM_CXVSCROLL);
    AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, FALSE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    const LONG width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Centred on the button, as far as the screen lets it.
    LONG x = (button_.left + button_.right) / 2 - width / 2;
    if (x + width > screen.right) x = screen.right - width;
    // The left edge is tested last, so it wins if the popup is wider than the screen; the same
    // goes for the top below.
    if (x < screen.left) x = screen.left;
    LONG y = edge_ == ABE_BOTTOM ? bar.top - height : bar.bottom;
    if (y + height > screen.bottom) y = screen.bottom - height;
    if (y < screen.top) y = screen.top;

    // Compared before the three fields are overwritten.
    const bool sameGrid = columns == columns_ && shown == rowsShown_ && rows == rows_;
    columns_ = columns;
    rowsShown_ = shown;
    rows_ = rows;
    // Moved and sized only when that changed: every change of an icon
    // comes here while the popup is open.
    const RECT place = {x, y, x + width, y + height};
    if (!EqualRect(&place, &placed_)) {
        placed_ = place;
        SetWindowPos(window_, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
    }
    if (scrolls != scrolls_) {
        scrolls_ = scrolls;
        ShowScrollBar(window_, SB_VERT, scrolls);
    }
    // With page size and range set so, the bar's last position is rows - shown, the same limit as
    // for top_. An unchanged grid needs no update, as the limit on top_ did not move either.
    if (scrolls && !sameGrid) {
        SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, static_cast<int>(rows - 1),
                           static_cast<UINT>(shown), static_cast<int>(top_), 0};
        SetScrollInfo(window_, SB_VERT, &info, TRUE);
    }
    // The count is tested too: if a window could not be made last time, the next call tries again.
    // Returning here leaves the cells' positions alone, so Fill repaints only the icons that
    // changed.
    if (sameGrid && cells_.Count() == columns * shown) return;

    // A window for every cell in sight.
    const int wanted = static_cast<int>(columns * shown);
    while (cells_.Count() > wanted) {
        HWND gone = cells_[cells_.Count() - 1].window;
        // The entry goes before its window, so a message sent during DestroyWindow finds no cell.
        // pressed_ is cleared as well, or it would name a window that is gone.
        cells_.Remove(cells_.Count() - 1);
        if (gone == pressed_) pressed_ = nullptr;
        RemoveTool(tooltip_, window_, gone);
        DestroyWindow(gone);
    }
    if (!cells_.Reserve(wanted)) return;
    while (cells_.Count() < wanted) {
        HWND made = CreateWindowExA(0, kTrayIconClass, "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                    window_, nullptr, MoskinModule(),
                                    static_cast<WindowHandler*>(this));
        if (made == nullptr) break;
        AddTool(tooltip_, window_, made);
        Cell fresh = {};
        fresh.window = made;
        fresh.position = -1;
        cells_.Append(fresh);
    }
    HDWP defer = BeginDeferWindowPos(cells_.Count());
    // DeferWindowPos returns null on failure and the batch is then lost, so the loop stops and
    // EndDeferWindowPos is not called. In 4 columns, cell 5 lands in column 1, row 1, at (25, 25)
    // with cells of 22 and padding of 3.
    for (int i = 0; i < cells_.Count() && defer != nullptr; ++i) {
        const int column = static_cast<int>(i % columns), row = static_cast<int>(i / columns);
        defer = DeferWindowPos(defer, cells_[i].window, nullptr, pad + column * cell, pad + row * cell,
                               cell, cell, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (defer != nullptr) EndDeferWindowPos(defer);
    // -2 equals neither a list position nor the -1 of an empty cell, so Show takes each cell as
    // changed and shows or hides its window.
    for (int i = 0; i < cells_.Count(); ++i) cells_[i].position = -2;  // shown afresh by Fill
}

// Cells past the end of the list get positions the list does not have, and Show hides them.
void TrayOverflow::Fill() {
    const LONG first = source_->OverflowFirst() + top_ * columns_;
    for (int i = 0; i < cells_.Count(); ++i) Show(i, first + i);
}

// Brings one cell in line with the list and repaints it only if its position, key, image or tip
// differs. Handles are borrowed from the tray's record, while the tip is copied.
void TrayOverflow::Show(int i, LONG position) {
    Cell& cell = cells_[i];
    const TrayIcon* icon = position < source_->OverflowEnd() ? source_->OverflowIcon(position) : nullptr;
    if (icon == nullptr) {
        if (cell.position != -1) {
            cell.position = -1;
            cell.owner = nullptr;
            cell.icon = nullptr;
            ShowWindow(cell.window, SW_HIDE);
        }
        return;
    }
    WCHAR tip[132];
    WideOrAnsi(TrayIconWide(icon)->tip, icon->tip, tip, 132);
    bool changed = cell.position != position || cell.owner != icon->window || cell.id != icon->id ||
                   cell.icon != icon->icon;
    // Has to be read before the new position is stored.
    const bool wasHidden = cell.position < 0;
    cell.position = position;
    cell.owner = icon->window;
    cell.id = icon->id;
    cell.icon = icon->icon;
    // The window's text is set only when the tip differs, which spares every other refresh a
    // message to the cell. Both buffers hold 132 characters, so the copy fits.
    if (!SameText(cell.tip, tip)) {
        lstrcpyW(cell.tip, tip);
        SetWindowTextW(cell.window, cell.tip);
        changed = true;
    }
    if (wasHidden) ShowWindow(cell.window, SW_SHOWNA);
    if (changed) InvalidateRect(cell.window, nullptr, FALSE);
}

void TrayOverflow::Refresh() {
    if (window_ == nullptr || closing_) return;
    Lay();
    Fill();
    const LONG end = source_->OverflowEnd();
    // Keeps the focus position within a list that became shorter: with end at 8, 9 becomes 7. In
    // an empty list it falls below the first position, which OnKey reads as no icon chosen.
    if (focus_ >= end) focus_ = end - 1;
}

// Repaints one cell when the popup and the list agree on which icon is there. An icon out of sight
// has no cell and needs nothing.
void TrayOverflow::Changed(LONG position, const TrayIcon* icon) {
    const int i = CellAt(position);
    if (i < 0 || icon == nullptr) return;
    if (cells_[i].owner != icon->window || cells_[i].id != icon->id) {
        // The popup has not caught up with the list: read every cell again.
        Fill();
        return;
    }
    Show(i, position);
}

void TrayOverflow::Removing(HWND owner, UINT id) {
    const int i = CellOf(owner, id);
    if (i < 0) return;
    // The cell keeps its key and position, so it can still be found until the list is read again.
    // Only the image handle is dropped, and PaintCell draws the generic icon in its place.
    cells_[i].icon = nullptr;
    InvalidateRect(cells_[i].window, nullptr, FALSE);
}

bool TrayOverflow::Locate(HWND owner, UINT id, RECT* rect) const {
    const int i = CellOf(owner, id);
    return i >= 0 && IsWindowVisible(cells_[i].window) && GetWindowRect(cells_[i].window, rect);
}

LONG TrayOverflow::PositionOf(HWND owner, UINT id) const {
    const int i = CellOf(owner, id);
    return i >= 0 ? cells_[i].position : -1;
}

// With the first position at 5, 4 columns and one row scrolled away, position 10 is cell 10 - 5 -
// 4 = 1. The cell's own position is compared as well, because it may not have been filled since
// the list moved.
int TrayOverflow::CellAt(LONG position) const {
    const LONG at = position - source_->OverflowFirst() - top_ * columns_;
    return at >= 0 && at < cells_.Count() && cells_[static_cast<int>(at)].position == position
               ? static_cast<int>(at)
               : -1;
}

int TrayOverflow::CellOf(HWND window) const {
    for (int i = 0; i < cells_.Count(); ++i) {
        if (cells_[i].window == window) return i;
    }
    return -1;
}

int TrayOverflow::CellOf(HWND owner, UINT id) const {
    for (int i = 0; i < cells_.Count(); ++i) {
        // An empty cell still holds the id of its last icon, so the position has to be tested too.
        if (cells_[i].position >= 0 && cells_[i].owner == owner && cells_[i].id == id) return i;
    }
    return -1;
}

// The cell windows stay where they are and take other icons. top_ changes before Fill, which
// counts from it.
void TrayOverflow::ScrollTo(LONG row) {
    if (row > rows_ - rowsShown_) row = rows_ - rowsShown_;
    if (row < 0) row = 0;
    if (row == top_) return;
    top_ = row;
    SetScrollPos(window_, SB_VERT, static_cast<int>(top_), TRUE);
    Fill();
}

void TrayOverflow::Focus(LONG position) {
    const LONG first = source_->OverflowFirst(), end = source_->OverflowEnd();
    if (end <= first) return;
    if (position >= end) position = end - 1;
    if (position < first) position = first;
    // Row 14 with 12 rows in sight from row 0 scrolls to 14 - 12 + 1 = 3, the least that shows it.
    // After a scroll up the second test cannot hold.
    const LONG row = (position - first) / columns_;
    if (row < top_) ScrollTo(row);
    if (row >= top_ + rowsShown_) ScrollTo(row - rowsShown_ + 1);
    const LONG old = focus_;
    focus_ = position;
    // Looked up after scrolling: the old cell needs repainting, to lose its focus rectangle, only
    // if its position is still in sight.
    const int was = CellAt(old);
    if (was >= 0) InvalidateRect(cells_[was].window, nullptr, FALSE);
    const int i = CellAt(position);
    if (i < 0) return;
    InvalidateRect(cells_[i].window, nullptr, FALSE);
    SetFocus(cells_[i].window);
}

// Returns true when the key is used up. The moves pass positions that may lie outside the list and
// leave it to Focus to bring them in: Up from the third icon in 4 columns asks for first - 2 and
// gets first. With no icon chosen yet, an arrow or page key goes to the first one.
bool TrayOverflow::OnKey(HWND window, UINT key) {
    const LONG first = source_->OverflowFirst();
    const LONG at = focus_ >= first ? focus_ : -1;
    const LONG page = columns_ * rowsShown_;
    switch (key) {
    case VK_ESCAPE:
        // Set before Close, since WM_DESTROY reads it inside that call to decide who gets the
        // keys.
        escaped_ = true;
        Close(true);
        return true;
    case VK_LEFT:
        Focus(at < 0 ? first : at - 1);
        return true;
    case VK_RIGHT:
        Focus(at < 0 ? first : at + 1);
        return true;
    case VK_UP:
        Focus(at < 0 ? first : at - columns_);
        return true;
    case VK_DOWN:
        Focus(at < 0 ? first : at + columns_);
        return true;
    case VK_PRIOR:
        Focus(at < 0 ? first : at - page);
        return true;
    case VK_NEXT:
        Focus(at < 0 ? first : at + page);
        return true;
    case VK_HOME:
        Focus(first);
        return true;
    case VK_END:
        Focus(source_->OverflowEnd() - 1);
        return true;
    case VK_RETURN:
    case VK_SPACE:
    case VK_APPS:
    case VK_F10: {
        const int i = CellOf(window);
        // The wheel or scroll bar can put another icon into the cell that has the keyboard focus.
        // The key is then swallowed, so that it does not reach an icon the user did not choose.
        if (i < 0 || cells_[i].position != focus_) return true;
        Send(i, key == VK_APPS || key == VK_F10 ? WM_CONTEXTMENU : NIN_KEYSELECT);
        return true;
    }
    default:
        return false;
    }
}

void TrayOverflow::Send(int i, UINT message) {
    if (i < 0 || i >= cells_.Count() || cells_[i].position < 0) return;
    const Cell& cell = cells_[i];
    source_->OverflowCommand(cell.position, cell.owner, cell.id, message);
}

void TrayOverflow::Mouse(HWND window, UINT message, WPARAM wParam) {
    const int i = CellOf(window);
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The icon's key is kept along with the window, because a refresh or scroll may put
        // another icon into the cell before the release. The capture brings the release here even
        // if the mouse has left the cell.
        if (i >= 0 && cells_[i].position >= 0) {
            pressed_ = window;
            pressedOwner_ = cells_[i].owner;
            pressedId_ = cells_[i].id;
            SetCapture(window);
        }
        Send(i, message);
        return;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // The release goes to the icon the button went down on.
        if (window == pressed_)
            source_->OverflowCommand(-1, pressedOwner_, pressedId_, message);
        else
            Send(i, message);
        // wParam names the buttons still down, so the capture stays until the last one is up.
        // pressed_ is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once;
        // otherwise that handler would post the close message as well.
        if ((wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
            pressed_ = nullptr;
            if (GetCapture() == window) ReleaseCapture();
            if (closeAfterRelease_ && window_ != nullptr) PostMessageA(window_, kCloseMessage, 0, 0);
        }
        return;
    default:
        // Moves and double clicks go to the icon the cell shows now.
        Send(i, message);
        return;
    }
}

void TrayOverflow::PaintCell(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    const int i = CellOf(window);
    if (i < 0 || cells_[i].position < 0) return;
    HICON icon = cells_[i].icon != nullptr ? cells_[i].icon : GenericIcon();
    const int size = SmallIconSize();
    const RECT& area = paint.Client();
    // Centred: a 16-pixel icon in a 22-pixel cell starts at 3.
    DrawIconEx(dc, (area.right - size) / 2, (area.bottom - size) / 2, icon, size, size, 0, nullptr,
               DI_NORMAL);
    // Both tests are needed: after a scroll the focused window may show an icon other than the one
    // at focus_.
    if (GetFocus() == window && cells_[i].position == focus_) {
        RECT focus = area;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(dc, &focus);
    }
}

void TrayOverflow::PaintFrame(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) return;
    FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_3DFACE));
    EndPaint(window, &paint);
}

LRESULT TrayOverflow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Cells and popup share this handler, and window_ is what tells them apart.
    if (window != window_) {
        // A cell.
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            Mouse(window, message, wParam);
            return 0;
        case WM_CAPTURECHANGED:
            // Something else took the capture, so the release will not come here. The press is
            // forgotten, and a close that was waiting for it goes ahead.
            if (window == pressed_) {
                pressed_ = nullptr;
                if (closeAfterRelease_ && window_ != nullptr)
                    PostMessageA(window_, kCloseMessage, 0, 0);
            }
            return 0;
        case WM_KEYDOWN:
            if (OnKey(window, static_cast<UINT>(wParam))) return 0;
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && OnKey(window, VK_F10)) return 0;
            break;
        case WM_GETDLGCODE:
            return DLGC_WANTARROWS | DLGC_WANTALLKEYS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_MOUSEWHEEL:
            // The wheel goes to the window with the focus, often a cell, while scrolling belongs
            // to the popup.
            return SendMessageA(window_, message, wParam, lParam);
        case WM_PAINT:
            PaintCell(window);
            return 0;
        default: {
            LRESULT answer = 0;
            if (HandleButtonDefault(window, message, wParam, lParam, &answer)) return answer;
            break;
        }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    switch (message) {
    case WM_ACTIVATE:
        // A click elsewhere took the front: the popup goes, once a button
        // held on one of its icons is up.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (pressed_ != nullptr)
                closeAfterRelease_ = true;
            else
                PostMessageA(window, kCloseMessage, 0, 0);
        }
        // The default handling would move the keyboard focus to the popup itself.
        return 0;
    case kCloseMessage:
        // Things may have changed since the message was posted: the popup may be in front again,
        // or a button may be held. False, because another window has taken the front and should
        // keep it.
        if (GetForegroundWindow() != window && GetCapture() == nullptr) Close(false);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    case WM_KEYDOWN:
        if (OnKey(window, static_cast<UINT>(wParam))) return 0;
        break;
    case WM_VSCROLL: {
        // Asked of the scroll bar because nTrackPos has 32 bits, while the position in wParam has
        // 16.
        SCROLLINFO info = {sizeof(info), SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(window, SB_VERT, &info);
        LONG row = top_;
        switch (LOWORD(wParam)) {
        case SB_LINEUP: --row; break;
        case SB_LINEDOWN: ++row; break;
        case SB_PAGEUP: row -= rowsShown_; break;
        case SB_PAGEDOWN: row += rowsShown_; break;
        case SB_TOP: row = 0; break;
        // One page too far, which ScrollTo cuts back to the last full page.
        case SB_BOTTOM: row = rows_; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: row = info.nTrackPos; break;
        default: break;
        }
        ScrollTo(row);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // The cast keeps the sign: a high word of 0xFF88 is -120, one notch towards the user, and
        // moves 3 rows down.
        const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        ScrollTo(top_ - 3 * notches);
        return 0;
    }
    case WM_NOTIFY: {
        HWND tool = nullptr;
        if (IsTooltipTextRequest(window, lParam, &tool)) {
            const int i = CellOf(tool);
            // The text is handed over on request, so a changed tip needs no update of the tool.
            AnswerTooltip(lParam, i >= 0 && cells_[i].position >= 0 ? cells_[i].tip : L"");
            return 0;
        }
        break;
    }
    case WM_ERASEBKGND:
        // PaintFrame fills the whole invalid area itself, so erasing first would only flicker.
        return 1;
    case WM_PRINTCLIENT: {
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_3DFACE));
        return 0;
    }
    case WM_PAINT:
        PaintFrame(window);
        return 0;
    case WM_DESTROY: {
        // Set again for an end that did not come through Close, such as the bar, this window's
        // owner, being destroyed.
        closing_ = true;
        if (tooltip_ != nullptr) DestroyWindow(tooltip_);
        tooltip_ = nullptr;
        // The child windows still exist here and go after this message. With the list empty, what
        // they still receive finds no cell.
        cells_.Clear();
        pressed_ = nullptr;
        // Escape after opening by keys sends the keys to the button; Escape after a click gives
        // the front back to before_. That window may have closed meanwhile, hence IsWindow.
        const bool keysBack = escaped_ && keys_;
        source_->OverflowClosed(keysBack);
        // Closed from the keys or by the button: the window that was in
        // front gets the front back.
        if (!keysBack && giveBack_ && before_ != nullptr && IsWindow(before_))
            SetForegroundWindow(before_);
        return 0;
    }
    case WM_NCDESTROY:
        // The cells are destroyed before this message, so window_ could tell them from the popup
        // until now. Nothing may use the object after Retire.
        window_ = nullptr;
        Retire();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
