// The whole shell with its default bar (the real Varnet.dll and Moskin.dll)
// and a program that docks windows as programs do on the platform: its
// appbars lie under the shell's bar, hear what moves, see the bar step back
// for a full-screen window, and an auto-hidden bar comes back for the real
// pointer, for its menu and for the start menu, and is still auto-hidden at
// the next start. Everything is seen from this third process.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/keys.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kStartClass[] = "MoskinStartButton";
const char kDesktopClass[] = "DesktopBackgroundClass";
const char kMenuClass[] = "#32768";
const std::string kOwnKey = std::string(kDefaultHostPath) + "\\" + kBarOwnKey;

RECT RectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

std::string Text(const RECT& rect) {
    std::ostringstream text;
    text << rect.left << " " << rect.top << " " << rect.right << " " << rect.bottom;
    return text.str();
}

HWND Parse(const std::string& reply) {
    size_t space = reply.rfind(' ');
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(
        strtoul(reply.c_str() + (space == std::string::npos ? 0 : space + 1), nullptr, 0)));
}

COLORREF PixelAt(POINT at) {
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

bool Above(HWND upper, HWND lower) {
    for (HWND above = GetWindow(lower, GW_HWNDPREV); above != nullptr;
         above = GetWindow(above, GW_HWNDPREV))
        if (above == upper) return true;
    return false;
}

class AppBarShell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(savedShellWine_.Apply());
        StartShell();
        ASSERT_TRUE(client_.Start("appbar_client.exe"));
    }
    void TearDown() override {
        SendMouse({MouseMoveInput(POINT{500, 400})});
        EndShell();
        client_.Command("exit");
        client_.Wait(10000);
    }
    void StartShell() {
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
                bar_ = bars.empty() ? nullptr : bars[0];
                return (bar_ != nullptr &&
                        FindWindowExA(bar_, nullptr, kStartClass, nullptr) != nullptr) ||
                       shell_.Wait(0);
            },
            30000))
            << "the shell shows its bar";
        ASSERT_NE(nullptr, bar_);
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == kDesktopClass;
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void EndShell() {
        if (shell_.Wait(0)) return;
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
        DWORD exitCode = 1;
        EXPECT_TRUE(shell_.Wait(30000, &exitCode));
        EXPECT_EQ(0u, exitCode);
    }
    std::string Ask(const std::string& line) { return client_.Command(line); }
    std::string Window() { return Ask("window").substr(7); }
    std::string Send(DWORD message, const std::string& window, UINT edge, const RECT& rect,
                     long lParam = 0, const char* share = "own") {
        std::ostringstream line;
        line << "send 64 " << message << " " << window << " " << edge << " " << Text(rect) << " "
             << lParam << " " << share;
        return Ask(line.str());
    }
    std::string Dock(const std::string& window, UINT edge, LONG thickness) {
        return Ask("dock 64 " + window + " " + std::to_string(edge) + " " + std::to_string(thickness));
    }
    std::string Placed(const RECT& rect, const std::string& window, UINT edge = ABE_TOP) {
        return "answer 1 edge " + std::to_string(edge) + " rect " + Text(rect) + " window " +
               window;
    }
    // The bar's menu, from a right-click on its own area, its last item.
    void ChooseAutoHide() {
        RECT rect = RectOf(bar_);
        POINT own = {rect.left + 3, rect.bottom - 4};
        SendMouse({MouseMoveInput(own), MouseButtonInput(MOUSEEVENTF_RIGHTDOWN),
                   MouseButtonInput(MOUSEEVENTF_RIGHTUP)});
        HWND menu = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> menus = WindowsOf(shell_.Id(), kMenuClass);
                menu = menus.empty() ? nullptr : menus[0];
                return menu != nullptr && IsWindowVisible(menu);
            },
            10000));
        // Keys posted before the menu's loop runs are lost: it shows first.
        PumpMessagesFor(200);
        for (WPARAM key : {VK_UP, VK_RETURN}) {
            PostMessageA(menu, WM_KEYDOWN, key, 0);
            PostMessageA(menu, WM_KEYUP, key, 0xC0000000);
            PumpMessagesFor(60);
        }
        ASSERT_TRUE(WaitUntil([&] { return WindowsOf(shell_.Id(), kMenuClass).empty(); }, 10000));
    }
    bool Hidden(LONG height) {
        RECT rect = RectOf(bar_);
        return rect.bottom > 0 && rect.bottom < 8 && rect.bottom - rect.top == height;
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    WineUnmanaged savedShellWine_{"corvane.exe"};
    ChildProcess shell_;
    ChildProcess client_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
};

