#include "moskin/plugin_base.h"

#include "core/pointer_messages.h"

#include <shellapi.h>

#include "moskin/chrome.h"
#include "moskin/paint.h"

PluginBase::PluginBase(LPCSTR title) : title_(title) {
    PluginObjectMade();
}

PluginBase::~PluginBase() = default;

HRESULT PluginBase::GetSize(SIZE* size) {
    if (size == nullptr) return E_POINTER;
    // The size is being read now, so a change after this needs a new request.
    layoutAsked_ = false;
    *size = WantedSize();
    return S_OK;
}

HRESULT PluginBase::SetBounds(const RECT* bounds) {
    if (bounds == nullptr || window_ == nullptr) return E_INVALIDARG;
    SetWindowPos(window_, nullptr, bounds->left, bounds->top, bounds->right - bounds->left,
                 bounds->bottom - bounds->top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Arrange();
    return S_OK;
}

LRESULT PluginBase::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != PLUGIN_MSG_EDGE) return 0;
    UINT edge = wParam == ABE_BOTTOM ? ABE_BOTTOM : ABE_TOP;
    if (edge != edge_) {
        edge_ = edge;
        EdgeChanged();
    }
    return 1;
}

HRESULT PluginBase::GetTitle(LPSTR buffer, LONG size) {
    if (buffer == nullptr || size <= 0) return E_INVALIDARG;
    lstrcpynA(buffer, title_, size);
    return S_OK;
}

HRESULT PluginBase::Attach(PluginHost* host, LONG, LONG, LPCSTR) {
    if (host == nullptr) return E_INVALIDARG;
    // host_ stays set even when a step below fails, so Attach cannot be repeated on the same
    // object.
    if (host_ != nullptr) return E_UNEXPECTED;
    host_ = host;
    HWND bar = host->GetWindow();
    if (bar == nullptr) return E_FAIL;
    window_ = MakeWindow(bar);
    return window_ != nullptr ? S_OK : E_OUTOFMEMORY;
}

// DestroyWindow comes first, while the object can still handle WM_DESTROY. Retire may delete the
// object, so nothing after it touches a member. PluginObjectGone balances the constructor's
// PluginObjectMade.
HRESULT PluginBase::Release() {
    if (window_ != nullptr) DestroyWindow(window_);
    window_ = nullptr;
    host_ = nullptr;
    Retire();
    PluginObjectGone();
    return S_OK;
}

void PluginBase::AskForLayout() {
    if (layoutAsked_ || host_ == nullptr) return;
    // Set only when the post succeeded; otherwise one failed post would block the later requests.
    layoutAsked_ = host_->PostMessage(HOST_MSG_LAYOUT, 0, 0) != FALSE;
}

HWND PluginBase::MakeOwnWindow(LPCSTR className, HWND parent, LPCSTR text, DWORD style,
                               DWORD exStyle) {
    // The cast matters: WindowHandler is the second base, so its address can differ from this, and
    // Procedure reads the parameter back as a WindowHandler.
    return CreateWindowExA(exStyle, className, text, style, 0, 0, 0, 0, parent, nullptr,
                           MoskinModule(), static_cast<WindowHandler*>(this));
}

namespace {

// The band's tooltip window is made once the bar has been painted: a
// tooltip is a top-level window, and making one takes longer than the rest
// of a plugin's start. A timer's message comes after the first paint.
const UINT_PTR kTooltipTimer = 0x7E01;
const DWORD kTooltipDelay = 10;
// Marks a button made before the tooltip, to be added to it then.
const char kToolWaiting[] = "MoskinToolWaiting";

}  // namespace

void ButtonBand::MakeTooltipNow() {
    KillTimer(window_, kTooltipTimer);
    if (tooltip_ != nullptr || window_ == nullptr) return;
    tooltip_ = MakeTooltip(window_);
    for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (RemovePropA(child, kToolWaiting) != nullptr) AddTool(tooltip_, window_, child);
    }
}

namespace {

// The window PassKeys is asking now. A post of the same number, or a send
// from another program, is no ask: a post never arrives while the ask is
// sent, and the library's copy of the posted-message filter is not the
// one the shell's thread runs.
HWND g_keysAsked = nullptr;

}  // namespace

UINT PluginBase::TakeKeysMessage() {
    static const UINT message = RegisterWindowMessageA("MoskinTakeKeys");
    return message;
}

bool PluginBase::AsksForKeys(HWND window, UINT message, LPARAM lParam) {
    if (message != TakeKeysMessage() || message == 0 || window == nullptr ||
        window != g_keysAsked || !SentFromOwnThread(window, message, lParam))
        return false;
    g_keysAsked = nullptr;  // taken once
    return true;
}

void PluginBase::TakeKeyboard() {
    if (window_ == nullptr) return;
    HWND bar = GetAncestor(window_, GA_ROOT);
    if (GetForegroundWindow() != bar) SetForegroundWindow(bar);
    SetFocus(window_);
}

bool PluginBase::PassKeys(bool forward, HWND before) {
    HWND bar = window_ != nullptr ? GetParent(window_) : nullptr;
    if (bar == nullptr) return false;
    RECT own;
    GetWindowRect(window_, &own);
    // The bands along the bar from here, nearest first.
    HWND bands[64];
    LONG lefts[64];
    int count = 0;
    for (HWND band = ::GetWindow(bar, GW_CHILD); band != nullptr && count < 64;
         band = ::GetWindow(band, GW_HWNDNEXT)) {
        if (band == window_ || !IsWindowVisible(band)) continue;
        RECT rect;
        GetWindowRect(band, &rect);
        if (forward ? rect.left <= own.left : rect.left >= own.left) continue;
        int at = count++;
        while (at > 0 && (forward ? lefts[at - 1] > rect.left : lefts[at - 1] < rect.left)) {
            bands[at] = bands[at - 1];
            lefts[at] = lefts[at - 1];
            --at;
        }
        bands[at] = band;
        lefts[at] = rect.left;
    }
    const WPARAM from = forward ? kKeysFromBefore : kKeysFromAfter;
    for (int i = 0; i < count; ++i) {
        HWND asking = g_keysAsked;
        g_keysAsked = bands[i];
        const LRESULT taken =
            SendMessageA(bands[i], TakeKeysMessage(), from, reinterpret_cast<LPARAM>(before));
        g_keysAsked = asking;
        if (taken != 0) return true;
    }
    return false;
}

