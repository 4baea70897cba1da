#include "desktop/desktop_service.h"

#include <new>

#include "core/message_loop.h"
#include "core/scoped.h"
#include "core/top_level_list.h"
#include "core/trace.h"
#include "desktop/run_handover.h"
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
    LiftEarlierWindows();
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
    ForgetWallpaper();
    delete this;
    return S_OK;
}

namespace {

// How long one program may take to put its window on top before the next
// one is asked; a program that does not answer in time does it later.
const DWORD kLiftWait = 200;
// A program that keeps opening windows holds the start for this many at most.
const int kMostLifts = 256;

struct Lifted {
    HWND window;
    DWORD thread;
    bool stalled;  // its thread let a request wait too long
    bool gaveUp;   // its thread did not answer at the end either
};

// A program slower than kLiftWait is waited for at the end: everything
// done then ends after this long, in this many rounds at most.
const DWORD kLateWait = 3000;
const int kLateRounds = 4;

bool IsAbove(TopLevelList& list, HWND upper, HWND lower) {
    if (!list.Take()) return false;
    const UINT lowerPlace = list.PlaceOf(lower);
    return list.PlaceOf(upper) < lowerPlace && lowerPlace < list.Count();
}

bool IsTopmost(HWND window) {
    return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// The lowest visible window above desktop not yet asked to go on top.
HWND LowestToLift(TopLevelList& list, HWND desktop, HWND marker, const Lifted* lifted, int count) {
    if (!list.Take()) return nullptr;
    HWND lowest = nullptr;
    for (UINT place = 0; place < list.Count() && list.At(place) != desktop; ++place) {
        const HWND window = list.At(place);
        if (window == marker || !IsWindowVisible(window)) continue;
        bool asked = false;
        for (int i = 0; i < count && !asked; ++i) asked = lifted[i].window == window;
        if (!asked) lowest = window;
    }
    return lowest;
}

// Puts the marker on top, then has window's program put window on top.
void LiftOne(HWND window, HWND marker) {
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // HWND_NOTOPMOST would leave a marker that is not topmost where it is.
    HWND markerPlace = HWND_TOP;
    if (IsTopmost(window))
        markerPlace = HWND_TOPMOST;
    else if (IsTopmost(marker))
        markerPlace = HWND_NOTOPMOST;
    SetWindowPos(marker, markerPlace, 0, 0, 0, 0, keep);
    // Queued to the window's program: one that does not answer cannot
    // hold the shell's start.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, keep | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS);
}

}  // namespace

namespace {

bool Reached(DWORD until) {
    return static_cast<LONG>(GetTickCount() - until) >= 0;
}

// Waits, up to kLiftWait and never past until (when not 0), for the program
// of the last window asked to go on top to have done it; marks it stalled
// when it did not.
void AwaitLift(TopLevelList& list, Lifted& last, HWND marker, DWORD until) {
    const DWORD start = GetTickCount();
    while (IsWindow(last.window) && !IsAbove(list, last.window, marker)) {
        if (GetTickCount() - start >= kLiftWait || (until != 0 && Reached(until))) {
            last.stalled = true;
            return;
        }
        Sleep(1);
    }
}

// Asks each visible window above desktop not yet asked to go on top, lowest
// first, waiting for each program before the next is asked; answers the new
// count of windows asked. No wait goes past until (when not 0).
int LiftRemaining(TopLevelList& list, HWND desktop, HWND marker, Lifted* lifted, int count,
                  DWORD until) {
    bool pending = false;  // the last window's program is still to be waited for
    while (count < kMostLifts) {
        const HWND window = LowestToLift(list, desktop, marker, lifted, count);
        const DWORD thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
        // A thread takes its own requests in order, and one that let a
        // request wait too long is not waited for again in this pass.
        if (pending && (window == nullptr || thread != lifted[count - 1].thread)) {
            AwaitLift(list, lifted[count - 1], marker, until);
            pending = false;
            continue;  // it may have opened windows meanwhile
        }
        if (window == nullptr) break;
        bool stalled = false;
        for (int i = 0; i < count; ++i) stalled |= lifted[i].thread == thread && lifted[i].stalled;
        LiftOne(window, marker);
        lifted[count++] = {window, thread, stalled, false};
        pending = !stalled;
    }
    return count;
}

}  // namespace

// A display server may stack a window it shows for the first time above
// every window already on the screen, whatever the z-order says: Wine's X11
// driver does so, and only ever restacks a window to the top. The desktop
// window would then cover the programs that ran before the shell, and be
// lifted over them in the z-order as soon as the screen showed it there.
// So before it is shown, each visible window above it is put on top once
// more by its own program, from the lowest up: the windows keep their order
// and lie above the desktop on the screen as in the z-order. A hidden marker
// window on top tells when a program has done it; the next program is asked
// only then, since two programs may take their requests in either order.
// A program may open windows meanwhile: each lift takes the lowest window
// not yet lifted, and the last program is waited for too, so that a window
// it opened before doing what it was asked is lifted after the older ones.
// A program slower than that wait (a busy start, a loaded machine) is
// waited for once more at the end, as long as it answers at all: then the
// windows asked from its first late request on are asked again in their
// order, and the windows it opened meanwhile are lifted after them.
void DesktopService::LiftEarlierWindows() {
    TopLevelList list;
    if (window_ == nullptr || LowestToLift(list, window_, nullptr, nullptr, 0) == nullptr) return;
    Lifted* lifted = new (std::nothrow) Lifted[kMostLifts];
    ScopedWindow marker(CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 0, 0, 0, 0,
                                        nullptr, nullptr, instance_, nullptr));
    if (lifted == nullptr || marker.Get() == nullptr) {
        Trace("desktop: earlier windows not lifted (error %lu)", GetLastError());
        delete[] lifted;
        return;
    }
    int count = LiftRemaining(list, window_, marker.Get(), lifted, 0, 0);
    // Everything after this point, waits and lifts again, ends by then.
    const DWORD until = (GetTickCount() + kLateWait) | 1;
    for (int round = 0; round < kLateRounds && !Reached(until); ++round) {
        int first = -1;
        bool answered = false;
        for (int i = 0; i < count; ++i) {
            const Lifted entry = lifted[i];
            if (!entry.stalled || entry.gaveUp) continue;
            if (first < 0) first = i;
            // It takes its requests in order: once it answers this one, it
            // has taken them all.
            const LONG left = static_cast<LONG>(until - GetTickCount());
            DWORD_PTR ignored = 0;
            const bool answers =
                left > 0 && IsWindow(entry.window) &&
                SendMessageTimeoutA(entry.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                    static_cast<UINT>(left), &ignored) != 0;
            for (int j = 0; j < count; ++j) {
                if (lifted[j].thread != entry.thread) continue;
                lifted[j].stalled = false;
                lifted[j].gaveUp = !answers;
            }
            answered |= answers;
        }
        if (!answered) break;
        // The late requests put their windows over the ones asked after them.
        for (int i = first; i < count; ++i) {
            if (lifted[i].gaveUp || !IsWindow(lifted[i].window)) continue;
            LiftOne(lifted[i].window, marker.Get());
            AwaitLift(list, lifted[i], marker.Get(), until);
        }
        count = LiftRemaining(list, window_, marker.Get(), lifted, count, until);
    }
    delete[] lifted;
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
            return TRUE;
        case WM_ENDSESSION:
            // The process may be ended as soon as this returns: everything
            // the stop would write is written now, and the stop does not
            // write it again.
            if (wParam != FALSE) {
                if (PluginManager* plugins = ShellPluginManager()) plugins->SaveForEndOfSession();
                Quit();
            }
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