// Two programs' appbars at the top lie under the shell's bar, the taskbar is
// where programs are told it is, and a full-screen window has no bar above
// it until it goes; a window opened later does not cover the bar.
TEST_F(AppBarShell, AppBarsLieUnderTheBarWhichStepsBackForFullScreenOnly) {
    RECT bar = RectOf(bar_);
    const LONG W = GetSystemMetrics(SM_CXSCREEN);
    ASSERT_EQ(Text(RECT{0, 0, W, bar.bottom}), Text(bar));
    std::string first = Window(), second = Window();
    EXPECT_EQ("answer 1", Send(ABM_NEW, first, 0, RECT{}, 0, "none"));
    EXPECT_EQ("answer 1", Send(ABM_NEW, second, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Placed(RECT{0, bar.bottom, W, bar.bottom + 40}, first), Dock(first, ABE_TOP, 40));
    EXPECT_EQ(Placed(RECT{0, bar.bottom + 40, W, bar.bottom + 60}, second),
              Dock(second, ABE_TOP, 20));
    std::ostringstream taskbar;
    taskbar << "0x" << std::hex << reinterpret_cast<UINT_PTR>(bar_);
    EXPECT_EQ(Placed(bar, taskbar.str()), Send(ABM_GETTASKBARPOS, "0x0", 0, RECT{}));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP),
              Send(ABM_GETSTATE, "0x0", 0, RECT{}, 0, "none"));
    Ask("heard " + first);

    // A window opened afterwards over the bar stays below it.
    // What the screen shows of the bar, where the later window will lie.
    const POINT onBar = {200, bar.bottom - 3};
    const COLORREF barColour = PixelAt(onBar);
    std::string reply = Ask("window 0 0 400 300");
    HWND later = Parse(reply);
    ASSERT_TRUE(IsWindow(later));
    Ask("front " + reply.substr(7));
    EXPECT_TRUE(WaitUntil([&] { return Above(bar_, later); }));
    // On the screen too: Wine's X11 driver puts a window it shows on top of
    // the display whatever the z-order says, until the bar is raised again.
    ASSERT_NE(PixelAt(POINT{200, 200}), barColour) << "the window's own colour differs";
    EXPECT_TRUE(WaitUntil([&] { return PixelAt(onBar) == barColour; }))
        << std::hex << PixelAt(onBar) << " where the bar shows " << barColour;

    HWND full = Parse(Ask("fullscreen 10 10"));
    ASSERT_TRUE(IsWindow(full));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(bar_); }))
        << "no bar over the full-screen window";
    EXPECT_TRUE(WaitUntil([&] { return Ask("heard " + first) == "heard 2:1"; }));
    EXPECT_EQ(Text(bar), Text(RectOf(bar_)));

    std::ostringstream close;
    close << "close 0x" << std::hex << reinterpret_cast<UINT_PTR>(full);
    EXPECT_EQ("ok", Ask(close.str()));
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(bar_) != FALSE; }));
    EXPECT_NE(0, GetWindowLongA(bar_, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(Above(bar_, later));
    EXPECT_TRUE(WaitUntil([&] { return Ask("heard " + first) == "heard 2:0"; }));
}

// Auto-hide from the bar's menu: the bar slides out leaving a strip and
// gives its strip up (the appbar below it hears that and moves up), comes
// back for the real pointer at the edge, for its menu and for Ctrl+Esc, and
// is auto-hidden again at the next start.
TEST_F(AppBarShell, AnAutoHiddenBarComesBackForThePointerItsMenusAndTheNextStart) {
    RECT bar = RectOf(bar_);
    const LONG W = GetSystemMetrics(SM_CXSCREEN), H = bar.bottom - bar.top;
    std::string appbar = Window();
    EXPECT_EQ("answer 1", Send(ABM_NEW, appbar, 0, RECT{}, 0, "none"));
    EXPECT_EQ(Placed(RECT{0, H, W, H + 40}, appbar), Dock(appbar, ABE_TOP, 40));
    Ask("heard " + appbar);

    ChooseAutoHide();
    SendMouse({MouseMoveInput(POINT{W / 2, 400})});
    ASSERT_TRUE(WaitUntil([&] { return Hidden(H); })) << Text(RectOf(bar_));
    EXPECT_TRUE(WaitUntil([&] { return Ask("heard " + appbar).find("1:0") != std::string::npos; }));
    EXPECT_EQ(Placed(RECT{0, 0, W, 40}, appbar),
              Send(ABM_SETPOS, appbar, ABE_TOP, RECT{0, 0, W, 40}));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP | ABS_AUTOHIDE),
              Send(ABM_GETSTATE, "0x0", 0, RECT{}, 0, "none"));
    std::ostringstream taskbar;
    taskbar << "answer " << reinterpret_cast<UINT_PTR>(bar_);
    EXPECT_EQ(taskbar.str(), Send(ABM_GETAUTOHIDEBAR, appbar, ABE_TOP, RECT{}, 0, "none"));
    DWORD saved = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kOwnKey.c_str(), kBarAutoHideValue, &saved));
    EXPECT_EQ(1u, saved);

    // The pointer at the edge brings it back; away, it goes again.
    SendMouse({MouseMoveInput(POINT{W / 2, 0})});
    ASSERT_TRUE(WaitUntil([&] { return RectOf(bar_).top == 0; })) << Text(RectOf(bar_));
    SendMouse({MouseMoveInput(POINT{W / 2, 400})});
    ASSERT_TRUE(WaitUntil([&] { return Hidden(H); }));

    // The start menu, asked for with Ctrl+Esc, opens beside the bar in sight.
    PressKeys({VK_CONTROL, VK_ESCAPE});
    ASSERT_TRUE(WaitUntil([&] { return !WindowsOf(shell_.Id(), kMenuClass).empty(); }, 10000));
    EXPECT_EQ(0, RectOf(bar_).top);
    EXPECT_GE(RectOf(WindowsOf(shell_.Id(), kMenuClass)[0]).top, H - 1);
    PumpMessagesFor(500);
    EXPECT_EQ(0, RectOf(bar_).top) << "in sight while the menu is open";
    PressKeys({VK_ESCAPE});
    ASSERT_TRUE(WaitUntil([&] { return WindowsOf(shell_.Id(), kMenuClass).empty(); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Hidden(H); }));

    // The next start: auto-hidden still, and turned off from the menu it
    // takes its strip again.
    EndShell();
    StartShell();
    ASSERT_TRUE(WaitUntil([&] { return Hidden(H); })) << Text(RectOf(bar_));
    SendMouse({MouseMoveInput(POINT{W / 2, 0})});
    ASSERT_TRUE(WaitUntil([&] { return RectOf(bar_).top == 0; }));
    ChooseAutoHide();
    ASSERT_TRUE(WaitUntil([&] { return !RegistryKeyExists(HKEY_CURRENT_USER, kOwnKey.c_str()); }))
        << "the choice is turned off";
    SendMouse({MouseMoveInput(POINT{W / 2, 400})});
    PumpMessagesFor(3 * 150);
    EXPECT_EQ(Text(bar), Text(RectOf(bar_))) << "in its strip for good";
}

}  // namespace

