// Quick launch (index 4): one small flat button per item of the launch
// tree's "Quick Launch" entry, with the item's icon and its name as text and
// tooltip; a click runs the item through the tree's Execute. Without items
// it takes no room.
#include <new>

#include "moskin/chrome.h"
#include "moskin/paint.h"
#include "moskin/launch_run.h"
#include "moskin/plugin_base.h"
#include "moskin/pod_array.h"
#include "moskin/shell_icons.h"
#include "moskin/shell_link.h"

namespace {

const char kBandClass[] = "MoskinQuickLaunch";
const char kButtonClass[] = "MoskinQuickButton";

// Sizes at 96 dots per inch.
const int kCell = 24;
const int kPadding = 2;
const int kMinHeight = 24;

struct QuickButton {
    HWND window;
    const LaunchNode* node;  // the tree's own: it lives until the shell stops
};

class QuickLaunch final : public ButtonBand {
public:
    QuickLaunch() : ButtonBand("Quick Launch") {}

protected:
    HWND MakeWindow(HWND bar) override;
    SIZE WantedSize() override;
    void Arrange() override;
    LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    const WCHAR* TipOf(HWND button) override;

private:
    ~QuickLaunch() override = default;
    int FindButton(HWND window) const;
    void Run(int index);
    void PaintButton(HWND window);

