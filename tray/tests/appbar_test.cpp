// The appbar service as programs see it: a client program of our own sends
// the platform's appbar messages (in each of the three layouts, with the
// block it shares for itself) to the tray window of this process and
// reports the ABN_ notifications its windows hear. The shell's own bars are
// windows of this process that speak the same protocol. Wine keeps the work
// area per process, so this process, which sets it, reads it.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <sstream>
#include <string>

#include "core/appbar_wire.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"
#include "tests/support/wine_tray.h"
#include "tray/appbar.h"
#include "tray/tests/support/ask.h"
#include "tray/tests/tray_harness.h"

namespace {

const UINT kOwnCallback = WM_APP + 9;
std::map<HWND, std::string> ownHeard;

LRESULT CALLBACK OwnBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kOwnCallback) {
        std::string& log = ownHeard[window];
        log += (log.empty() ? "" : " ") + std::to_string(wParam) + ":" + std::to_string(lParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

RECT Screen() {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

RECT WorkArea() {
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

std::string Text(const RECT& rect) {
    std::ostringstream text;
    text << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    return text.str();
}

// What the client's "send" answers for a message that fills the block.
std::string Placed(UINT edge, const RECT& rect, const std::string& window) {
    return "answer 1 edge " + std::to_string(edge) + " rect " + Text(rect) + " window " + window;
}

class AppBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        RECT screen = Screen();
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &screen, 0);
        ASSERT_TRUE(VacateWineTray());
        ASSERT_TRUE(harness.Start());
        tray = harness.Tray()->Window();
        ASSERT_TRUE(client.Start("appbar_client.exe"));
    }
    void TearDown() override {
        client.Command("exit");
        client.Wait(10000);
        for (HWND bar : ownBars) DestroyWindow(bar);
        harness.Stop();
        RECT screen = Screen();
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &screen, 0);
    }
    std::string Ask(const std::string& line) { return ::Ask(client, line); }
    // A window of the client's; a visible one where rect is given.
    std::string ClientWindow(const RECT* rect = nullptr) {
        std::string reply = Ask(rect ? "window " + Text(*rect) : "window");
        EXPECT_EQ(0u, reply.rfind("window ", 0)) << reply;
        return reply.substr(7);
    }
    std::string Send(int form, DWORD message, const std::string& window, UINT edge,
                     const RECT& rect, long lParam = 0, const char* share = "own") {
        std::ostringstream line;
        line << "send " << form << " " << message << " " << window << " " << edge << " "
             << Text(rect) << " " << lParam << " " << share;
        return Ask(line.str());
    }
    std::string Heard(const std::string& window) { return Ask("heard " + window); }
    // The client docks window as programs do: asks, keeps its thickness
    // from the side the answer moved, sets.
    std::string Dock(const std::string& window, UINT edge, LONG thickness, int form = 64) {
        return Ask("dock " + std::to_string(form) + " " + window + " " + std::to_string(edge) + " " +
                   std::to_string(thickness));
    }
    // One of the shell's bars: a window of this process, shown at the top.
    HWND OwnBar(LONG height, bool startButton = false) {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = OwnBarProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "AppBarTestOwnBar";
        RegisterClassA(&cls);
        RECT screen = Screen();
        HWND bar = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                   cls.lpszClassName, "bar", WS_POPUP | WS_VISIBLE, 0, 0,
                                   screen.right, height, nullptr, nullptr, cls.hInstance, nullptr);
        if (startButton) {
            // The start button's class, as the standard plugin names it.
            WNDCLASSA button = {};
            button.lpfnWndProc = DefWindowProcA;
            button.hInstance = cls.hInstance;
            button.lpszClassName = "MoskinStartButton";
            RegisterClassA(&button);
            CreateWindowExA(0, button.lpszClassName, "Start", WS_CHILD, 0, 0, 10, 10, bar, nullptr,
                            cls.hInstance, nullptr);
        }
        ownBars.push_back(bar);
        APPBARDATA data = {sizeof(data), bar, kOwnCallback, ABE_TOP, RECT{}, 0};
        EXPECT_EQ(TRUE, SendAppBarMessage(tray, ABM_NEW, &data));
        return bar;
    }
    RECT SetOwn(HWND bar, UINT edge, RECT rect) {
        APPBARDATA data = {sizeof(data), bar, kOwnCallback, edge, rect, 0};
        EXPECT_EQ(TRUE, SendAppBarMessage(tray, ABM_SETPOS, &data));
        return data.rc;
    }
    std::string Handle(HWND window) { return Hex(window); }

    TrayHarness harness;
    HWND tray = nullptr;
    ChildProcess client;
    std::vector<HWND> ownBars;
};

