#include "desktop/desktop_service.h"

#include <new>

#include "core/message_loop.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "desktop/earlier_windows.h"
#include "desktop/run_handover.h"
#include "desktop/session_end.h"
#include "desktop/wallpaper.h"
#include "desktop/work_area.h"
#include "plugins/plugin_manager.h"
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
    // The programs that ran before put their windows on top again, as the
    // loop gets to them, and the window shows once they have been asked.
    if (!earlier_.Begin(window_, instance_)) ShowWindow(window_, SW_SHOWNORMAL);
    RegisterHotkeys();
    return S_OK;
}

HRESULT DesktopService::Stop() {
    earlier_.Stop();
    ResetWorkArea();
    UnregisterHotkeys();
    // The window outlives this object: from here on its messages get the
    // default handling instead of reaching freed memory.
    if (window_ != nullptr)
        SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
    UnregisterClassA(kDesktopClassName, instance_);
    ForgetWallpaper();
    delete this;
    return S_OK;
}

void DesktopService::PlaceAtBottom(UINT flags) {
    SetWindowPos(window_, HWND_BOTTOM, 0, 0, screenWidth_, screenHeight_, flags);
}

LRESULT DesktopService::Paint(HWND window) {
    PaintScope paint(window);
    if (paint.Dc() == nullptr) return 0;
    if (PaintDesktopPaintsNothing()) {
        RECT area = {};
        GetClipBox(paint.Dc(), &area);
        PaintUserDesktop(paint.Dc(), area, screenWidth_, screenHeight_);
    } else {
        PaintDesktop(paint.Dc());
    }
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

// A menu of the shell's thread (the desktop's, a bar's start menu) runs a
// loop of its own that does not end on the quit message; the shell would only
// end once the user closed it. So it is closed with the quit, and the loop
// ends even if the menu's loop takes the quit message while it closes.
void DesktopService::Quit() {
    QuitMessageLoop(0);
    EndMenu();
}

LRESULT DesktopService::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            Quit();
            return 0;
        case WM_CLOSE:
            // Ends the shell as Win+X does, while every window is still
            // there: a bar made under this window is saved with its place.
            Quit();
            return 0;
        case WM_QUERYENDSESSION:
            return AskProgramsAfterShell(lParam);
        case WM_ENDSESSION:
            // The process may be ended as soon as this returns: everything
            // the stop would write is written now, and the stop does not
            // write it again. An end that did not come leaves the shell be.
            if (wParam != FALSE) {
                if (PluginManager* plugins = ShellPluginManager()) plugins->SaveForEndOfSession();
            }
            EndProgramsAsked(wParam != FALSE, lParam);
            if (wParam != FALSE) Quit();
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
        case WM_SETTINGCHANGE:
            // A program set the wallpaper: it shows at once, read afresh,
            // even from the same path.
            if (wParam == SPI_SETDESKWALLPAPER) {
                ForgetWallpaper();
                InvalidateRect(window, nullptr, FALSE);
            }
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_SYSCOLORCHANGE:
            // The desktop colour may be new.
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_HOTKEY:
            return HandleHotkey(window, wParam, lParam);
        case WM_TIMER:
            if (wParam == kRunHandoverTimer) {
                RunHandoverTick(window);
                return 0;
            }
            if (wParam == kEarlierWindowsTimer) {
                earlier_.Step();
                return 0;
            }
            return DefWindowProcA(window, message, wParam, lParam);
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
