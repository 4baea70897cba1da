// The whole shell in the README's kind of session (a Wine virtual desktop),
// seen from outside: the work area the shell's own process has (read inside
// it), the one a program started afterwards gets, and the strip Wine shows
// other programs, after a drag to the other edge and back, with bars at
// both edges from the start, after Close Bar on one of two, and through
// changes of the screen's resolution.
#include <windows.h>
#include <stdio.h>

#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config_map.h"
#include "shell/configuration.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tests/support/work_area_probe.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kLabelClass[] = "CorvaneLabelPlugin";
const char kSecondBar[] = "Software\\Tesk\\Corvane\\Services\\Plugins\\TeskBar (1)";

std::string Text(const RECT& rect) {
    std::ostringstream text;
    text << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    return text.str();
}

RECT RectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

RECT ScreenNow() {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool SetResolution(LONG width, LONG height) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

class BarWorkAreaShell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetResolution(1024, 768));
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_EQ(S_OK, DllRegisterServer());
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDefaultHostPath));
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kSecondBar));
        ASSERT_TRUE(savedWine_.Apply());
    }
    void TearDown() override {
        if (shell_.Id() != 0 && !shell_.Wait(0)) EndShell();
        SetResolution(1024, 768);
    }
    // A bar of the example plugin at y (the top or the bottom edge).
    void ConfigureBar(const char* key, LONG y, const char* label) {
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, key, kHostAutostartValue, 1));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, key, kHostTopValue, static_cast<DWORD>(y)));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, key, kHostLeftValue, 0));
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, key, "0",
                                      std::string("LabelPlugin.dll,0,") + label, false));
    }
    void StartShell(size_t bars) {
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            bars_ = WindowsOf(shell_.Id(), kBarClass);
            size_t filled = 0;
            for (HWND bar : bars_)
                if (FindWindowExA(bar, nullptr, kLabelClass, nullptr) != nullptr) ++filled;
            return filled == bars || shell_.Wait(0);
        }, 30000)) << "the shell shows its bars";
        ASSERT_EQ(bars, bars_.size());
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == "DesktopBackgroundClass";
        });
        ASSERT_NE(nullptr, desktop_);
        // Settled: the bars have their places.
        PumpMessagesFor(300);
    }
    void EndShell() {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
        DWORD exitCode = 1;
        EXPECT_TRUE(shell_.Wait(30000, &exitCode));
        EXPECT_EQ(0u, exitCode);
    }
    std::string ShellArea() {
        RECT area = {};
        if (!ReadProcessWorkArea(shell_.Id(), &area)) return "unread";
        return Text(area);
    }
    // What a program started now is given.
    std::string LaterProgramsArea() {
        ChildProcess program;
        if (!program.Start(ProgramPath("appbar_client.exe"))) return "not started";
        std::string reply = program.Command("workarea");
        program.Command("exit");
        program.Wait(10000);
        return reply.rfind("workarea ", 0) == 0 ? reply.substr(9) : reply;
    }
    // Waits until both the shell's and a later program's area are these.
    void ExpectAreas(const RECT& shell, const RECT& others, const char* when) {
        SCOPED_TRACE(when);
        std::string seen;
        EXPECT_TRUE(WaitUntil([&] { return (seen = ShellArea()) == Text(shell); }, 5000))
            << "the shell's own: " << seen;
        EXPECT_TRUE(WaitUntil([&] { return (seen = LaterProgramsArea()) == Text(others); }, 5000))
            << "a program started afterwards: " << seen;
    }
    POINT OwnAreaOf(HWND bar) {
        RECT rect = RectOf(bar);
        return POINT{rect.left + 4, rect.top + (rect.bottom - rect.top) / 2};
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    WineUnmanaged savedWine_{"corvane.exe"};
    ChildProcess shell_;
    std::vector<HWND> bars_;
    HWND desktop_ = nullptr;
};

// Dragged to the bottom, the bar takes its strip there at once (for the
// shell and for programs started afterwards), and back at the top again.
TEST_F(BarWorkAreaShell, TheWorkAreaFollowsADragToTheOtherEdgeAndBack) {
    ConfigureBar(kDefaultHostPath, 0, "Top");
    StartShell(1);
    HWND bar = bars_[0];
    const RECT screen = ScreenNow();
    const LONG h = RectOf(bar).bottom - RectOf(bar).top;
    ASSERT_EQ(Text(RECT{0, 0, screen.right, h}), Text(RectOf(bar)));
    ExpectAreas(RECT{0, h, screen.right, screen.bottom}, RECT{0, h, screen.right, screen.bottom},
                "at the start");

    ASSERT_TRUE(XDrag(OwnAreaOf(bar), POINT{400, screen.bottom - 10}));
    ASSERT_TRUE(WaitUntil([&] { return RectOf(bar).bottom == screen.bottom; }, 5000))
        << Text(RectOf(bar));
    ExpectAreas(RECT{0, 0, screen.right, screen.bottom - h},
                RECT{0, 0, screen.right, screen.bottom - h}, "at the bottom");

    ASSERT_TRUE(XDrag(OwnAreaOf(bar), POINT{400, 10}));
    ASSERT_TRUE(WaitUntil([&] { return RectOf(bar).top == 0; }, 5000)) << Text(RectOf(bar));
    ExpectAreas(RECT{0, h, screen.right, screen.bottom}, RECT{0, h, screen.right, screen.bottom},
                "back at the top");
}

