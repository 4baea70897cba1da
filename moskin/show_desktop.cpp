// Show Desktop (index 6): a narrow button at the end of the bar that does
// what Win+D does: every window minimized, and a second click brings them
// back as they were.
#include <new>

#include "moskin/chrome.h"
#include "moskin/paint.h"
#include "moskin/plugin_base.h"

namespace {

const char kBandClass[] = "MoskinShowDesktop";
const char kButtonClass[] = "MoskinShowDesktopButton";
const char kText[] = "Show Desktop";

// Sizes at 96 dots per inch.
const int kWidth = 14;
const int kMinHeight = 24;

class ShowDesktop final : public ButtonBand {
public:
    ShowDesktop() : ButtonBand(kText) {}

protected:
    HWND MakeWindow(HWND bar) override {
        if (!UseWindowClass(kBandClass, WindowHandler::Procedure, 0) ||
            !UseWindowClass(kButtonClass, WindowHandler::Procedure, 0))
            return nullptr;
        HWND band = MakeBand(bar, kBandClass);
        if (band == nullptr) return nullptr;
        button_ = MakeButton(kButtonClass, kText, WS_CHILD | WS_VISIBLE);
        return band;
    }
    SIZE WantedSize() override { return SIZE{Scaled(window_, kWidth), Scaled(window_, kMinHeight)}; }
    void Arrange() override {
        if (window_ == nullptr || button_ == nullptr) return;
        RECT client;
        GetClientRect(window_, &client);
        SetWindowPos(button_, nullptr, 0, 0, client.right, client.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(button_, nullptr, TRUE);
    }
    LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        // Tab along the bar reaches it too.
        LRESULT answer = 0;
        if (HandleStopKeys(window, message, wParam, lParam, button_, &answer)) return answer;
        if (message == WM_DESTROY) {
            button_ = nullptr;
            return 0;
        }
        return BandDefault(window, message, wParam, lParam);
    }
    LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    const WCHAR* TipOf(HWND) override { return L"Show Desktop"; }

private:
    ~ShowDesktop() override = default;
    // The desktop's own command, as Win+D reaches it.
    static void Toggle() {
        HWND desktop = DesktopWindowOfShell();
        if (desktop != nullptr) PostMessageA(desktop, WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'D'));
    }
    void Paint(HWND window) {
        BufferedPaint paint(window);
        HDC dc = paint.Dc();
        if (dc == nullptr) return;
        RECT area = paint.Client();
        DrawFrameControl(dc, &area, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (held_.Pushed(window) ? DFCS_PUSHED : 0));
        DrawStopFocus(dc, area);
    }
    // Enter or Space does what a click does.
    void PressedByKeys(HWND) override { Toggle(); }

    HWND button_ = nullptr;
    HeldButton held_;
};

LRESULT ShowDesktop::OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    // Where a quick second press arrives as a double click, it counts as a press like the first.
    case WM_LBUTTONDBLCLK:
        held_.Press(window);
        return 0;
    case WM_MOUSEMOVE:
        held_.Move(window, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (held_.Release(window)) Toggle();
        return 0;
    // Losing the capture ends the hold without a toggle, since no release will follow here.
    case WM_CAPTURECHANGED:
        held_.Lose(window);
        return 0;
    // A click sent by a program has no press or release, so it toggles directly.
    case BM_CLICK:
        Toggle();
        return 0;
    case BM_GETSTATE:
        return held_.Pushed(window) ? BST_PUSHED : 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    default:
        break;
    }
    return ButtonDefault(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewShowDesktopPlugin() {
    // Null when memory runs out, instead of an exception.
    return new (std::nothrow) ShowDesktop();
}
