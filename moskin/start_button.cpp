// The start button (index 5): a button at the start of the bar that opens
// the start menu on a press, on Ctrl+Esc, on the Windows key pressed and
// released alone, or as an accessibility client's default action.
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

// Posted to the button when the Windows key went up with no other key
// pressed since it went down.
const UINT kWindowsKeyAlone = WM_APP + 0x5A7;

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
        Unlink();
        if (bold_ != nullptr) DeleteObject(bold_);
    }
    void OpenMenu();
    void Paint(HWND window);

    // The Windows key alone opens the menu of the button that was made
    // first and is still there; one keyboard hook serves them all.
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    void Link();
    void Unlink();
    static StartButton* first_;
    static HHOOK hook_;
    static bool windowsDown_;
    static bool windowsAlone_;
    StartButton* next_ = nullptr;
    bool linked_ = false;
    HICON Logo() const;

    StartMenu menu_;
    HFONT bold_ = nullptr;
    bool pressed_ = false;
};

StartButton* StartButton::first_ = nullptr;
HHOOK StartButton::hook_ = nullptr;
bool StartButton::windowsDown_ = false;
bool StartButton::windowsAlone_ = false;

void StartButton::Link() {
    if (linked_) return;
    linked_ = true;
    StartButton** at = &first_;
    while (*at != nullptr) at = &(*at)->next_;
    *at = this;
    if (hook_ == nullptr) {
        hook_ = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHook, GetModuleHandleA(nullptr), 0);
        if (hook_ == nullptr)
            OutputDebugStringA("Moskin: no keyboard hook; the Windows key alone opens nothing\n");
    }
}

void StartButton::Unlink() {
    if (!linked_) return;
    linked_ = false;
    for (StartButton** at = &first_; *at != nullptr; at = &(*at)->next_) {
        if (*at == this) {
            *at = next_;
            break;
        }
    }
    if (first_ == nullptr && hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
    }
}

// Only watches: every key goes on to the programs as before.
LRESULT CALLBACK StartButton::KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && lParam != 0) {
        const KBDLLHOOKSTRUCT* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool windowsKey = key->vkCode == VK_LWIN || key->vkCode == VK_RWIN;
        const bool down = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
        const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
        if (windowsKey && down) {
            // A held key repeats its down: only the first one starts over.
            if (!windowsDown_) windowsAlone_ = true;
            windowsDown_ = true;
        } else if (windowsKey && up) {
            if (windowsDown_ && windowsAlone_ && first_ != nullptr && first_->window_ != nullptr)
                PostMessageA(first_->window_, kWindowsKeyAlone, 0, 0);
            windowsDown_ = false;
            windowsAlone_ = false;
        } else if (down) {
            // Win+E, Win+R and the like are combinations, not the key alone.
            windowsAlone_ = false;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HWND StartButton::MakeWindow(HWND bar) {
    if (!UseWindowClass(kStartClass, WindowHandler::Procedure, 0)) return nullptr;
    bold_ = MakeBarFont(true);
    HWND button = MakeOwnWindow(kStartClass, bar, kStartText, WS_CHILD | WS_VISIBLE);
    if (button == nullptr) return nullptr;
    // Ctrl+Esc, as users know it. Another program (or another start button)
    // may hold it already; the button works by the mouse all the same.
    if (!RegisterHotKey(button, kHotkey, MOD_CONTROL, VK_ESCAPE))
        OutputDebugStringA("Moskin: Ctrl+Esc is taken; the start menu opens by its button only\n");
    Link();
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
    case kWindowsKeyAlone:
        // As on the platform, the key alone also closes the open menu.
        if (menu_.IsOpen())
            EndMenu();
        else
            OpenMenu();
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
        Unlink();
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
