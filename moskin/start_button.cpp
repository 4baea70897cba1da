// The start button (index 5): a button at the start of the bar that opens
// the start menu on a press, on Ctrl+Esc, or as an accessibility client's
// default action.
#include <new>

#include "moskin/chrome.h"
#include "moskin/paint.h"
#include "moskin/plugin_base.h"
#include "moskin/start_menu.h"

namespace {

const char kStartClass[] = "MoskinStartButton";
const char kStartText[] = "Start";
// The hotkey's identifier on the button's window (an application's range).
const int kHotkey = 0xB5A7;

// Sizes at 96 dots per inch.
const int kPadding = 4;
const int kMinHeight = 24;

class StartButton final : public PluginBase {
public:
    StartButton() : PluginBase("Start Button") {}

protected:
    HWND MakeWindow(HWND bar) override;
    SIZE WantedSize() override;
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ~StartButton() override {
        if (bold_ != nullptr) DeleteObject(bold_);
    }
    void OpenMenu();
    void Paint(HWND window);
    HICON Logo() const;

    StartMenu menu_;
    HFONT bold_ = nullptr;
    bool pressed_ = false;
};

HWND StartButton::MakeWindow(HWND bar) {
    if (!UseWindowClass(kStartClass, WindowHandler::Procedure, 0)) return nullptr;
    bold_ = MakeBarFont(true);
    HWND button = MakeOwnWindow(kStartClass, bar, kStartText, WS_CHILD | WS_VISIBLE);
    if (button == nullptr) return nullptr;
    // Ctrl+Esc, as users know it. Another program (or another start button)
    // may hold it already; the button works by the mouse all the same.
    if (!RegisterHotKey(button, kHotkey, MOD_CONTROL, VK_ESCAPE))
        OutputDebugStringA("Moskin: Ctrl+Esc is taken; the start menu opens by its button only\n");
    return button;
}

HICON StartButton::Logo() const {
    int size = SmallIconSize();
    return static_cast<HICON>(LoadImageA(nullptr, IDI_WINLOGO, IMAGE_ICON, size, size, LR_SHARED));
}

SIZE StartButton::WantedSize() {
    SIZE size = {0, Scaled(window_, kMinHeight)};
    WindowDc dc(window_);
    SIZE text = {0, 0};
    if (dc.Dc() != nullptr) {
        ScopedSelect font(dc.Dc(), bold_);
        GetTextExtentPoint32A(dc.Dc(), kStartText, lstrlenA(kStartText), &text);
    }
    const int padding = Scaled(window_, kPadding);
    size.cx = 3 * padding + SmallIconSize() + text.cx + 2;
    if (text.cy + Scaled(window_, 10) > size.cy) size.cy = text.cy + Scaled(window_, 10);
    return size;
}

void StartButton::OpenMenu() {
    if (menu_.IsOpen() || window_ == nullptr) return;
    pressed_ = true;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    RECT anchor;
    GetWindowRect(window_, &anchor);
    HWND window = window_;
    menu_.Open(window, anchor, edge_);
    // A press on this button that closed the menu is still waiting in the
    // queue: taken out, it does not open the menu again. A press after the
    // menu closed in any other way opens it at once.
    MSG press;
    PeekMessageA(&press, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
    pressed_ = false;
    InvalidateRect(window, nullptr, FALSE);
}

void StartButton::Paint(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT area = paint.Client();
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed_ ? DFCS_PUSHED : 0));
    const int padding = Scaled(window, kPadding);
    InflateRect(&area, -padding, -2);
    if (pressed_) OffsetRect(&area, 1, 1);
    const int size = SmallIconSize();
    DrawIconEx(dc, area.left, area.top + (area.bottom - area.top - size) / 2, Logo(), size, size, 0,
               nullptr, DI_NORMAL);
    area.left += size + padding;
    ScopedSelect font(dc, bold_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, kStartText, -1, &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT StartButton::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (menu_.HandleMenuMessage(message, wParam, lParam, &answer)) return answer;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OpenMenu();
        return 0;
    case WM_HOTKEY:
        if (wParam == kHotkey) OpenMenu();
        return 0;
    case BM_CLICK:
        OpenMenu();
        return 0;
    case BM_GETSTATE:
        return pressed_ ? BST_PUSHED : 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        UnregisterHotKey(window, kHotkey);
        return 0;
    default:
        break;
    }
    if (HandleButtonDefault(window, message, wParam, lParam, &answer)) return answer;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewStartButtonPlugin() {
    return new (std::nothrow) StartButton();
}
