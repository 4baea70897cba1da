#include "desktop/desktop_service.h"

#include <new>

#include "core/keyboard_front.h"
#include "core/message_loop.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "desktop/dialog_keys.h"
#include "desktop/earlier_windows.h"
#include "desktop/run_handover.h"
#include "desktop/session_end.h"
#include "desktop/wallpaper.h"
#include "desktop/work_area.h"
#include "plugins/plugin_manager.h"
#include "platform/brisel.h"

DesktopService::DesktopService()
    : window_(nullptr),
      keys_(nullptr),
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
    MakeKeysWindow();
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
    if (keys_ != nullptr) DestroyWindow(keys_);
    UnregisterClassA(kDesktopKeysClassName, instance_);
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

namespace {

// The keys typed while the desktop is in front reach nothing but the
// desktop's own: the menu key and Shift+F10 open its menu, and Alt+F4 asks
// to shut down, as the platform's desktop does. A close asked of the window
// itself does not take it away.
LRESULT CALLBACK KeysProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND desktop = GetWindow(window, GW_OWNER);
    switch (message) {
        case WM_CLOSE:
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) != SC_CLOSE) break;
            if (desktop != nullptr) SendMessageA(desktop, WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'Q'));
            return 0;
        case WM_CONTEXTMENU:
            if (lParam != -1) return 0;
            if (desktop != nullptr) SendMessageA(desktop, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(desktop), -1);
            return 0;
        case WM_KEYUP:
            if (wParam != VK_APPS) break;
            if (desktop != nullptr) SendMessageA(desktop, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(desktop), -1);
            return 0;
        case WM_SYSKEYDOWN:
            if (wParam != VK_F10 || GetKeyState(VK_SHIFT) >= 0) break;
            if (desktop != nullptr) SendMessageA(desktop, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(desktop), -1);
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool IsDesktopFront(HWND desktop, HWND window) {
    if (window == nullptr || desktop == nullptr) return false;
    if (window == desktop) return true;
    char name[sizeof(kDesktopKeysClassName) + 1] = "";
    return GetWindow(window, GW_OWNER) == desktop && GetClassNameA(window, name, sizeof(name)) > 0 &&
           lstrcmpA(name, kDesktopKeysClassName) == 0;
}

void DesktopService::MakeKeysWindow() {
    if (window_ == nullptr) return;
    WNDCLASSA cls = {};
    cls.lpfnWndProc = KeysProcedure;
    cls.hInstance = instance_;
    cls.lpszClassName = kDesktopKeysClassName;
    RegisterClassA(&cls);
    // A window the display shows (one off the screen it would not show,
    // nor give keys), with an empty shape: nothing of it shows, and no click
    // lands on it.
    keys_ = CreateWindowExA(WS_EX_TOOLWINDOW, kDesktopKeysClassName, "", WS_POPUP, 0, 0, 1, 1,
                            window_, nullptr, instance_, nullptr);
    if (keys_ == nullptr) {
        Trace("desktop: no keyboard window (error %lu)", GetLastError());
        return;
    }
    HRGN nothing = CreateRectRgn(0, 0, 0, 0);
    if (nothing == nullptr || !SetWindowRgn(keys_, nothing, FALSE)) {
        if (nothing != nullptr) DeleteObject(nothing);
        Trace("desktop: no keyboard window (error %lu)", GetLastError());
        DestroyWindow(keys_);
        keys_ = nullptr;
    }
}

// A display server may raise a window on the screen whenever it gets the
// keyboard: Wine's X11 driver stacks the window that takes the input focus
// above every other one, whatever the z-order says, and then lifts it in the
// z-order too where the screen shows it. The desktop window would cover every
// program as soon as a click, the shell or the platform made it active. So
// the desktop is active through a window of its own that shows nothing: the
// front window is the desktop's, the programs are inactive, the keys reach
// the shell and no program, and nothing moves on the screen. The keyboard
// window is shown from then on: the display delivers keys only to a window
// it shows.
void DesktopService::KeepKeyboardOff(WPARAM activation) {
    if (LOWORD(activation) == WA_INACTIVE || keys_ == nullptr || !IsWindow(keys_) ||
        GetActiveWindow() != window_)
        return;
    if (!IsWindowVisible(keys_)) ShowWindow(keys_, SW_SHOWNOACTIVATE);
    // The platform leaves the focus alone once the window it activated is
    // no longer the active one. Activated, the keyboard window takes the
    // focus unless it has it already.
    SetActiveWindow(keys_);
    AnnounceFront(keys_);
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
            KeepKeyboardOff(wParam);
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
        case WM_CONTEXTMENU:
            // From the keyboard (Apps, Shift+F10): at the work area's corner.
            if (lParam == -1) return ShowDesktopMenuFromKeys();
            return 0;
        case WM_KEYUP:
            if (wParam == VK_APPS) return ShowDesktopMenuFromKeys();
            return DefWindowProcA(window, message, wParam, lParam);
        case WM_SYSKEYDOWN:
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) return ShowDesktopMenuFromKeys();
            return DefWindowProcA(window, message, wParam, lParam);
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
            if (wParam == kDialogKeysTimer) {
                DialogKeysTick(window);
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
