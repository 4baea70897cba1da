#include "desktop/desktop_service.h"

#include <new>

#include "core/scoped.h"
#include "core/trace.h"
#include "desktop/work_area.h"
#include "platform/brisel.h"

DesktopService::DesktopService()
    : window_(nullptr),
      instance_(nullptr),
      parent_(nullptr),
      screenWidth_(0),
      screenHeight_(0),
      followingDisplay_(false) {}

HWND DesktopService::GetWindow() {
    return window_;
}

LRESULT DesktopService::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(window_, message, wParam, lParam);
}

BOOL DesktopService::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(window_, message, wParam, lParam);
}

HRESULT DesktopService::Start(HINSTANCE instance, HWND parent) {
    instance_ = instance;
    parent_ = parent;
    ApplyDesktopArea();
    screenWidth_ = GetSystemMetrics(SM_CXSCREEN);
    screenHeight_ = GetSystemMetrics(SM_CYSCREEN);

    WNDCLASSA cls = {};
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = BriselWndProc;
    cls.hInstance = instance_;
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.lpszClassName = kDesktopClassName;
    if (BriselRegisterClass(&cls) < 0) return E_OUTOFMEMORY;

    // A window that cannot be made reaches the later services as a null
    // parent; they report what that means for them.
    window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kDesktopClassName, kDesktopWindowTitle,
                              WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, screenWidth_,
                              screenHeight_, parent_, nullptr, instance_,
                              static_cast<ShellWindow*>(this));
    if (window_ == nullptr) Trace("desktop: no desktop window (error %lu)", GetLastError());
    PlaceAtBottom(SWP_NOSIZE | SWP_NOMOVE);
    ShowWindow(window_, SW_SHOWNORMAL);
    RegisterHotkeys();
    return S_OK;
}

HRESULT DesktopService::Stop() {
    ResetWorkArea();
    UnregisterHotkeys();
    // The window outlives this object: from here on its messages get the
    // default handling instead of reaching freed memory.
    if (window_ != nullptr)
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    UnregisterClassA(kDesktopClassName, instance_);
    delete this;
    return S_OK;
}

void DesktopService::PlaceAtBottom(UINT flags) {
    SetWindowPos(window_, HWND_BOTTOM, 0, 0, screenWidth_, screenHeight_, flags);
}

LRESULT DesktopService::Paint(HWND window) {
    PaintScope paint(window);
    if (paint.Dc() != nullptr) PaintDesktop(paint.Dc());
    return 0;
}

// Every position change of the window, its own included, leaves it where it
// is, at the bottom; only a display change may give it a new size. Nor does a
// position change activate it: activating lifts a window to the top after
// this answer (Wine does so). A click still activates it.
LRESULT DesktopService::KeepAtBottom(WINDOWPOS* position) {
    if (position == nullptr) return 0;
    position->hwndInsertAfter = HWND_BOTTOM;
    position->flags |= SWP_NOMOVE | SWP_NOACTIVATE;
    if (!followingDisplay_) position->flags |= SWP_NOSIZE;
    return 0;
}

// The window follows the new screen size without moving.
LRESULT DesktopService::DisplayChanged(LPARAM lParam) {
    screenWidth_ = LOWORD(lParam);
    screenHeight_ = HIWORD(lParam);
    followingDisplay_ = true;
    PlaceAtBottom(SWP_NOMOVE);
    followingDisplay_ = false;
    return 0;
}

LRESULT DesktopService::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            return 0;
        case WM_PAINT:
            return Paint(window);
        case WM_ERASEBKGND:
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_ACTIVATE;
        case WM_WINDOWPOSCHANGING:
            return KeepAtBottom(reinterpret_cast<WINDOWPOS*>(lParam));
        case WM_DISPLAYCHANGE:
            return DisplayChanged(lParam);
        case WM_NCPAINT:
            // There is no frame to paint.
            if (wParam == 0) PlaceAtBottom(SWP_NOSIZE | SWP_NOMOVE);
            return 0;
        case WM_RBUTTONUP:
            return ShowDesktopMenu(LOWORD(lParam), HIWORD(lParam));
        case WM_DEVICECHANGE:
            return TRUE;
        case WM_HOTKEY:
            return HandleHotkey(window, wParam, lParam);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

ShellService* NewDesktopService() {
    DesktopService* desktop = new (std::nothrow) DesktopService;
    return desktop ? static_cast<ShellService*>(desktop) : nullptr;
}

ShellWindow* DesktopWindowOf(ShellService* desktop) {
    return desktop ? static_cast<DesktopService*>(desktop) : nullptr;
}