// Bars at the top and the bottom from the start: the shell's own area
// leaves out both; programs are given the one strip Wine can show (the
// larger, the top one when they are alike). Close Bar on the bottom one
// gives its strip back and keeps the other's.
TEST_F(BarWorkAreaShell, BarsAtBothEdgesAreReservedAndAClosedOneGivesItsStripBack) {
    const RECT screen = ScreenNow();
    ConfigureBar(kDefaultHostPath, 0, "Top");
    ConfigureBar(kSecondBar, screen.bottom - 30, "Bottom");
    StartShell(2);
    ASSERT_EQ(2u, bars_.size());
    HWND top = RectOf(bars_[0]).top == 0 ? bars_[0] : bars_[1];
    HWND bottom = top == bars_[0] ? bars_[1] : bars_[0];
    ASSERT_EQ(0, RectOf(top).top);
    ASSERT_EQ(screen.bottom, RectOf(bottom).bottom);
    const LONG h = RectOf(top).bottom;
    const LONG b = screen.bottom - RectOf(bottom).top;
    ExpectAreas(RECT{0, h, screen.right, screen.bottom - b},
                h >= b ? RECT{0, h, screen.right, screen.bottom}
                       : RECT{0, 0, screen.right, screen.bottom - b},
                "both bars");

    MessageBoxAnswerer answerer({IDYES}, shell_.Id());
    ASSERT_TRUE(XClick(OwnAreaOf(bottom), 3));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> menus = WindowsOf(shell_.Id(), "#32768");
        menu = menus.empty() ? nullptr : menus[0];
        return menu != nullptr && IsWindowVisible(menu);
    }, 5000));
    PumpMessagesFor(200);
    // From the end: Auto-hide, then Close Bar.
    for (WPARAM key : {VK_UP, VK_UP, VK_RETURN}) {
        PostMessageA(menu, WM_KEYDOWN, key, 0);
        PostMessageA(menu, WM_KEYUP, key, 0xC0000000);
        PumpMessagesFor(60);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(bottom); }, 5000));
    answerer.Stop();
    ExpectAreas(RECT{0, h, screen.right, screen.bottom}, RECT{0, h, screen.right, screen.bottom},
                "the bottom bar closed");
}

// A bar at the bottom follows the screen's resolution down and back up: on
// the screen at its edge, the work area the screen less its strip; dragged
// to the top at the new size, its menu opens beside it, not over it.
TEST_F(BarWorkAreaShell, BarsStayOnTheScreenAndTheAreaFollowsAResolutionChange) {
    const RECT start = ScreenNow();
    ConfigureBar(kDefaultHostPath, start.bottom - 30, "Bottom");
    StartShell(1);
    HWND bar = bars_[0];
    const LONG h = RectOf(bar).bottom - RectOf(bar).top;
    ASSERT_EQ(start.bottom, RectOf(bar).bottom);
    for (SIZE size : {SIZE{800, 600}, SIZE{640, 480}, SIZE{1024, 768}}) {
        SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
        ASSERT_TRUE(SetResolution(size.cx, size.cy));
        ASSERT_EQ(size.cx, GetSystemMetrics(SM_CXSCREEN));
        RECT expected = {0, size.cy - h, size.cx, size.cy};
        EXPECT_TRUE(WaitUntil([&] { return Text(RectOf(bar)) == Text(expected); }, 5000))
            << Text(RectOf(bar));
        ExpectAreas(RECT{0, 0, size.cx, size.cy - h}, RECT{0, 0, size.cx, size.cy - h},
                    "at the bottom");
    }
    ASSERT_TRUE(SetResolution(800, 600));
    ASSERT_TRUE(WaitUntil([&] { return RectOf(bar).bottom == 600; }, 5000));
    ASSERT_TRUE(XDrag(OwnAreaOf(bar), POINT{400, 10}));
    ASSERT_TRUE(WaitUntil([&] { return RectOf(bar).top == 0; }, 5000)) << Text(RectOf(bar));
    ExpectAreas(RECT{0, h, 800, 600}, RECT{0, h, 800, 600}, "dragged to the top");
    ASSERT_TRUE(XClick(OwnAreaOf(bar), 3));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> menus = WindowsOf(shell_.Id(), "#32768");
        menu = menus.empty() ? nullptr : menus[0];
        return menu != nullptr && IsWindowVisible(menu);
    }, 5000));
    EXPECT_GE(RectOf(menu).top, RectOf(bar).bottom - 1)
        << "the menu " << Text(RectOf(menu)) << " over the bar " << Text(RectOf(bar));
    PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageA(menu, WM_KEYUP, VK_ESCAPE, 0xC0000000);
    WaitUntil([&] { return WindowsOf(shell_.Id(), "#32768").empty(); }, 5000);
}

}  // namespace

