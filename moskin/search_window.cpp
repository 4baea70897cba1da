#include "moskin/search_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include "moskin/chrome.h"
#include "moskin/launch_run.h"
#include "moskin/paint.h"
#include "moskin/search_objects.h"
#include "moskin/shell_icons.h"
#include "moskin/shell_link.h"

namespace {

const WCHAR kPopupClass[] = L"MoskinSearch";
const WCHAR kResultsClass[] = L"MoskinSearchResults";
const WCHAR kRunPrefix[] = L"Run ";
const int kFieldId = 1;
const int kResultsId = 2;
const UINT_PTR kFieldSubclass = 0x5EA1;
// Posted to the popup: closing from inside its own activation change.
const UINT kCloseLater = WM_APP + 0x5A9;
// Posted to the results: a screen reader's default action on a row.
const UINT kStartRow = WM_APP + 0x5AA;

// Sizes at 96 dots per inch.
const int kWidth = 380;
const int kRows = 8;
const int kPadding = 4;

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

StartSearch* SearchOf(HWND window) {
    return reinterpret_cast<StartSearch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

StartSearch::~StartSearch() {
    Close(false);
}

bool StartSearch::Register() {
    if (registered_) return true;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof(cls);
    cls.hInstance = ThisModule();
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpfnWndProc = PopupProcedure;
    cls.lpszClassName = kPopupClass;
    cls.style = CS_DROPSHADOW;
    if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    cls.lpfnWndProc = ResultsProcedure;
    cls.lpszClassName = kResultsClass;
    cls.style = 0;
    cls.hbrBackground = nullptr;
    if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        UnregisterClassW(kPopupClass, ThisModule());
        return false;
    }
    registered_ = true;
    return true;
}

void StartSearch::Unregister() {
    // The library may go and come back elsewhere: its classes go with the window.
    if (!registered_) return;
    registered_ = false;
    UnregisterClassW(kResultsClass, ThisModule());
    UnregisterClassW(kPopupClass, ThisModule());
}

bool StartSearch::Show(HWND owner, const RECT& anchor, UINT edge, ShellTree* tree, const WCHAR* typed,
                       HWND front, bool fromMenu) {
    if (window_ != nullptr || owner == nullptr || !Register()) return false;
    owner_ = owner;
    tree_ = tree;
    front_ = front;
    closing_ = false;

    HWND bar = GetAncestor(owner, GA_ROOT);
    font_ = MakeBarFont(false);
    {
        WindowDc dc(bar);
        TEXTMETRICW metrics = {};
        if (dc.Dc() != nullptr) {
            ScopedSelect select(dc.Dc(), font_);
            GetTextMetricsW(dc.Dc(), &metrics);
        }
        lineHeight_ = metrics.tmHeight > 0 ? metrics.tmHeight : 16;
    }
    const int padding = Scaled(bar, kPadding);
    const int icon = GetSystemMetrics(SM_CXICON);
    rowHeight_ = (2 * lineHeight_ > icon ? 2 * lineHeight_ : icon) + 2 * padding;
    const int fieldHeight = lineHeight_ + 2 * padding + 4;
    const int width = Scaled(bar, kWidth);
    const int height = padding + fieldHeight + padding + kRows * rowHeight_ + 2;

    RECT barRect;
    GetWindowRect(bar, &barRect);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(bar, MONITOR_DEFAULTTONEAREST), &monitor);
    int x = anchor.left;
    if (x + width > monitor.rcMonitor.right) x = monitor.rcMonitor.right - width;
    if (x < monitor.rcMonitor.left) x = monitor.rcMonitor.left;
    int y = edge == ABE_BOTTOM ? barRect.top - height : barRect.bottom;