// Each layout carries the same conversation: registering once, asking and
// setting a place at the top, which the work area then leaves out.
TEST_F(AppBarTest, EveryLayoutRegistersAsksAndTakesItsStrip) {
    RECT screen = Screen();
    for (int form : {64, 56, 48}) {
        SCOPED_TRACE(form);
        std::string bar = ClientWindow();
        EXPECT_EQ("answer 1", Send(form, ABM_NEW, bar, 0, RECT{}, 0, "none"));
        EXPECT_EQ("answer 0", Send(form, ABM_NEW, bar, 0, RECT{}, 0, "none"))
            << "already registered";
        RECT wanted = {0, 0, screen.right, 40};
        EXPECT_EQ(Placed(ABE_TOP, wanted, bar), Send(form, ABM_QUERYPOS, bar, ABE_TOP, wanted));
        EXPECT_EQ(Text(screen), Text(WorkArea())) << "a query takes nothing";
        EXPECT_EQ(Placed(ABE_TOP, wanted, bar), Send(form, ABM_SETPOS, bar, ABE_TOP, wanted));
        EXPECT_EQ(Text(RECT{0, 40, screen.right, screen.bottom}), Text(WorkArea()));
        EXPECT_EQ("answer 1", Send(form, ABM_WINDOWPOSCHANGED, bar, 0, RECT{}, 0, "none"));
        EXPECT_EQ("answer 1", Send(form, ABM_ACTIVATE, bar, 0, RECT{}, 0, "none"));
        EXPECT_EQ("answer 1", Send(form, ABM_REMOVE, bar, 0, RECT{}, 0, "none"));
        EXPECT_EQ(Text(screen), Text(WorkArea()));
    }
}

// Nothing of a payload the tray cannot trust is read past or acted on.
TEST_F(AppBarTest, PayloadsAndHandlesThatCannotBeTrustedAreAnsweredZero) {
    RECT screen = Screen();
    for (int size : {0, 4, 36, 40, 47, 49, 55, 57, 63, 65, 128})
        EXPECT_EQ("answer 0", Ask("raw 0 " + std::to_string(size))) << size;
    std::string bar = ClientWindow();
    RECT wanted = {0, 0, screen.right, 40};
    EXPECT_EQ(0u, Send(64, ABM_QUERYPOS, bar, ABE_TOP, wanted).rfind("answer 0 ", 0))
        << "not registered";
    // This process's window, registered by the client in its own name.
    EXPECT_EQ("answer 0", Send(64, ABM_NEW, Handle(harness.Parent()), 0, RECT{}, 0, "none"));
    EXPECT_EQ("answer 0", Send(64, ABM_NEW, "0x0", 0, RECT{}, 0, "none"));
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, bar, 0, RECT{}, 0, "none"));
    EXPECT_EQ("answer 0 edge 4 rect 0 0 " + std::to_string(screen.right) + " 40 window " + bar,
              Send(64, ABM_SETPOS, bar, 4, wanted))
        << "no such edge; the block is left as it was";
    EXPECT_EQ("answer 0", Send(64, ABM_SETPOS, bar, ABE_TOP, wanted, 0, "none"));
    EXPECT_EQ("answer 0", Send(64, ABM_SETPOS, bar, ABE_TOP, wanted, 0, "bogus"));
    EXPECT_EQ(0u, Send(64, ABM_SETPOS, bar, ABE_TOP, wanted, 0, "other").rfind("answer 0", 0));
    EXPECT_EQ("answer 0", Send(64, 99, bar, ABE_TOP, wanted, 0, "none"));
    EXPECT_EQ(Text(screen), Text(WorkArea())) << "nothing was set";
    EXPECT_NE(nullptr, harness.Tray()->Window());
}