POINT PluginBase::MenuPointFor(const RECT& rect) const {
    POINT at = {rect.left, edge_ == ABE_BOTTOM ? rect.top : rect.bottom};
    return at;
}

void PluginBase::OpenBarMenu(POINT at) {
    HWND bar = window_ != nullptr ? GetParent(window_) : nullptr;
    if (bar != nullptr)
        SendMessageA(bar, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(bar), MAKELPARAM(at.x, at.y));
}

void PluginBase::GiveFrontBack(HWND before) {
    if (before != nullptr && IsWindow(before)) SetForegroundWindow(before);
}

bool PluginBase::HandleStopKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                HWND element, LRESULT* answer) {
    if (message == TakeKeysMessage() && message != 0) {
        *answer = 0;
        if (!AsksForKeys(window, message, lParam) || element == nullptr) return true;
        stopBefore_ = reinterpret_cast<HWND>(lParam);
        TakeKeyboard();
        stopElement_ = element;
        InvalidateRect(element, nullptr, FALSE);
        NotifyWinEvent(EVENT_OBJECT_FOCUS, element, OBJID_CLIENT, CHILDID_SELF);
        *answer = 1;
        return true;
    }
    *answer = 0;
    switch (message) {
    case WM_KEYDOWN:
        return OnStopKey(static_cast<UINT>(wParam), element);
    case WM_SYSKEYDOWN:
        return wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && OnStopKey(VK_APPS, element);
    case WM_KILLFOCUS:
        if (stopElement_ != nullptr) InvalidateRect(stopElement_, nullptr, FALSE);
        stopElement_ = nullptr;
        return false;
    default:
        return false;
    }
}

bool PluginBase::OnStopKey(UINT key, HWND element) {
    if (stopElement_ == nullptr || element != stopElement_) return false;
    switch (key) {
    case VK_RETURN:
    case VK_SPACE: {
        // Its character is queued already; a menu opened now would take it
        // for a choice.
        MSG typed;
        PeekMessageW(&typed, window_, WM_CHAR, WM_CHAR, PM_REMOVE);
        HWND before = stopBefore_;
        stopBefore_ = nullptr;
        PressedByKeys(before);
        return true;
    }
    case VK_APPS: {
        RECT rect;
        GetWindowRect(element, &rect);
        OpenBarMenu(MenuPointFor(rect));
        return true;
    }
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
        PassKeys(key == VK_RIGHT || (key == VK_TAB && GetKeyState(VK_SHIFT) >= 0), stopBefore_);
        return true;
    case VK_ESCAPE: {
        HWND before = stopBefore_;
        stopBefore_ = nullptr;
        GiveFrontBack(before);
        return true;
    }
    default:
        return false;
    }
}

void PluginBase::DrawStopFocus(HDC dc, RECT area) const {
    if (stopElement_ == nullptr) return;
    InflateRect(&area, -2, -2);
    DrawFocusRect(dc, &area);
}

LRESULT ButtonBand::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != window_ && window_ != nullptr)
        return OnButtonMessage(window, message, wParam, lParam);
    if (message == WM_TIMER && wParam == kTooltipTimer) {
        MakeTooltipNow();
        return 0;
    }
    LRESULT answer = OnBandMessage(window, message, wParam, lParam);
    if (message == WM_DESTROY && tooltip_ != nullptr) {
        ForgetTooltip(tooltip_);
        DestroyWindow(tooltip_);
        tooltip_ = nullptr;
    }
    return answer;
}

LRESULT ButtonBand::BandDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND tool = nullptr;
    if (message == WM_NOTIFY && IsTooltipTextRequest(window, lParam, &tool)) {
        const WCHAR* tip = TipOf(tool);
        AnswerTooltip(lParam, tip != nullptr ? tip : L"");
        return 0;
    }
    LRESULT answer = 0;
    if (HandleBandDefault(window, message, &answer)) return answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT ButtonBand::ButtonDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (HandleButtonDefault(window, message, wParam, lParam, &answer)) return answer;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ButtonBand::MakeBand(HWND bar, LPCSTR className) {
    HWND band = MakeOwnWindow(className, bar, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    if (band == nullptr) return nullptr;
    // Stored here, before Attach gets the result, because MakeTooltipNow and MakeButton already
    // use window_.
    window_ = band;
    if (!SetTimer(band, kTooltipTimer, kTooltipDelay, nullptr)) MakeTooltipNow();
    return band;
}

HWND ButtonBand::MakeButton(LPCSTR className, LPCSTR text, DWORD style) {
    HWND button = MakeOwnWindow(className, window_, text, style);
    if (button == nullptr) return nullptr;
    if (tooltip_ != nullptr) AddTool(tooltip_, window_, button);
    else SetPropA(button, kToolWaiting, reinterpret_cast<HANDLE>(1));
    return button;
}

void ButtonBand::DropButton(HWND button) {
    if (tooltip_ != nullptr) RemoveTool(tooltip_, window_, button);
    RemovePropA(button, kToolWaiting);
    DestroyWindow(button);
}