    ShellTree* tree_ = nullptr;
    PodArray<QuickButton> buttons_;
    HWND hot_ = nullptr;  // the button under the pointer
    HeldButton held_;
};

HWND QuickLaunch::MakeWindow(HWND bar) {
    if (!UseWindowClass(kBandClass, WindowHandler::Procedure, 0) ||
        !UseWindowClass(kButtonClass, WindowHandler::Procedure, 0))
        return nullptr;
    HWND band = MakeBand(bar, kBandClass);
    if (band == nullptr) return nullptr;
    tree_ = ShellTreeNamed("launch");
    LaunchNode* folder = nullptr;
    if (tree_ != nullptr && SUCCEEDED(tree_->Find("Quick Launch", &folder)) && folder != nullptr) {
        // The tree never changes while the shell runs: the buttons are made once.
        for (const LaunchNode* node = folder->firstChild; node != nullptr; node = node->next) {
            HWND button = MakeButton(kButtonClass, "", WS_CHILD | WS_VISIBLE);
            if (button != nullptr) {
                WCHAR name[MAX_PATH];
                WideOrAnsi(LaunchNodeWide(node)->name, node->name, name, MAX_PATH);
                SetWindowTextW(button, name);
            }
            if (button == nullptr) break;
            if (!buttons_.Append({button, node})) {
                DropButton(button);
                break;
            }
        }
    }
    return band;
}

// Three buttons at 96 dots per inch want 3 * 24 + 2 * 2 = 76 pixels; at 120 they want 3 * 30 + 2 *
// 3 = 96. Cell and padding are scaled separately, as in Arrange, so that rounding cannot make the
// two disagree.
SIZE QuickLaunch::WantedSize() {
    SIZE size = {0, Scaled(window_, kMinHeight)};
    if (buttons_.Count() > 0)
        size.cx = buttons_.Count() * Scaled(window_, kCell) + 2 * Scaled(window_, kPadding);
    return size;
}

void QuickLaunch::Arrange() {
    if (window_ == nullptr) return;
    RECT client;
    GetClientRect(window_, &client);
    const int cell = Scaled(window_, kCell), padding = Scaled(window_, kPadding);
    // A failed DeferWindowPos answers null and the batch is lost, so the loop stops and
    // EndDeferWindowPos is skipped. At 96 dots per inch the third button starts at 2 + 2 * 24 =
    // 50.
    HDWP defer = BeginDeferWindowPos(buttons_.Count());
    for (int i = 0; i < buttons_.Count() && defer != nullptr; ++i)
        defer = DeferWindowPos(defer, buttons_[i].window, nullptr, padding + i * cell, 0, cell,
                               client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    if (defer != nullptr) EndDeferWindowPos(defer);
}

int QuickLaunch::FindButton(HWND window) const {
    for (int i = 0; i < buttons_.Count(); ++i)
        if (buttons_[i].window == window) return i;
    return -1;
}

void QuickLaunch::Run(int index) {
    if (index < 0 || tree_ == nullptr) return;
    RunOrTell(tree_, buttons_[index].node, WM_LBUTTONUP, window_);
}

void QuickLaunch::PaintButton(HWND window) {
    // Built before the checks, so that the bar's background is painted even when no button
    // matches.
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    int i = FindButton(window);
    if (dc == nullptr || i < 0) return;
    RECT area = paint.Client();
    const bool pushed = held_.Pushed(window);
    // Flat until the pointer is over it, as on a toolbar.
    if (pushed)
        DrawEdge(dc, &area, BDR_SUNKENOUTER, BF_RECT);
    else if (hot_ == window)
        DrawEdge(dc, &area, BDR_RAISEDINNER, BF_RECT);
    const LaunchNode* node = buttons_[i].node;
    HICON icon = node->smallIcon != nullptr
                     ? node->smallIcon
                     : SmallShellIcon(node->isFolder ? SHELL_ICON_FOLDER : SHELL_ICON_DOCUMENT);
    const int size = SmallIconSize();
    // A pushed icon moves one pixel right and down: 16 pixels wide in a cell of 24, it starts at
    // 4, or at 5 while pushed.
    int x = (area.right - size) / 2 + (pushed ? 1 : 0);
    int y = (area.bottom - size) / 2 + (pushed ? 1 : 0);
    DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
}

LRESULT QuickLaunch::OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE: {
        // Leave tracking ends with each WM_MOUSELEAVE, so it is asked for again when the pointer
        // enters; moves within the hot button skip this.
        if (hot_ != window) {
            HWND old = hot_;
            hot_ = window;
            if (old != nullptr) InvalidateRect(old, nullptr, FALSE);
            InvalidateRect(window, nullptr, FALSE);
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
        }
        held_.Move(window, lParam);
        return 0;
    }
    case WM_MOUSELEAVE:
        // Another button may have become hot already, and its mark must stay.
        if (hot_ == window) {
            hot_ = nullptr;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        held_.Press(window);
        return 0;
    case WM_LBUTTONUP:
        if (held_.Release(window)) Run(FindButton(window));
        return 0;
    case WM_CAPTURECHANGED:
        held_.Lose(window);
        return 0;
    // Runs the item by message alone, without the pointer or held_.
    case BM_CLICK:
        Run(FindButton(window));
        return 0;
    case BM_GETSTATE:
        return held_.Pushed(window) ? BST_PUSHED : 0;
    case WM_PAINT:
        PaintButton(window);
        return 0;
    default:
        break;
    }
    return ButtonDefault(window, message, wParam, lParam);
}

const WCHAR* QuickLaunch::TipOf(HWND button) {
    int i = FindButton(button);
    if (i < 0) return L"";
    static WCHAR name[MAX_PATH];
    WideOrAnsi(LaunchNodeWide(buttons_[i].node)->name, buttons_[i].node->name, name, MAX_PATH);
    return name;
}

LRESULT QuickLaunch::OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The band gets WM_DESTROY before its child windows do, so from here on FindButton answers -1
    // for them and their last messages reach no record. OnMessage destroys the tooltip after this
    // returns.
    if (message == WM_DESTROY) {
        buttons_.Clear();
        return 0;
    }
    return BandDefault(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewQuickLaunchPlugin() {
    // A failed allocation gives null without running the constructor, so PluginObjectMade has
    // counted nothing, and DllGetObject answers E_OUTOFMEMORY.
    return new (std::nothrow) QuickLaunch();
}