// The shell's bar and two programs' appbars at the top lie one under the
// other in the order they came; whoever moves, the others hear it, and an
// appbar whose window goes gives its strip back.
TEST_F(AppBarTest, AppBarsAndTheShellsBarStackAtOneEdgeAndHearWhatMoves) {
    RECT screen = Screen();
    const LONG W = screen.right;
    HWND own = OwnBar(30, true);
    EXPECT_EQ(Text(RECT{0, 0, W, 30}), Text(SetOwn(own, ABE_TOP, RECT{0, 0, W, 30})));
    std::string first = ClientWindow(), second = ClientWindow();
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, first, 0, RECT{}, 0, "none"));
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, second, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 30, W, 70}, first), Dock(first, ABE_TOP, 40));
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 70, W, 90}, second), Dock(second, ABE_TOP, 20));
    EXPECT_EQ(Text(RECT{0, 90, W, screen.bottom}), Text(WorkArea()));
    // A side bar lies between the top strips and the bottom.
    std::string side = ClientWindow();
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, side, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Placed(ABE_LEFT, RECT{0, 90, 100, screen.bottom}, side), Dock(side, ABE_LEFT, 100));
    EXPECT_EQ(Text(RECT{100, 90, W, screen.bottom}), Text(WorkArea()));
    PumpMessagesFor(50);
    Heard(first);
    Heard(second);
    Heard(side);
    ownHeard.clear();

    // The shell's bar grows: everyone else hears it, and the first appbar,
    // asking again, lies below it.
    EXPECT_EQ(Text(RECT{0, 0, W, 50}), Text(SetOwn(own, ABE_TOP, RECT{0, 0, W, 50})));
    PumpMessagesFor(50);
    EXPECT_EQ("heard 1:0", Heard(first));
    EXPECT_EQ("heard 1:0", Heard(second));
    EXPECT_EQ("heard 1:0", Heard(side));
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 50, W, 90}, first),
              Send(64, ABM_QUERYPOS, first, ABE_TOP, RECT{0, 0, W, 40}));
    // Setting the same place again moves nothing and tells no one.
    SetOwn(own, ABE_TOP, RECT{0, 0, W, 50});
    PumpMessagesFor(50);
    EXPECT_EQ("heard ", Heard(first));

    // The first appbar's window goes: its strip is given back and the others
    // hear it.
    EXPECT_EQ("ok", Ask("close " + first));
    EXPECT_TRUE(WaitUntil([&] { return Heard(second).find("1:0") != std::string::npos; }));
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 50, W, 70}, second), Dock(second, ABE_TOP, 20));
    EXPECT_EQ(Text(RECT{100, 70, W, screen.bottom}), Text(WorkArea()));
}

