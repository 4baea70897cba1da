// The start button (index 5): a button at the start of the bar that opens
// the start menu on a press, on Ctrl+Esc, on the Windows key pressed and
// released alone, on Enter or Space with the keyboard on it (Shift+Tab from
// the task buttons), or as an accessibility client's default action, and the
// menu's search on Win+S.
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
// Win+S: the start menu's search.
const int kSearchHotkey = 0xB5A9;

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
    // before: the window to give the front back to when the bar has it now.
    void OpenMenu(HWND before = nullptr);
    void OpenSearch();
    void PressedByKeys(HWND before) override { OpenMenu(before); }
    void Paint(HWND window);

    // The Windows key alone opens the menu of the button that was made
    // first and is still there; one keyboard hook serves them all.
    static LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI Watch(void*);
    void Link(HWND button);
    void Unlink();
    static void Target();
    static StartButton* first_;
    // The hook runs on a thread of its own that does nothing else, so every
    // key of the session passes it at once, however busy the shell's thread.
    static HANDLE watcher_;
    static DWORD watcherId_;
    static HWND volatile target_;
    static bool windowsDown_;
    static bool windowsAlone_;
    // Set by the watching thread when the key went up alone, taken by the
    // button that the message wakes.
    static LONG volatile keyAlonePending_;
    StartButton* next_ = nullptr;
    HWND button_ = nullptr;  // the window the key opens the menu of
    bool linked_ = false;
    HICON Logo() const;

    StartMenu menu_;
    HFONT bold_ = nullptr;
    bool pressed_ = false;
};

StartButton* StartButton::first_ = nullptr;
HANDLE StartButton::watcher_ = nullptr;
DWORD StartButton::watcherId_ = 0;
HWND volatile StartButton::target_ = nullptr;
bool StartButton::windowsDown_ = false;
bool StartButton::windowsAlone_ = false;
LONG volatile StartButton::keyAlonePending_ = 0;

void StartButton::Link(HWND button) {
    if (linked_) return;
    linked_ = true;
    button_ = button;
    StartButton** at = &first_;
    while (*at != nullptr) at = &(*at)->next_;
    *at = this;
    Target();
    if (watcher_ == nullptr) {
        // Waited for until its hook is in place, so that the key works as
        // soon as the button shows.
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        watcher_ = CreateThread(nullptr, 0, Watch, ready, 0, &watcherId_);
        if (watcher_ == nullptr)
            OutputDebugStringA("Moskin: no keyboard watch; the Windows key alone opens nothing\n");
        else if (ready != nullptr)
            WaitForSingleObject(ready, 2000);
        if (ready != nullptr) CloseHandle(ready);
    }
}

void StartButton::Target() {
    HWND target = first_ != nullptr ? first_->button_ : nullptr;
    InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&target_), target);
}

DWORD WINAPI StartButton::Watch(void* ready) {
    HMODULE self = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&Watch), &self);
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHook, self, 0);
    if (hook == nullptr)
        OutputDebugStringA("Moskin: no keyboard hook; the Windows key alone opens nothing\n");
    // The thread's queue exists from here on, for the quit message.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    if (ready != nullptr) SetEvent(static_cast<HANDLE>(ready));
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    return 0;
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
    Target();
    if (first_ == nullptr && watcher_ != nullptr) {
        // Ended before the library can go: its code runs on that thread.
        while (!PostThreadMessageA(watcherId_, WM_QUIT, 0, 0) &&
               WaitForSingleObject(watcher_, 10) == WAIT_TIMEOUT) {
        }
        WaitForSingleObject(watcher_, INFINITE);
        CloseHandle(watcher_);
        watcher_ = nullptr;
        watcherId_ = 0;
    }
}

// Only watches: every key goes on to the programs as before. Runs on the
// watching thread; its state is that thread's alone.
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
            HWND target = target_;
            if (windowsDown_ && windowsAlone_ && target != nullptr) {
                // The key's news is kept here: the posted number only wakes
                // the button, which any program could post.
                InterlockedExchange(&keyAlonePending_, 1);
                PostMessageA(target, kWindowsKeyAlone, 0, 0);
            }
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
    if (!RegisterHotKey(button, kSearchHotkey, MOD_WIN, 'S'))
        OutputDebugStringA("Moskin: Win+S is taken; the search opens from the start menu only\n");
    Link(button);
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

void StartButton::OpenMenu(HWND before) {
    if (menu_.IsOpen() || window_ == nullptr) return;
    pressed_ = true;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
    RECT anchor;
    GetWindowRect(window_, &anchor);
    HWND window = window_;
    menu_.Open(window, anchor, edge_, before);
    // A press on this button that closed the menu is still waiting in the
    // queue: taken out, it does not open the menu again. A press after the
    // menu closed in any other way opens it at once.
    MSG press;
    PeekMessageA(&press, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
    pressed_ = false;
    InvalidateRect(window, nullptr, FALSE);
}

void StartButton::OpenSearch() {
    if (menu_.IsOpen() || window_ == nullptr) return;
    RECT anchor;
    GetWindowRect(window_, &anchor);
    menu_.OpenSearch(window_, anchor, edge_);
    InvalidateRect(window_, nullptr, FALSE);
}

void StartButton::Paint(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT area = paint.Client();
    const bool pressed = pressed_ || menu_.Searching();
    DrawFrameControl(dc, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    DrawStopFocus(dc, area);
    const int padding = Scaled(window, kPadding);
    InflateRect(&area, -padding, -2);
    if (pressed) OffsetRect(&area, 1, 1);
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
    if (menu_.HandleMenuMessage(window, message, wParam, lParam, &answer)) return answer;
    if (HandleStopKeys(window, message, wParam, lParam, window, &answer)) return answer;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OpenMenu();
        return 0;
    case WM_HOTKEY:
        if (wParam == kHotkey) OpenMenu();
        if (wParam == kSearchHotkey) OpenSearch();
        return 0;
    case kWindowsKeyAlone:
        if (InterlockedExchange(&keyAlonePending_, 0) == 0) return 0;
        // As on the platform, the key alone also closes the open menu.
        if (menu_.IsOpen())
            EndMenu();
        else
            OpenMenu();
        return 0;
    case BM_CLICK:
        OpenMenu();
        return 0;
    case StartSearch::kMenuAgain:
        // Esc in the search: back to the menu.
        OpenMenu();
        return 0;
    case BM_GETSTATE:
        return pressed_ || menu_.Searching() ? BST_PUSHED : 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        UnregisterHotKey(window, kHotkey);
        UnregisterHotKey(window, kSearchHotkey);
        Unlink();
        return 0;
    default:
        break;
    }
    if (HandleButtonDefault(window, message, wParam, lParam, &answer)) return answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewStartButtonPlugin() {
    return new (std::nothrow) StartButton();
}
