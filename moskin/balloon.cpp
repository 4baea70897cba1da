#include "moskin/balloon.h"

#include <windows.h>
#include <shellapi.h>

#include <new>

#include "moskin/moskin.h"
#include "moskin/paint.h"

const char kBalloonClass[] = "MoskinBalloon";
const WCHAR kBalloonClassW[] = L"MoskinBalloon";

namespace {

// Sizes at 96 dots per inch.
const int kWidth = 280;
const int kPad = 8;
const int kStem = 14;      // the stem's height
const int kStemWidth = 16;
const int kCorner = 10;
// Where the balloon keeps the user's answer until its owner takes it.
const char kAnswerProperty[] = "MoskinBalloonAnswer";
// Side of the square close button, and through it the least height of the title row.
const int kClose = 16;

class Balloon final : public WindowHandler {
public:
    Balloon(HWND owner, const BalloonContent& content)
        : owner_(owner), flags_(content.infoFlags) {
        // The caller keeps its icon and may destroy it after the call, so the balloon takes a copy
        // and frees that in its destructor. If the copy fails, the balloon has no icon.
        if (content.image != nullptr) image_ = CopyIcon(content.image);
    }
    // The window, which owns the object from here on; null (and the object
    // freed) on failure.
    HWND Make(const BalloonContent& content, POINT anchor, bool above);

protected:
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ~Balloon() override {
        if (image_ != nullptr) DestroyIcon(image_);
        if (titleFont_ != nullptr) DeleteObject(titleFont_);
        if (textFont_ != nullptr) DeleteObject(textFont_);
    }
    HICON KindIcon() const;
    int IconSide() const;
    void Paint(HWND window);
    void Tell(WPARAM what) {
        if (window_ == nullptr) return;
        SetPropA(window_, kAnswerProperty, reinterpret_cast<HANDLE>(what));
        PostMessageA(owner_, MOSKIN_MSG_BALLOON, what, reinterpret_cast<LPARAM>(window_));
    }

    HWND owner_;
    HWND window_ = nullptr;
    UINT flags_;
    HICON image_ = nullptr;
    HFONT titleFont_ = nullptr;
    HFONT textFont_ = nullptr;
    RECT body_ = {};   // client coordinates of the rounded body
    RECT title_ = {};
    WCHAR titleText_[132] = L"";
    bool stemBelow_ = true;
    bool* gone_ = nullptr;  // set when the window took the object with it
};

// The mask removes size and other flags: warning (2) with the large flag (0x20) is 0x22 and still
// selects the warning icon. The system icons are shared and must not be destroyed; image_ belongs
// to the balloon and may be null.
HICON Balloon::KindIcon() const {
    switch (flags_ & NIIF_ICON_MASK) {
    case NIIF_INFO:
        return LoadIconA(nullptr, IDI_INFORMATION);
    case NIIF_WARNING:
        return LoadIconA(nullptr, IDI_WARNING);
    case NIIF_ERROR:
        return LoadIconA(nullptr, IDI_ERROR);
    case NIIF_USER:
        return image_;
    default:
        return nullptr;
    }
}

// Zero when there is no icon, which makes the layout leave out the icon's column.
int Balloon::IconSide() const {
    if (KindIcon() == nullptr) return 0;
    return (flags_ & NIIF_LARGE_ICON) ? GetSystemMetrics(SM_CXICON) : SmallIconSize();
}

HWND Balloon::Make(const BalloonContent& content, POINT anchor, bool above) {
    const DWORD ex = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    lstrcpynW(titleText_, content.title != nullptr ? content.title : L"", 132);
    bool gone = false;
    gone_ = &gone;
    HWND window = CreateWindowExW(ex, kBalloonClassW, titleText_, WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                                  0, 0, owner_, nullptr, MoskinModule(),
                                  static_cast<WindowHandler*>(this));
    if (gone) return nullptr;
    gone_ = nullptr;
    if (window == nullptr) {
        delete this;
        return nullptr;
    }
    window_ = window;
    titleFont_ = MakeBarFont(true);
    textFont_ = MakeBarFont(false);
    const int pad = Scaled(window, kPad), width = Scaled(window, kWidth);
    const int stem = Scaled(window, kStem), close = Scaled(window, kClose);
    const int side = IconSide();

    // The text's height at the balloon's width.
    HDC dc = GetDC(window);
    const int textLeft = pad + (side > 0 ? side + pad : 0);
    RECT titleArea = {textLeft, pad, width - pad - close - pad / 2, pad};
    RECT textArea = {textLeft, 0, width - pad, 0};
    HGDIOBJ old = SelectObject(dc, titleFont_);
    if (titleText_[0] != 0)
        DrawTextW(dc, titleText_, -1, &titleArea, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    titleArea.right = width - pad - close - pad / 2;
    if (titleArea.bottom < pad + close) titleArea.bottom = pad + close;
    SelectObject(dc, textFont_);
    const WCHAR* text = content.text != nullptr ? content.text : L"";
    textArea.top = titleArea.bottom + pad / 2;
    textArea.bottom = textArea.top;
    DrawTextW(dc, text, -1, &textArea, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    textArea.right = width - pad;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    int height = textArea.bottom + pad;
    if (height < pad + side + pad) height = pad + side + pad;
    title_ = titleArea;

    // Where it goes: the stem's tip at anchor, the body over anchor and
    // wholly on the monitor.
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    HMONITOR where = MonitorFromPoint(anchor, MONITOR_DEFAULTTONEAREST);
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(where, &monitor)) screen = monitor.rcMonitor;
    int left = anchor.x - width * 3 / 4;
    if (left + width > screen.right) left = screen.right - width;
    if (left < screen.left) left = screen.left;
    const int total = height + stem;
    const int top = above ? anchor.y - total : anchor.y;
    stemBelow_ = above;
    body_ = {0, above ? 0 : stem, width, above ? height : total};
    OffsetRect(&title_, 0, body_.top);
    OffsetRect(&textArea, 0, body_.top);

    // The shape: the rounded body and the stem, its tip at anchor.
    HRGN shape = CreateRoundRectRgn(body_.left, body_.top, body_.right + 1, body_.bottom + 1,
                                    Scaled(window, kCorner), Scaled(window, kCorner));
    int tipX = anchor.x - left;
    int baseX = tipX - Scaled(window, kStemWidth);
    if (baseX < Scaled(window, kCorner)) baseX = Scaled(window, kCorner);
    POINT stemPoints[3] = {{baseX, above ? height - 1 : stem + 1},
                           {baseX + Scaled(window, kStemWidth), above ? height - 1 : stem + 1},
                           {tipX, above ? total : 0}};
    HRGN stemShape = CreatePolygonRgn(stemPoints, 3, WINDING);
    if (shape != nullptr && stemShape != nullptr) CombineRgn(shape, shape, stemShape, RGN_OR);
    if (stemShape != nullptr) DeleteObject(stemShape);

    HWND closeButton = CreateWindowExA(0, "Button", "X", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_FLAT,
                                       width - pad - close, body_.top + pad, close, close, window,
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kBalloonCloseId)),
                                       MoskinModule(), nullptr);
    HWND textWindow = CreateWindowExW(0, L"Static", text, WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_NOTIFY,
                                      textArea.left, textArea.top, textArea.right - textArea.left,
                                      textArea.bottom - textArea.top, window,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kBalloonTextId)),
                                      MoskinModule(), nullptr);
    if (closeButton != nullptr) SendMessageA(closeButton, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_), 0);
    if (textWindow != nullptr) SendMessageA(textWindow, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_), 0);
    SetWindowPos(window, HWND_TOPMOST, left, top, width, total, SWP_NOACTIVATE);
    if (shape != nullptr && SetWindowRgn(window, shape, FALSE) == 0) DeleteObject(shape);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