namespace {

// A program's window opened before the shell took its strip, its title bar
// where the bar goes: moved once to below the bar, so that its title can be
// reached; one clear of the strip stays where it was.
TEST_F(BarWorkAreaShell, AWindowOpenedBeforeTheBarsStripIsMovedClearOfIt) {
    ChildProcess program;
    ASSERT_TRUE(program.Start(ProgramPath("appbar_client.exe")));
    // Any window of the class first: the class is made with the first one.
    program.Command("window");
    std::string under = program.Command("captioned 100 0 500 300");
    std::string clear = program.Command("captioned 520 300 900 600");
    ASSERT_EQ(0u, under.rfind("window ", 0)) << under;
    HWND underWindow = reinterpret_cast<HWND>(
        static_cast<UINT_PTR>(strtoul(under.substr(7).c_str(), nullptr, 0)));
    HWND clearWindow = reinterpret_cast<HWND>(
        static_cast<UINT_PTR>(strtoul(clear.substr(7).c_str(), nullptr, 0)));
    const RECT before = RectOf(underWindow), clearBefore = RectOf(clearWindow);
    ASSERT_LT(before.top, 10);

    ConfigureBar(kDefaultHostPath, 0, "Top");
    StartShell(1);
    const LONG h = RectOf(bars_[0]).bottom;
    EXPECT_TRUE(WaitUntil([&] { return RectOf(underWindow).top == h; }, 5000))
        << Text(RectOf(underWindow)) << " under the bar " << Text(RectOf(bars_[0]));
    EXPECT_EQ(before.left, RectOf(underWindow).left);
    EXPECT_EQ(before.bottom - before.top, RectOf(underWindow).bottom - RectOf(underWindow).top);
    EXPECT_EQ(Text(clearBefore), Text(RectOf(clearWindow)));
    program.Command("exit");
    program.Wait(10000);
}

}  // namespace

namespace {

// Two bars stacked at the top: Close Bar on the outer one; the other moves
// to the edge and the work area is its strip alone, at once.
TEST_F(BarWorkAreaShell, ClosingTheOuterOfTwoStackedBarsLeavesTheOthersStrip) {
    const RECT screen = ScreenNow();
    ConfigureBar(kDefaultHostPath, 0, "First");
    ConfigureBar(kSecondBar, 30, "Second");
    StartShell(2);
    HWND outer = RectOf(bars_[0]).top == 0 ? bars_[0] : bars_[1];
    HWND inner = outer == bars_[0] ? bars_[1] : bars_[0];
    const LONG h1 = RectOf(outer).bottom, h2 = RectOf(inner).bottom - RectOf(inner).top;
    ASSERT_EQ(h1, RectOf(inner).top);
    ExpectAreas(RECT{0, h1 + h2, screen.right, screen.bottom},
                RECT{0, h1 + h2, screen.right, screen.bottom}, "two bars");

    MessageBoxAnswerer answerer({IDYES}, shell_.Id());
    ASSERT_TRUE(XClick(OwnAreaOf(outer), 3));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> menus = WindowsOf(shell_.Id(), "#32768");
        menu = menus.empty() ? nullptr : menus[0];
        return menu != nullptr && IsWindowVisible(menu);
    }, 5000));
    PumpMessagesFor(200);
    for (WPARAM key : {VK_UP, VK_UP, VK_RETURN}) {
        PostMessageA(menu, WM_KEYDOWN, key, 0);
        PostMessageA(menu, WM_KEYUP, key, 0xC0000000);
        PumpMessagesFor(60);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(outer); }, 5000));
    answerer.Stop();
    EXPECT_TRUE(WaitUntil([&] { return RectOf(inner).top == 0; }, 5000)) << Text(RectOf(inner));
    ExpectAreas(RECT{0, h2, screen.right, screen.bottom}, RECT{0, h2, screen.right, screen.bottom},
                "the outer bar closed");
}

}  // namespace