namespace {

// A program turns the taskbar's auto-hide on and off as on the platform
// (ABM_SETSTATE); every appbar hears the state change.
TEST_F(AppBarShell, ProgramsSetTheTaskbarsAutoHideAndHearTheChange) {
    RECT bar = RectOf(bar_);
    const LONG H = bar.bottom - bar.top;
    std::string appbar = Window();
    EXPECT_EQ("answer 1", Send(ABM_NEW, appbar, 0, RECT{}, 0, "none"));
    SendMouse({MouseMoveInput(POINT{500, 400})});
    EXPECT_EQ("answer 1", Send(ABM_SETSTATE, appbar, 0, RECT{}, ABS_AUTOHIDE, "none"));
    ASSERT_TRUE(WaitUntil([&] { return Hidden(H); })) << Text(RectOf(bar_));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP | ABS_AUTOHIDE),
              Send(ABM_GETSTATE, "0x0", 0, RECT{}, 0, "none"));
    EXPECT_TRUE(WaitUntil([&] { return Ask("heard " + appbar).find("0:0") != std::string::npos; }));
    EXPECT_EQ("answer 1", Send(ABM_SETSTATE, appbar, 0, RECT{}, ABS_ALWAYSONTOP, "none"));
    EXPECT_TRUE(WaitUntil([&] { return Text(RectOf(bar_)) == Text(bar); })) << Text(RectOf(bar_));
    EXPECT_EQ("answer " + std::to_string(ABS_ALWAYSONTOP),
              Send(ABM_GETSTATE, "0x0", 0, RECT{}, 0, "none"));
}

}  // namespace