// The taskbar is the shell's bar with the start button; its place and state
// are what programs get, and one auto-hide bar per edge.
TEST_F(AppBarTest, TheTaskbarsPlaceAndStateAndOneAutoHideBarPerEdge) {
    RECT screen = Screen();
    const LONG W = screen.right;
    EXPECT_EQ(0u, Send(64, ABM_GETTASKBARPOS, "0x0", 0, RECT{}).rfind("answer 0 ", 0))
        << "no bar yet";
    HWND plain = OwnBar(20);
    SetOwn(plain, ABE_TOP, RECT{0, 0, W, 20});
    HWND taskbar = OwnBar(30, true);
    // Not topmost any more when asked for the state: the answer is still the
    // platform's, always on top.
    SetOwn(taskbar, ABE_TOP, RECT{0, 0, W, 30});
    SetWindowPos(taskbar, nullptr, 0, 20, W, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 20, W, 50}, Handle(taskbar)),
              Send(64, ABM_GETTASKBARPOS, "0x0", 0, RECT{}));
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 20, W, 50}, Handle(taskbar)),
              Send(48, ABM_GETTASKBARPOS, "0x0", 0, RECT{}));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP),
              Send(64, ABM_GETSTATE, "0x0", 0, RECT{}, 0, "none"));

    std::string first = ClientWindow(), second = ClientWindow();
    const std::string none = "answer 0";
    EXPECT_EQ(none, Send(64, ABM_GETAUTOHIDEBAR, first, ABE_BOTTOM, RECT{}, 0, "none"));
    EXPECT_EQ("answer 1", Send(64, ABM_SETAUTOHIDEBAR, first, ABE_BOTTOM, RECT{}, 1, "none"));
    EXPECT_EQ("answer 1", Send(64, ABM_SETAUTOHIDEBAR, first, ABE_BOTTOM, RECT{}, 1, "none"))
        << "its own";
    EXPECT_EQ(none, Send(64, ABM_SETAUTOHIDEBAR, second, ABE_BOTTOM, RECT{}, 1, "none")) << "taken";
    EXPECT_EQ("answer 1", Send(64, ABM_SETAUTOHIDEBAR, second, ABE_LEFT, RECT{}, 1, "none"));
    EXPECT_EQ("answer " + std::to_string(strtoul(first.c_str(), nullptr, 0)),
              Send(64, ABM_GETAUTOHIDEBAR, second, ABE_BOTTOM, RECT{}, 0, "none"));
    EXPECT_EQ("answer " + std::to_string(strtoul(first.c_str(), nullptr, 0)),
              Send(64, ABM_GETAUTOHIDEBAREX, second, ABE_BOTTOM, RECT{0, 0, 10, 10}, 0, "none"));
    EXPECT_EQ(none, Send(64, ABM_SETAUTOHIDEBAR, second, ABE_BOTTOM, RECT{}, 0, "none"))
        << "not its";
    // An appbar that goes gives its auto-hide edge up with it.
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, second, 0, RECT{}, 0, "none"));
    EXPECT_EQ("answer 1", Send(64, ABM_REMOVE, second, 0, RECT{}, 0, "none"));
    EXPECT_EQ(none, Send(64, ABM_GETAUTOHIDEBAR, first, ABE_LEFT, RECT{}, 0, "none"));
    EXPECT_EQ("answer 1", Send(64, ABM_SETAUTOHIDEBAR, first, ABE_LEFT, RECT{}, 1, "none"))
        << "the edge is free again";
    EXPECT_EQ("answer 1",
              Send(64, ABM_SETAUTOHIDEBAREX, first, ABE_BOTTOM, RECT{0, 0, 10, 10}, 0, "none"));
    EXPECT_EQ(none, Send(64, ABM_GETAUTOHIDEBAR, first, ABE_BOTTOM, RECT{}, 0, "none"));

    // The taskbar auto-hidden: the state says so.
    APPBARDATA data = {sizeof(data), taskbar, kOwnCallback, ABE_TOP, RECT{}, TRUE};
    EXPECT_EQ(TRUE, SendAppBarMessage(tray, ABM_SETAUTOHIDEBAR, &data));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP | ABS_AUTOHIDE),
              Send(64, ABM_GETSTATE, "0x0", 0, RECT{}, 0, "none"));
}