    window_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, L"Search",
                              WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, x, y, width, height, bar, nullptr,
                              ThisModule(), this);
    if (window_ == nullptr) {
        Close(false);
        return false;
    }
    RECT client;
    GetClientRect(window_, &client);
    field_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, padding,
                             padding, client.right - 2 * padding, fieldHeight, window_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFieldId)), ThisModule(), nullptr);
    results_ = CreateWindowExW(0, kResultsClass, L"Search results", WS_CHILD | WS_VISIBLE, 0,
                               padding + fieldHeight + padding, client.right,
                               client.bottom - (padding + fieldHeight + padding), window_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kResultsId)), ThisModule(), this);
    if (field_ == nullptr || results_ == nullptr ||
        !SetWindowSubclass(field_, FieldProcedure, kFieldSubclass, reinterpret_cast<DWORD_PTR>(this))) {
        Close(false);
        return false;
    }
    SendMessageW(field_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    SendMessageW(field_, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Type to find a program or a document"));
    SendMessageW(field_, EM_LIMITTEXT, 255, 0);
    building_ = true;
    SetWindowTextW(field_, typed != nullptr ? typed : L"");
    const LRESULT length = SendMessageW(field_, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(field_, EM_SETSEL, length, length);
    // The keyboard first, so that no key typed on goes elsewhere; then the
    // tree as it is now: what was added or removed since is found.
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    SetFocus(field_);
    index_.Refresh(tree);
    programs_.Read();
    building_ = false;
    Update();
    InvalidateRect(owner_, nullptr, FALSE);
    NotifyWinEvent(EVENT_OBJECT_FOCUS, field_, OBJID_CLIENT, CHILDID_SELF);
    // Keys typed while the menu closed and this opened are the search's. A
    // menu still open takes its own key out of the queue after this.
    MSG key;
    while (!fromMenu && window_ != nullptr && PeekMessageW(&key, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        key.hwnd = field_;
        TranslateMessage(&key);
        DispatchMessageW(&key);
    }
    return true;
}

void StartSearch::Close(bool frontBack) {
    if (closing_) return;
    closing_ = true;
    HWND window = window_;
    window_ = nullptr;
    if (field_ != nullptr) RemoveWindowSubclass(field_, FieldProcedure, kFieldSubclass);
    field_ = nullptr;
    results_ = nullptr;
    if (window != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    if (frontBack && front_ != nullptr && IsWindow(front_)) SetForegroundWindow(front_);
    front_ = nullptr;
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
    found_.Clear();
    runOffered_ = false;
    chosen_ = -1;
    top_ = 0;
    Unregister();
    if (owner_ != nullptr && IsWindow(owner_)) InvalidateRect(owner_, nullptr, FALSE);
    closing_ = false;
}

void StartSearch::Update() {
    if (field_ == nullptr) return;
    GetWindowTextW(field_, text_, 512);
    index_.Query(text_, &found_);
    // Blanks alone are no command.
    const WCHAR* first = text_;
    while (*first == L' ' || *first == L'\t') ++first;
    runOffered_ = *first != 0 && !index_.Names(text_) && IsCommandText(text_, programs_);
    chosen_ = RowCount() > 0 ? 0 : -1;
    top_ = 0;
    if (results_ != nullptr) {
        InvalidateRect(results_, nullptr, FALSE);
        UpdateWindow(results_);
        NotifyWinEvent(EVENT_OBJECT_REORDER, results_, OBJID_CLIENT, CHILDID_SELF);
        if (chosen_ >= 0) NotifyWinEvent(EVENT_OBJECT_SELECTION, results_, OBJID_CLIENT, chosen_ + 1);
    }
}

void StartSearch::RowName(int row, WCHAR* text, int size) const {
    if (size <= 0) return;
    text[0] = 0;
    if (row < 0 || row >= RowCount()) return;
    if (runOffered_ && row == 0) {
        lstrcpynW(text, kRunPrefix, size);
        const int used = lstrlenW(text);
        lstrcpynW(text + used, text_, size - used);
        return;
    }
    const LaunchNode* node = index_.At(found_[row - (runOffered_ ? 1 : 0)]).node;
    WideOrAnsi(LaunchNodeWide(node)->name, node->name, text, size);
}

void StartSearch::RowFolder(int row, WCHAR* text, int size) const {
    if (size <= 0) return;
    text[0] = 0;
    if (row < 0 || row >= RowCount() || (runOffered_ && row == 0)) return;
    lstrcpynW(text, index_.FolderOf(index_.At(found_[row - (runOffered_ ? 1 : 0)]).folder), size);
}

HICON StartSearch::RowIcon(int row) const {
    if (runOffered_ && row == 0) return SmallShellIcon(SHELL_ICON_RUN);
    const LaunchNode* node = index_.At(found_[row - (runOffered_ ? 1 : 0)]).node;
    if (node->largeIcon != nullptr) return node->largeIcon;
    if (node->smallIcon != nullptr) return node->smallIcon;
    return SmallShellIcon(node->isFolder ? SHELL_ICON_FOLDER : SHELL_ICON_DOCUMENT);
}

int StartSearch::VisibleRows() const {
    if (results_ == nullptr || rowHeight_ <= 0) return kRows;
    RECT client;
    GetClientRect(results_, &client);
    int rows = (client.bottom - client.top) / rowHeight_;
    return rows > 0 ? rows : 1;
}

void StartSearch::KeepInSight() {
    const int visible = VisibleRows();
    if (chosen_ < top_) top_ = chosen_;
    if (chosen_ >= top_ + visible) top_ = chosen_ - visible + 1;
    if (top_ < 0) top_ = 0;
}

bool StartSearch::RowRect(int row, RECT* rect) const {
    if (results_ == nullptr || row < top_ || row >= RowCount() || row >= top_ + VisibleRows()) return false;
    RECT client;
    GetClientRect(results_, &client);
    RECT at = {0, (row - top_) * rowHeight_, client.right, (row - top_ + 1) * rowHeight_};
    MapWindowPoints(results_, nullptr, reinterpret_cast<POINT*>(&at), 2);
    *rect = at;
    return true;
}

int StartSearch::RowAt(POINT client) const {
    if (rowHeight_ <= 0 || client.y < 0) return -1;
    int row = top_ + client.y / rowHeight_;
    return row < RowCount() && row < top_ + VisibleRows() ? row : -1;
}

void StartSearch::Choose(int row) {
    if (RowCount() == 0) return;
    if (row < 0) row = 0;
    if (row >= RowCount()) row = RowCount() - 1;
    if (row == chosen_) return;
    chosen_ = row;
    KeepInSight();
    if (results_ != nullptr) {
        InvalidateRect(results_, nullptr, FALSE);
        UpdateWindow(results_);
        NotifyWinEvent(EVENT_OBJECT_SELECTION, results_, OBJID_CLIENT, chosen_ + 1);
    }
}

void StartSearch::Start(int row) {
    if (row < 0 || row >= RowCount()) return;
    HWND owner = owner_;
    ShellTree* tree = tree_;
    if (runOffered_ && row == 0) {
        WCHAR command[512];
        lstrcpynW(command, text_, 512);
        // The front goes back first; the started program takes it then.
        Close(true);
        RunCommandText(command, owner);
        return;
    }
    const LaunchNode* node = index_.At(found_[row - (runOffered_ ? 1 : 0)]).node;
    Close(true);
    RunOrTell(tree, node, WM_COMMAND, owner);
}

void StartSearch::Back() {
    HWND owner = owner_;
    Close(true);
    if (owner != nullptr) PostMessageW(owner, kMenuAgain, 0, 0);
}

bool StartSearch::OnFieldKey(UINT message, WPARAM wParam) {
    if (message == WM_CHAR) {
        // Enter, Esc and Tab act on key down; the field would only beep.
        return wParam == L'\r' || wParam == 27 || wParam == L'\t' || wParam == 0x7F;
    }
    if (message != WM_KEYDOWN) return false;
    switch (wParam) {
    case VK_DOWN:
        Choose(chosen_ + 1);
        return true;
    case VK_UP:
        Choose(chosen_ - 1);
        return true;
    case VK_NEXT:
        Choose(chosen_ + VisibleRows());
        return true;
    case VK_PRIOR:
        Choose(chosen_ - VisibleRows());
        return true;
    case VK_RETURN:
        Start(chosen_ >= 0 ? chosen_ : 0);
        return true;
    case VK_ESCAPE:
        Back();
        return true;
    case VK_TAB:
        return true;
    default:
        return false;
    }
}

LRESULT CALLBACK StartSearch::FieldProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR data) {
    StartSearch* search = reinterpret_cast<StartSearch*>(data);
    if (search != nullptr && search->field_ == window) {
        if ((message == WM_KEYDOWN || message == WM_CHAR) && search->OnFieldKey(message, wParam)) return 0;
        if (message == WM_MOUSEWHEEL && search->results_ != nullptr)
            return SendMessageW(search->results_, message, wParam, lParam);
        LRESULT answer = 0;
        if (message == WM_GETOBJECT && AnswerSearchFieldObject(window, wParam, lParam, &answer)) return answer;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK StartSearch::PopupProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Taken once, at the creation: nothing later replaces the object.
    if (message == WM_NCCREATE && GetWindowLongPtrW(window, GWLP_USERDATA) == 0) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    StartSearch* search = SearchOf(window);
    if (search != nullptr && (search->window_ == window || search->window_ == nullptr))
        return search->OnPopup(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StartSearch::OnPopup(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kFieldId && HIWORD(wParam) == EN_CHANGE && !closing_ && !building_) Update();
        return 0;
    case WM_ACTIVATE:
        // A click elsewhere, or another window to the front: gone.
        if (LOWORD(wParam) == WA_INACTIVE && !closing_) PostMessageW(window, kCloseLater, 0, 0);
        else if (field_ != nullptr) SetFocus(field_);
        return 0;
    case WM_SETFOCUS:
        if (field_ != nullptr) SetFocus(field_);
        return 0;
    case kCloseLater:
        if (window_ == window && GetForegroundWindow() != window) Close(false);
        return 0;
    case WM_CTLCOLOREDIT:
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK StartSearch::ResultsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE && GetWindowLongPtrW(window, GWLP_USERDATA) == 0) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    StartSearch* search = SearchOf(GetParent(window));
    if (search != nullptr && search == SearchOf(window) && (search->results_ == window || search->results_ == nullptr))
        return search->OnResults(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT StartSearch::OnResults(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (dc != nullptr) {
            RECT client;
            GetClientRect(window, &client);
            // Drawn whole into a buffer, then copied in one piece.
            HDC buffer = CreateCompatibleDC(dc);
            HBITMAP bitmap = buffer != nullptr ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
            if (bitmap != nullptr) {
                HGDIOBJ old = SelectObject(buffer, bitmap);
                PaintResults(buffer, client);
                BitBlt(dc, 0, 0, client.right, client.bottom, buffer, 0, 0, SRCCOPY);
                SelectObject(buffer, old);
            } else {
                PaintResults(dc, client);
            }
            if (bitmap != nullptr) DeleteObject(bitmap);
            if (buffer != nullptr) DeleteDC(buffer);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_MOUSEMOVE: {
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // Only a pointer that moves chooses: not one the window opened under.
        if (at.x != lastPointer_.x || at.y != lastPointer_.y) {
            if (lastPointer_.x != -1) {
                int row = RowAt(at);
                if (row >= 0) Choose(row);
            }
            lastPointer_ = at;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        return 0;
    case WM_LBUTTONUP: {
        POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        int row = RowAt(at);
        if (row >= 0) Start(row);
        return 0;
    }
    case WM_MOUSEWHEEL: {
        const int steps = -static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
        int top = top_ + 3 * steps;
        if (top > RowCount() - VisibleRows()) top = RowCount() - VisibleRows();
        if (top < 0) top = 0;
        if (top != top_) {
            top_ = top;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case kStartRow:
        Start(static_cast<int>(wParam));
        return 0;
    case WM_GETOBJECT: {
        LRESULT answer = 0;
        if (AnswerSearchResultsObject(window, wParam, lParam, &answer)) return answer;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void StartSearch::PaintResults(HDC dc, const RECT& client) {
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    ScopedSelect font(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    const int padding = Scaled(window_ != nullptr ? window_ : results_, kPadding);
    if (RowCount() == 0) {
        RECT area = client;
        InflateRect(&area, -2 * padding, -padding);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        const WCHAR* hint = text_[0] != 0 ? L"Nothing found." : L"Type the name of a program, a document or a command.";
        DrawTextW(dc, hint, -1, &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
        return;
    }
    const int icon = GetSystemMetrics(SM_CXICON);
    const int visible = VisibleRows();
    for (int row = top_; row < RowCount() && row < top_ + visible; ++row) {
        RECT area = {client.left, (row - top_) * rowHeight_, client.right, (row - top_ + 1) * rowHeight_};
        const bool chosen = row == chosen_;
        if (chosen) FillRect(dc, &area, GetSysColorBrush(COLOR_HIGHLIGHT));
        DrawIconEx(dc, area.left + padding, area.top + (rowHeight_ - icon) / 2, RowIcon(row), icon, icon, 0,
                   nullptr, DI_NORMAL);
        WCHAR name[MAX_PATH + 520], folder[2 * MAX_PATH];
        RowName(row, name, MAX_PATH + 520);
        RowFolder(row, folder, 2 * MAX_PATH);
        RECT text = {area.left + 2 * padding + icon, area.top + padding, area.right - padding,
                     area.top + padding + lineHeight_};
        if (folder[0] == 0) {
            text.top = area.top;
            text.bottom = area.bottom;
        }
        SetTextColor(dc, GetSysColor(chosen ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextW(dc, name, -1, &text,
                  DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | (folder[0] == 0 ? DT_VCENTER : 0));
        if (folder[0] != 0) {
            OffsetRect(&text, 0, lineHeight_);
            SetTextColor(dc, GetSysColor(chosen ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
            DrawTextW(dc, folder, -1, &text, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
        }
    }
}
