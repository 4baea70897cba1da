/*
 * Holds behaviour the bar's windows share: default message answers, a button held under mouse
 * capture, menu text and menus beside the bar. The two Handle functions return true once they have
 * set the answer; false leaves the message to the caller. HeldButton follows one window from Press
 * until Release or Lose.
 */
#include "moskin/chrome.h"

#include <shellapi.h>

#include "core/own_window.h"
#include "moskin/accessible.h"
#include "moskin/paint.h"

bool HandleBandDefault(HWND window, UINT message, LRESULT* answer) {
    switch (message) {
    case WM_NCHITTEST:
        *answer = HTTRANSPARENT;
        return true;
    case WM_ERASEBKGND:
        *answer = 1;
        return true;
    case WM_PAINT: {
        BufferedPaint paint(window);
        *answer = 0;
        return true;
    }
    default:
        return false;
    }
}

bool HandleButtonDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* answer) {
    switch (message) {
    case WM_ERASEBKGND:
        *answer = 1;
        return true;
    // Answered here because DefWindowProc would pass it to the parent, which might open its own
    // menu.
    case WM_CONTEXTMENU:
        *answer = 0;
        return true;
    case WM_GETOBJECT:
        return AnswerButtonObject(window, wParam, lParam, answer);
    default:
        return false;
    }
}

void HeldButton::Press(HWND window) {
    window_ = window;
    inside_ = true;
    SetCapture(window);
    InvalidateRect(window, nullptr, FALSE);
}

void HeldButton::Move(HWND window, LPARAM lParam) {
    if (window_ != window) return;
    RECT client;
    GetClientRect(window, &client);
    // Under capture the mouse can be left of or above the window, so the halves are signed: 65531
    // means -5.
    POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    bool inside = PtInRect(&client, at) != FALSE;
    if (inside == inside_) return;
    inside_ = inside;
    InvalidateRect(window, nullptr, FALSE);
}

bool HeldButton::Release(HWND window) {
    if (window_ != window) return false;
    bool click = inside_;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; a Lose called from
    // there then finds nothing to do.
    window_ = nullptr;
    inside_ = false;
    ReleaseCapture();
    InvalidateRect(window, nullptr, FALSE);
    return click;
}

void HeldButton::Lose(HWND window) {
    if (window_ != window) return;
    window_ = nullptr;
    inside_ = false;
    if (IsWindow(window)) InvalidateRect(window, nullptr, FALSE);
}

// Doubles each ampersand, so "R&D" becomes "R&&D" and shows as typed. Stopping at size - 2 leaves
// room for a whole pair and the terminator; size must be at least 1.
void MenuItemText(const char* text, char* out, int size) {
    int length = 0;
    for (const char* c = text != nullptr ? text : ""; *c != 0 && length < size - 2; ++c) {
        if (*c == '&') out[length++] = '&';
        out[length++] = *c;
    }
    out[length] = 0;
}

void MenuItemText(const WCHAR* text, WCHAR* out, int size) {
    int length = 0;
    for (const WCHAR* c = text != nullptr ? text : L""; *c != 0 && length < size - 2; ++c) {
        if (*c == L'&') out[length++] = L'&';
        out[length++] = *c;
    }
    out[length] = 0;
}

HWND DesktopWindowOfShell() { return OwnTopLevelWindow("DesktopBackgroundClass"); }

UINT TrackMenuBesideBar(HMENU menu, HWND owner, int x, UINT edge, bool rightAligned, HWND* keptFront) {
    HWND bar = GetAncestor(owner, GA_ROOT);
    RECT barRect;
    GetWindowRect(bar, &barRect);
    UINT flags = TPM_RETURNCMD | TPM_LEFTBUTTON | TPM_VERTICAL |
                 (rightAligned ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    int y = barRect.bottom;
    if (edge == ABE_BOTTOM) {
        flags |= TPM_BOTTOMALIGN;
        y = barRect.top;
    }
    TPMPARAMS params = {sizeof(params), barRect};
    HWND previous = GetForegroundWindow();
    // Without this, a click elsewhere would not close the menu; the WM_NULL posted afterwards
    // completes the same known workaround.
    SetForegroundWindow(bar);
    UINT chosen = static_cast<UINT>(TrackPopupMenuEx(menu, flags, x, y, owner, &params));
    PostMessageA(owner, WM_NULL, 0, 0);
    if (previous == nullptr || previous == bar || !IsWindow(previous)) previous = DesktopWindowOfShell();
    // With keptFront, the bar stays in front and the caller decides when to hand the foreground
    // on.
    if (keptFront != nullptr) {
        *keptFront = previous;
        return chosen;
    }
    // The bar takes no activation and does not keep it.
    if (GetForegroundWindow() == bar && previous != nullptr) SetForegroundWindow(previous);
    return chosen;
}