// A full-screen window in front: the appbars of its monitor hear it, the
// shell's bars step out of its way, and come back on top when it goes; a
// bar that lost its topmost place gets it back.
TEST_F(AppBarTest, AFullScreenWindowSendsTheBarsOutOfSightUntilItGoes) {
    RECT screen = Screen();
    const LONG W = screen.right;
    HWND own = OwnBar(30, true);
    SetOwn(own, ABE_TOP, RECT{0, 0, W, 30});
    std::string appbar = ClientWindow();
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, appbar, 0, RECT{}, 0, "none"));
    Send(64, ABM_SETPOS, appbar, ABE_BOTTOM, RECT{0, 0, W, 30});
    PumpMessagesFor(50);
    Heard(appbar);
    ownHeard.clear();

    // A maximized window with a caption is no full-screen program, even
    // where it covers the bars.
    std::string maximized = Ask("maximized").substr(7);
    PumpMessagesFor(3 * kAppBarInterval);
    EXPECT_TRUE(IsWindowVisible(own));
    EXPECT_EQ("heard ", Heard(appbar));
    EXPECT_EQ("ok", Ask("close " + maximized));

    std::string reply = Ask("fullscreen 10 10");
    ASSERT_EQ(0u, reply.rfind("window ", 0)) << reply;
    std::string full = reply.substr(7);
    HWND fullWindow =
        reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(full.c_str(), nullptr, 0)));
    ASSERT_EQ(fullWindow, GetForegroundWindow());
    // Out of sight behind it, still topmost for when it goes.
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(own); })) << "the bar steps back";
    EXPECT_NE(0, GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ("heard 2:1", Heard(appbar));
    EXPECT_EQ("2:1", ownHeard[own]);
    PumpMessagesFor(3 * kAppBarInterval);
    EXPECT_FALSE(IsWindowVisible(own)) << "and stays back";
    EXPECT_EQ("heard ", Heard(appbar)) << "told once";

    EXPECT_EQ("ok", Ask("close " + full));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(own) != FALSE; }));
    EXPECT_NE(0, GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ("heard 2:0", Heard(appbar));

    // Lost its place: back on top.
    SetWindowPos(own, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_EQ(0, GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(WaitUntil([&] { return (GetWindowLongA(own, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }));
}

}  // namespace

namespace {

bool Proper(const RECT& rect, const RECT& screen) {
    return rect.left < rect.right && rect.top < rect.bottom && rect.left >= screen.left &&
           rect.top >= screen.top && rect.right <= screen.right && rect.bottom <= screen.bottom;
}

RECT RectIn(const std::string& reply) {
    RECT rect = {};
    size_t at = reply.find(" rect ");
    if (at != std::string::npos)
        sscanf(reply.c_str() + at, " rect %ld %ld %ld %ld", &rect.left, &rect.top, &rect.right,
               &rect.bottom);
    return rect;
}

// Another program names the shell's own bar and the shell's process: it can
// neither take the bar's strip away nor move it, and no handle it names is
// taken as one of the shell's own (nothing is written into the shell's own
// blocks, whatever the window).
TEST_F(AppBarTest, NoOtherProgramSpeaksForTheShellsProcessOrItsHandles) {
    RECT screen = Screen();
    const LONG W = screen.right;
    HWND own = OwnBar(30, true);
    SetOwn(own, ABE_TOP, RECT{0, 0, W, 30});
    ASSERT_EQ(30, WorkArea().top);
    // Blocks of this process, one made as programs share them and one plain
    // mapping, named by their handle values and this process's id.
    const SharedMemoryCalls& calls = SharedMemory();
    BYTE pattern[64];
    memset(pattern, 0x5A, sizeof(pattern));
    HANDLE shared = calls.alloc(pattern, sizeof(pattern), GetCurrentProcessId());
    HANDLE plain = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, plain);
    BYTE* plainView = static_cast<BYTE*>(MapViewOfFile(plain, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(nullptr, plainView);
    memset(plainView, 0x5A, 4096);
    for (HANDLE handle : {shared, plain}) {
        char share[64];
        snprintf(share, sizeof(share), "handle:0x%lx:%lu",
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)),
                 static_cast<unsigned long>(GetCurrentProcessId()));
        for (const std::string& window : {std::string("0x0"), Handle(own)}) {
            for (int form : {64, 48}) {
                SCOPED_TRACE(std::string(share) + " " + window + " " + std::to_string(form));
                EXPECT_EQ("answer 0", Send(form, ABM_GETTASKBARPOS, window, 0, RECT{}, 0, share));
                EXPECT_EQ("answer 0",
                          Send(form, ABM_QUERYPOS, window, ABE_TOP, RECT{0, 0, W, 9}, 0, share));
            }
        }
    }
    void* view = calls.lock(shared, GetCurrentProcessId());
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, memcmp(view, pattern, sizeof(pattern))) << "the shared block is untouched";
    calls.unlock(view);
    calls.free(shared, GetCurrentProcessId());
    int changed = 0;
    for (int i = 0; i < 4096; ++i) changed += plainView[i] != 0x5A;
    EXPECT_EQ(0, changed) << "the plain mapping is untouched";
    UnmapViewOfFile(plainView);
    CloseHandle(plain);
    const std::string ours = "handle:0:" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ("answer 0", Send(64, ABM_REMOVE, Handle(own), 0, RECT{}, 0, ours.c_str()));
    EXPECT_EQ("answer 0", Send(48, ABM_REMOVE, Handle(own), 0, RECT{}, 0, ours.c_str()));
    EXPECT_EQ(30, WorkArea().top) << "the bar keeps its strip";
    std::string appbar = ClientWindow();
    EXPECT_EQ("answer 1", Send(64, ABM_NEW, appbar, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 30, W, 70}, appbar), Dock(appbar, ABE_TOP, 40))
        << "later appbars still lie under the bar";
}

// Only the size is a caller's input to the taskbar's place: whatever window
// it names, or none, it is told.
TEST_F(AppBarTest, TheTaskbarsPlaceIsToldWhateverWindowTheCallerNames) {
    const LONG W = Screen().right;
    HWND taskbar = OwnBar(30, true);
    SetOwn(taskbar, ABE_TOP, RECT{0, 0, W, 30});
    std::string appbar = ClientWindow();
    for (const std::string& window :
         {std::string("0x0"), std::string("0x12345678"), Handle(harness.Parent()), appbar}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(Placed(ABE_TOP, RECT{0, 0, W, 30}, Handle(taskbar)),
                  Send(64, ABM_GETTASKBARPOS, window, 0, RECT{}));
        for (int form : {56, 48})
            EXPECT_EQ(Placed(ABE_TOP, RECT{0, 0, W, 30}, Handle(taskbar)),
                      Send(form, ABM_GETTASKBARPOS, window, 0, RECT{}))
                << "form " << form;
        // The shell's own sender hands the edge and the place back to its
        // caller (the window it names stays the caller's).
        EXPECT_EQ("answer 1 edge 1 rect 0 0 " + std::to_string(W) + " 30 window " + window,
                  Ask("kit " + std::to_string(ABM_GETTASKBARPOS) + " " + window + " " +
                      std::to_string(ABE_RIGHT) + " 1 2 3 4"));
    }
}

// A proposal comes back as it came but for the sides that run into strips
// held before it: at its own edge the side towards the screen's edge, across
// it the ends; a thin one is never left empty or inverted. The work area
// leaves out every strip, the sides' too.
TEST_F(AppBarTest, EachEdgeMovesOnlyTheSidesThatRunIntoEarlierStrips) {
    RECT screen = Screen();
    const LONG W = screen.right, H = screen.bottom;
    HWND own = OwnBar(30, true);
    SetOwn(own, ABE_TOP, RECT{0, 0, W, 30});
    std::string bottom = ClientWindow(), left = ClientWindow(), right = ClientWindow();
    for (const std::string& window : {bottom, left, right})
        ASSERT_EQ("answer 1", Send(64, ABM_NEW, window, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Placed(ABE_BOTTOM, RECT{0, H - 40, W, H}, bottom), Dock(bottom, ABE_BOTTOM, 40));
    EXPECT_EQ(Text(RECT{0, 30, W, H - 40}), Text(WorkArea())) << "both edges are left out";
    EXPECT_EQ(Placed(ABE_LEFT, RECT{0, 30, 100, H - 40}, left), Dock(left, ABE_LEFT, 100));
    EXPECT_EQ(Placed(ABE_RIGHT, RECT{W - 50, 30, W, H - 40}, right), Dock(right, ABE_RIGHT, 50));
    EXPECT_EQ(Text(RECT{100, 30, W - 50, H - 40}), Text(WorkArea())) << "the sides are left out";

    std::string later = ClientWindow();
    ASSERT_EQ("answer 1", Send(64, ABM_NEW, later, 0, RECT{}, 0, "none"));
    struct Case {
        const char* name;
        UINT edge;
        RECT proposed;
        RECT answer;
    };
    const Case cases[] = {
        {"top: its top clears the bar, its ends the sides", ABE_TOP, {0, 0, W, 50},
         {100, 30, W - 50, 50}},
        {"bottom: its bottom clears the strip below", ABE_BOTTOM, {0, H - 90, W, H},
         {100, H - 90, W - 50, H - 40}},
        {"bottom, thinner than the strip: kept whole above it", ABE_BOTTOM, {0, H - 10, W, H},
         {100, H - 50, W - 50, H - 40}},
        {"left: its left clears the side, its ends top and bottom", ABE_LEFT, {0, 0, 150, H},
         {100, 30, 150, H - 40}},
        {"left, thinner than the side: kept whole beside it", ABE_LEFT, {0, 0, 60, H},
         {100, 30, 160, H - 40}},
        {"right: its right clears the side", ABE_RIGHT, {W - 80, 0, W, H},
         {W - 80, 30, W - 50, H - 40}},
        {"clear of every strip: as it came", ABE_TOP, {300, 200, 500, 240}, {300, 200, 500, 240}},
    };
    for (const Case& row : cases) {
        for (int form : {64, 56, 48}) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(form));
            EXPECT_EQ(Placed(row.edge, row.answer, later),
                      Send(form, ABM_QUERYPOS, later, row.edge, row.proposed));
        }
    }
    // Set: the strip is held, and the work area leaves it out too.
    EXPECT_EQ(Placed(ABE_LEFT, RECT{100, 30, 160, H - 40}, later), Dock(later, ABE_LEFT, 60));
    EXPECT_EQ(Text(RECT{160, 30, W - 50, H - 40}), Text(WorkArea()));
    // Another strip going gives back its own and keeps the others'.
    EXPECT_EQ("answer 1", Send(64, ABM_REMOVE, bottom, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Text(RECT{160, 30, W - 50, H}), Text(WorkArea()));
}

// Fifty appbars docked round the edges, more than the screen has room for:
// every answer is a rectangle on the screen, never empty or inverted, and so
// is the work area.
TEST_F(AppBarTest, FiftyAppBarsAreNeverAnsweredAnEmptyOrInvertedPlace) {
    RECT screen = Screen();
    for (int i = 0; i < 50; ++i) {
        std::string window = ClientWindow();
        ASSERT_EQ("answer 1", Send(64, ABM_NEW, window, 0, RECT{}, 0, "none"));
        UINT edge = static_cast<UINT>(i % 4);
        std::string placed = Dock(window, edge, 40, i % 3 == 0 ? 48 : 64);
        SCOPED_TRACE(std::to_string(i) + ": " + placed);
        ASSERT_EQ(0u, placed.rfind("answer 1 ", 0));
        EXPECT_TRUE(Proper(RectIn(placed), screen));
        std::string asked = Send(64, ABM_QUERYPOS, window, edge, RECT{0, 0, 40, 40});
        EXPECT_TRUE(Proper(RectIn(asked), screen)) << asked;
    }
    RECT area = WorkArea();
    EXPECT_LE(area.left, area.right);
    EXPECT_LE(area.top, area.bottom);
}

// Wine's programs: their own SHAppBarMessage reaches the shell (and not
// Wine's desktop process, which has a window of the same class), in both
// directions.
TEST_F(AppBarTest, WinesOwnSHAppBarMessageIsAnsweredByTheShell) {
    const LONG W = Screen().right;
    ASSERT_NE(nullptr, WineAppBarWindow());
    EXPECT_EQ(WineAppBarWindow(), FindWindowExA(HWND_MESSAGE, nullptr, "WineAppBar", nullptr))
        << "found first";
    HWND taskbar = OwnBar(30, true);
    SetOwn(taskbar, ABE_TOP, RECT{0, 0, W, 30});
    std::string appbar = ClientWindow();
    auto call = [&](DWORD message, UINT edge, const RECT& rect, long lParam = 0) {
        std::ostringstream line;
        line << "shappbar " << message << " " << appbar << " " << edge << " " << Text(rect) << " "
             << lParam;
        return Ask(line.str());
    };
    const std::string unchanged = " edge 2 rect 1 2 3 4 window " + appbar;
    EXPECT_EQ("answer 1" + unchanged, call(ABM_NEW, ABE_RIGHT, RECT{1, 2, 3, 4}));
    EXPECT_EQ("answer 0" + unchanged, call(ABM_NEW, ABE_RIGHT, RECT{1, 2, 3, 4}))
        << "registered once";
    EXPECT_EQ(Placed(ABE_TOP, RECT{0, 30, W, 40}, appbar),
              call(ABM_QUERYPOS, ABE_TOP, RECT{0, 0, W, 40}));
    EXPECT_EQ("answer 1 edge 1 rect 0 30 " + std::to_string(W) + " 70 window " + appbar,
              call(ABM_SETPOS, ABE_TOP, RECT{0, 30, W, 70}));
    EXPECT_EQ(70, WorkArea().top);
    EXPECT_EQ("answer 1 edge 1 rect 0 0 " + std::to_string(W) + " 30 window " + Handle(taskbar),
              call(ABM_GETTASKBARPOS, ABE_RIGHT, RECT{1, 2, 3, 4}));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP) + unchanged,
              call(ABM_GETSTATE, ABE_RIGHT, RECT{1, 2, 3, 4}));
    PumpMessagesFor(50);
    ownHeard.clear();
    EXPECT_EQ("answer 1" + unchanged, call(ABM_REMOVE, ABE_RIGHT, RECT{1, 2, 3, 4}));
    EXPECT_EQ(30, WorkArea().top);
}

// A program that is busy (it takes no messages for seconds) does not hold
// the shell up when the work area changes: the shell's own area changes at
// once, and the shell goes on answering.
TEST_F(AppBarTest, ABusyProgramDoesNotHoldTheShellUpWhenTheWorkAreaChanges) {
    const LONG W = Screen().right;
    ChildProcess busy;
    ASSERT_TRUE(busy.Start(ProgramPath("hung_program.exe"), "8", false));
    HWND busyWindow = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        busyWindow = FindWindowA(nullptr, "Hung program");
        return busyWindow != nullptr;
    }, 10000));
    HWND own = OwnBar(30, true);
    DWORD start = GetTickCount();
    for (LONG height : {30, 40, 50}) SetOwn(own, ABE_TOP, RECT{0, 0, W, height});
    DWORD spent = GetTickCount() - start;
    EXPECT_EQ(50, WorkArea().top);
    // Each change waited for the busy program before: seconds, not moments.
    EXPECT_LT(spent, 2000u) << "the shell waited for the busy program";
    busy.Kill();
}

}  // namespace
