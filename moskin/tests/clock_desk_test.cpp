// The clock of the whole shell's default bar in the session a user has (a
// Wine virtual desktop), worked with the X server's own pointer and keys and
// read from the screen and from this second process: a click shows a month
// calendar beside the clock, which Esc, a click elsewhere and a second click
// on the clock close again.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

struct Search {
    const char* className;
    HWND found;
};

BOOL CALLBACK MatchClass(HWND child, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    char name[64] = "";
    GetClassNameA(child, name, sizeof(name));
    if (lstrcmpA(name, search->className) != 0) return TRUE;
    search->found = child;
    return FALSE;
}

HWND Descendant(HWND parent, const char* className) {
    Search search = {className, nullptr};
    EnumChildWindows(parent, MatchClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

RECT RectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

POINT CentreOf(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

class DeskClock : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> bars = WindowsOf(shell_.Id(), "VarnetBar");
                bar_ = bars.empty() ? nullptr : bars[0];
                clock_ = bar_ ? Descendant(bar_, "MoskinClock") : nullptr;
                return (clock_ != nullptr && IsWindowVisible(clock_)) || shell_.Wait(0);
            },
            30000));
        ASSERT_NE(nullptr, clock_) << "the shell shows its bar with the clock";
        const DWORD id = shell_.Id();
        desktop_ = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == "DesktopBackgroundClass";
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        DWORD_PTR answer = 0;
        if (desktop_ != nullptr)
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell_.Wait(30000)) shell_.Kill();
    }
    // The shell's calendar popup while it shows, or null.
    HWND Calendar() {
        const DWORD id = shell_.Id();
        HWND calendar = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == "MoskinCalendar";
        });
        return calendar != nullptr && IsWindowVisible(calendar) ? calendar : nullptr;
    }
    bool CalendarOpens(HWND* calendar) {
        return WaitUntil([&] { return (*calendar = Calendar()) != nullptr; }, 10000);
    }
    bool CalendarCloses() {
        return WaitUntil([&] { return Calendar() == nullptr; }, 10000);
    }

    RegistrySnapshot config_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    HWND bar_ = nullptr;
    HWND clock_ = nullptr;
    HWND desktop_ = nullptr;
};

TEST_F(DeskClock, AClickShowsAMonthCalendarBesideTheClockThatEscCloses) {
    const POINT clock = CentreOf(RectOf(clock_));
    ScreenShot before;
    ASSERT_TRUE(before.Take());
    ASSERT_TRUE(XClick(clock));
    HWND calendar = nullptr;
    ASSERT_TRUE(CalendarOpens(&calendar));
    HWND view = FindWindowExA(calendar, nullptr, "SysMonthCal32", nullptr);
    ASSERT_NE(nullptr, view) << "the common controls' month view";
    const RECT at = RectOf(calendar), bar = RectOf(bar_);
    // Below the bar at the top, its right edge at the clock's, on the screen.
    EXPECT_EQ(bar.bottom, at.top);
    EXPECT_GT(at.bottom - at.top, 100);
    EXPECT_LE(at.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GE(at.left, 0);
    EXPECT_GE(at.right, RectOf(clock_).left);
    // It shows on the screen: what lay there before is covered.
    ScreenShot shown;
    ASSERT_TRUE(WaitUntil([&] {
        return shown.Take() && shown.Count(at, before.At(CentreOf(at))) <
                                   (at.right - at.left) * (at.bottom - at.top) / 2;
    }));
    // It has the keyboard: Esc closes it.
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(CalendarCloses());
}

TEST_F(DeskClock, AClickElsewhereOrOnTheClockAgainClosesIt) {
    const POINT clock = CentreOf(RectOf(clock_));
    HWND calendar = nullptr;
    ASSERT_TRUE(XClick(clock));
    ASSERT_TRUE(CalendarOpens(&calendar));
    ASSERT_TRUE(XClick({400, 600}));  // the desktop
    EXPECT_TRUE(CalendarCloses());

    PumpMessagesFor(400);
    ASSERT_TRUE(XClick(clock));
    ASSERT_TRUE(CalendarOpens(&calendar));
    PumpMessagesFor(600);  // not a double click
    ASSERT_TRUE(XClick(clock));
    EXPECT_TRUE(CalendarCloses());
}

}  // namespace
