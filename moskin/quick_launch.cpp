// Quick launch (index 4): one small flat button per item of the launch
// tree's "Quick Launch" entry, with the item's icon and its name as text and
// tooltip; a click runs the item through the tree's Execute. Without items
// it takes no room.
#include <new>

#include "moskin/accessible.h"
#include "moskin/paint.h"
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

class QuickLaunch final : public PluginBase {
public:
    QuickLaunch() : PluginBase("Quick Launch") {}

protected:
    HWND MakeWindow(HWND bar) override;
    SIZE WantedSize() override;
    void Arrange() override;
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    ~QuickLaunch() override = default;
    LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int FindButton(HWND window) const;
    void Run(int index);
    void PaintButton(HWND window);

    ShellTree* tree_ = nullptr;
    PodArray<QuickButton> buttons_;
    HWND tooltip_ = nullptr;
    HWND hot_ = nullptr;   // the button under the pointer
    HWND held_ = nullptr;  // the button the left button went down on
    bool heldInside_ = false;
};

HWND QuickLaunch::MakeWindow(HWND bar) {
    if (!UseWindowClass(kBandClass, WindowHandler::Procedure, 0) ||
        !UseWindowClass(kButtonClass, WindowHandler::Procedure, 0))
        return nullptr;
    HWND band = MakeOwnWindow(kBandClass, bar, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    if (band == nullptr) return nullptr;
    window_ = band;
    tooltip_ = MakeTooltip(band);
    tree_ = ShellTreeNamed("launch");
    LaunchNode* folder = nullptr;
    if (tree_ != nullptr && SUCCEEDED(tree_->Find("Quick Launch", &folder)) && folder != nullptr) {
        // The tree never changes while the shell runs: the buttons are made once.
        for (const LaunchNode* node = folder->firstChild; node != nullptr; node = node->next) {
            HWND button = MakeOwnWindow(kButtonClass, band, node->name != nullptr ? node->name : "",
                                        WS_CHILD | WS_VISIBLE);
            if (button == nullptr) break;
            if (!buttons_.Append({button, node})) {
                DestroyWindow(button);
                break;
            }
            AddTool(tooltip_, band, button);
        }
    }
    return band;
}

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
    tree_->Execute(const_cast<LaunchNode*>(buttons_[index].node), WM_LBUTTONUP);
}

void QuickLaunch::PaintButton(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    int i = FindButton(window);
    if (dc == nullptr || i < 0) return;
    RECT area = paint.Client();
    const bool pushed = held_ == window && heldInside_;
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
    int x = (area.right - size) / 2 + (pushed ? 1 : 0);
    int y = (area.bottom - size) / 2 + (pushed ? 1 : 0);
    DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
}

LRESULT QuickLaunch::OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE: {
        if (hot_ != window) {
            HWND old = hot_;
            hot_ = window;
            if (old != nullptr) InvalidateRect(old, nullptr, FALSE);
            InvalidateRect(window, nullptr, FALSE);
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
        }
        if (held_ == window) {
            RECT client;
            GetClientRect(window, &client);
            POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            bool inside = PtInRect(&client, at) != FALSE;
            if (inside != heldInside_) {
                heldInside_ = inside;
                InvalidateRect(window, nullptr, FALSE);
            }
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        if (hot_ == window) {
            hot_ = nullptr;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case WM_LBUTTONDOWN:
        held_ = window;
        heldInside_ = true;
        SetCapture(window);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP:
        if (held_ == window) {
            bool inside = heldInside_;
            held_ = nullptr;
            ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            if (inside) Run(FindButton(window));
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (held_ == window) {
            held_ = nullptr;
            InvalidateRect(window, nullptr, FALSE);
        }
        return 0;
    case BM_CLICK:
        Run(FindButton(window));
        return 0;
    case BM_GETSTATE:
        return held_ == window && heldInside_ ? BST_PUSHED : 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintButton(window);
        return 0;
    case WM_GETOBJECT: {
        LRESULT answer = 0;
        if (AnswerButtonObject(window, wParam, lParam, &answer)) return answer;
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT QuickLaunch::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != window_ && window_ != nullptr)
        return OnButtonMessage(window, message, wParam, lParam);
    switch (message) {
    case WM_NOTIFY: {
        HWND tool = nullptr;
        if (IsTooltipTextRequest(lParam, &tool)) {
            int i = FindButton(tool);
            AnswerTooltip(lParam, i >= 0 && buttons_[i].node->name != nullptr
                                      ? buttons_[i].node->name
                                      : "");
            return 0;
        }
        break;
    }
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        BufferedPaint paint(window);
        return 0;
    }
    case WM_DESTROY:
        if (tooltip_ != nullptr) DestroyWindow(tooltip_);
        tooltip_ = nullptr;
        buttons_.Clear();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewQuickLaunchPlugin() {
    return new (std::nothrow) QuickLaunch();
}
