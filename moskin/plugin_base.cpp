#include "moskin/plugin_base.h"

#include <shellapi.h>

#include "moskin/chrome.h"
#include "moskin/paint.h"

PluginBase::PluginBase(LPCSTR title) : title_(title) {
    PluginObjectMade();
}

PluginBase::~PluginBase() = default;

HRESULT PluginBase::GetSize(SIZE* size) {
    if (size == nullptr) return E_POINTER;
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
    if (host_ != nullptr) return E_UNEXPECTED;
    host_ = host;
    HWND bar = host->GetWindow();
    if (bar == nullptr) return E_FAIL;
    window_ = MakeWindow(bar);
    return window_ != nullptr ? S_OK : E_OUTOFMEMORY;
}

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
    layoutAsked_ = host_->PostMessage(HOST_MSG_LAYOUT, 0, 0) != FALSE;
}

HWND PluginBase::MakeOwnWindow(LPCSTR className, HWND parent, LPCSTR text, DWORD style,
                               DWORD exStyle) {
    return CreateWindowExA(exStyle, className, text, style, 0, 0, 0, 0, parent, nullptr,
                           MoskinModule(), static_cast<WindowHandler*>(this));
}

LRESULT ButtonBand::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != window_ && window_ != nullptr)
        return OnButtonMessage(window, message, wParam, lParam);
    LRESULT answer = OnBandMessage(window, message, wParam, lParam);
    if (message == WM_DESTROY && tooltip_ != nullptr) {
        DestroyWindow(tooltip_);
        tooltip_ = nullptr;
    }
    return answer;
}

LRESULT ButtonBand::BandDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND tool = nullptr;
    if (message == WM_NOTIFY && IsTooltipTextRequest(lParam, &tool)) {
        const char* tip = TipOf(tool);
        AnswerTooltip(lParam, tip != nullptr ? tip : "");
        return 0;
    }
    LRESULT answer = 0;
    if (HandleBandDefault(window, message, &answer)) return answer;
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT ButtonBand::ButtonDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT answer = 0;
    if (HandleButtonDefault(window, message, wParam, lParam, &answer)) return answer;
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND ButtonBand::MakeBand(HWND bar, LPCSTR className) {
    HWND band = MakeOwnWindow(className, bar, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    if (band == nullptr) return nullptr;
    window_ = band;
    tooltip_ = MakeTooltip(band);
    return band;
}

HWND ButtonBand::MakeButton(LPCSTR className, LPCSTR text, DWORD style) {
    HWND button = MakeOwnWindow(className, window_, text, style);
    if (button != nullptr) AddTool(tooltip_, window_, button);
    return button;
}

void ButtonBand::DropButton(HWND button) {
    RemoveTool(tooltip_, window_, button);
    DestroyWindow(button);
}