void Balloon::Paint(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    HRGN outline = CreateRectRgn(0, 0, 0, 0);
    if (outline != nullptr && GetWindowRgn(window, outline) != ERROR)
        FrameRgn(dc, outline, GetSysColorBrush(COLOR_INFOTEXT), 1, 1);
    if (outline != nullptr) DeleteObject(outline);
    const int pad = Scaled(window, kPad), side = IconSide();
    if (HICON icon = KindIcon())
        DrawIconEx(dc, pad, body_.top + pad, icon, side, side, 0, nullptr, DI_NORMAL);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    HGDIOBJ old = SelectObject(dc, titleFont_);
    RECT title = title_;
    DrawTextW(dc, titleText_, -1, &title, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_VCENTER);
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

LRESULT Balloon::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONUP:
        Tell(kBalloonClicked);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kBalloonCloseId && HIWORD(wParam) == BN_CLICKED)
            Tell(kBalloonClosed);
        else if (LOWORD(wParam) == kBalloonTextId && HIWORD(wParam) == STN_CLICKED)
            Tell(kBalloonClicked);
        return 0;
    case WM_CTLCOLORSTATIC:
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOBK));
        SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_INFOTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK));
    case WM_NCDESTROY:
        RemovePropA(window, kAnswerProperty);
        window_ = nullptr;
        if (gone_ != nullptr) *gone_ = true;
        Retire();
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

WPARAM TakeBalloonAnswer(HWND balloon) {
    if (balloon == nullptr || !IsWindow(balloon)) return 0;
    // Only a balloon of this library on this thread holds an answer of ours.
    if (GetWindowThreadProcessId(balloon, nullptr) != GetCurrentThreadId()) return 0;
    const WPARAM answer = reinterpret_cast<WPARAM>(RemovePropA(balloon, kAnswerProperty));
    return answer == kBalloonClicked || answer == kBalloonClosed ? answer : 0;
}

// The content need only last for the call: the title, text and icon are all copied. The class must
// be registered before Make creates the window.
HWND ShowBalloon(HWND owner, const BalloonContent& content, POINT anchor, bool above) {
    if (!UseWindowClass(kBalloonClass, WindowHandler::Procedure, CS_SAVEBITS)) return nullptr;
    Balloon* balloon = new (std::nothrow) Balloon(owner, content);
    if (balloon == nullptr) return nullptr;
    return balloon->Make(content, anchor, above);
}
