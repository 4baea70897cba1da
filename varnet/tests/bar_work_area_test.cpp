// Docked bars take their strips out of the work area and give them back
// when they go, on top of the rectangle the desktop's configuration sets.
// Wine keeps the work area per process, so it is read in this one.
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "varnet/tests/bar_fixture.h"

namespace {

// Every test begins with no desktop configuration and a work area as large as the screen, and
// TearDown makes the area whole again, because it belongs to the process and would otherwise carry
// over into the next test.
class BarWorkArea : public BarTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDesktopPath));
        RECT screen = Screen();
        // With 0 as the last argument, the call neither writes the user profile nor broadcasts a
        // setting change.
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &screen, 0);
    }
    void TearDown() override {
        // The base teardown goes first, so that whatever it does to the work area is undone by the
        // reset below.
        BarTest::TearDown();
        RECT screen = Screen();
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &screen, 0);
    }
    // Stores the rectangle where the desktop's configuration is kept, and sets the live area only
    // when apply is 1. With another value, such as 2, the numbers are in the registry but the
    // screen's area stays as it was. A failed ASSERT leaves only this helper; the calling test
    // goes on, marked as failed.
    void ConfigureDesktopArea(DWORD apply, LONG left, LONG top, LONG right, LONG bottom) {
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDesktopPath, kSetDesktopAreaValue, apply));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDesktopPath, kAreaLeftValue, left));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDesktopPath, kAreaTopValue, top));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDesktopPath, kAreaRightValue, right));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDesktopPath, kAreaBottomValue, bottom));
        // As the desktop sets it at start.
        RECT area = {left, top, right, bottom};
        if (apply == 1) SystemParametersInfoA(SPI_SETWORKAREA, 0, &area, 0);
    }
    // Made with the fixture, thus before SetUp deletes the key it covers.
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kDesktopPath};
};

void ExpectArea(LONG left, LONG top, LONG right, LONG bottom) {
    RECT area = WorkArea();
    EXPECT_EQ(left, area.left);
    EXPECT_EQ(top, area.top);
    EXPECT_EQ(right, area.right);
    EXPECT_EQ(bottom, area.bottom);
}

TEST_F(BarWorkArea, ADockedBarTakesItsStripAndGivesItBack) {
    RECT screen = Screen();
    TestPlugin* plugin = Plugin(40, 30);
    PluginHost* top = Open(0, 0, {plugin});
    ASSERT_NE(nullptr, top);
    // The bar's top is at 0, so its bottom edge is both its height and the top of what remains.
    LONG height = WindowRectOf(top->GetWindow()).bottom;
    ExpectArea(0, height, screen.right, screen.bottom);

    // Its height follows its plugins, and the work area follows it.
    plugin->cy = 50;
    // The new height is read right after this, without a wait, so the layout must be done when the
    // call returns.
    top->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    LONG taller = WindowRectOf(top->GetWindow()).bottom;
    EXPECT_GT(taller, height);
    ExpectArea(0, taller, screen.right, screen.bottom);

    Close(top);
    ExpectArea(0, 0, screen.right, screen.bottom);

    // A point 5 pixels short of the edge must still dock the bar at the bottom.
    PluginHost* bottom = Open(0, screen.bottom - 5);
    ASSERT_NE(nullptr, bottom);
    ExpectArea(0, 0, screen.right, WindowRectOf(bottom->GetWindow()).top);
    Close(bottom);
    ExpectArea(0, 0, screen.right, screen.bottom);
}

TEST_F(BarWorkArea, BarsAtOneEdgeStackAndCloseUpWhenOneGoes) {
    RECT screen = Screen();
    PluginHost* first = Open(0, 0, {Plugin(20, 30)});
    PluginHost* second = Open(0, 0);
    PluginHost* low = Open(0, screen.bottom);
    ASSERT_TRUE(first != nullptr && second != nullptr && low != nullptr);
    RECT a = WindowRectOf(first->GetWindow());
    RECT b = WindowRectOf(second->GetWindow());
    RECT c = WindowRectOf(low->GetWindow());
    EXPECT_EQ(0, a.top);
    EXPECT_EQ(a.bottom, b.top) << "the second bar sits below the first";
    EXPECT_EQ(screen.bottom, c.bottom);
    ExpectArea(0, b.bottom, screen.right, c.top);

    // The second bar must move up without a message from the test, so its rectangle is read afresh
    // below.
    Close(first);
    b = WindowRectOf(second->GetWindow());
    EXPECT_EQ(0, b.top);
    ExpectArea(0, b.bottom, screen.right, c.top);
}

TEST_F(BarWorkArea, TheDesktopsConfiguredAreaAndTheBarsTogether) {
    RECT screen = Screen();
    // The height expected of a bar without plugins: a row of 24 and a border of 3 above and below,
    // 30 when Scaled changes nothing.
    const LONG h = Scaled(24) + 2 * Scaled(3);
    // On each side the tighter limit wins. With h = 30, a configured top of 50 beats the bar's 30,
    // while a configured bottom of 760 yields to the bar's 768 - 30 = 738.
    struct Case {
        const char* what;
        DWORD apply;
        RECT configured;
        bool barAtTop;
        RECT withBar;  // the work area while the bar is docked
        RECT after;    // and once it is gone
    } cases[] = {
        {"a strip kept free at the bottom, a bar at the top", 1, {0, 0, 1024, 740}, true,
         {0, h, 1024, 740}, {0, 0, 1024, 740}},
        {"a wider strip at the top than the bar's", 1, {0, 50, 1024, 768}, true,
         {0, 50, 1024, 768}, {0, 50, 1024, 768}},
        {"both at the bottom: the larger strip holds", 1, {100, 0, 800, 760}, false,
         {100, 0, 800, 768 - h}, {100, 0, 800, 760}},
        {"not applied: the whole screen", 2, {0, 0, 500, 500}, true,
         {0, h, 1024, 768}, {0, 0, 1024, 768}},
    };
    // The table's coordinates are written for this screen size, so the test stops on any other.
    ASSERT_EQ(1024, screen.right);
    ASSERT_EQ(768, screen.bottom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigureDesktopArea(c.apply, c.configured.left, c.configured.top, c.configured.right,
                             c.configured.bottom);
        PluginHost* host = Open(0, c.barAtTop ? 0 : screen.bottom);
        ASSERT_NE(nullptr, host);
        ExpectArea(c.withBar.left, c.withBar.top, c.withBar.right, c.withBar.bottom);
        Close(host);
        ExpectArea(c.after.left, c.after.top, c.after.right, c.after.bottom);
        // SetUp runs once per test, not per case, so each case cleans up for the next.
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDesktopPath));
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &screen, 0);
    }
}

// Other programs' maximized windows make room for a bar because the platform
// tells every top-level window: a window of a second process hears
// WM_SETTINGCHANGE with SPI_SETWORKAREA when a bar takes its strip and again
// when it gives it back.
TEST_F(BarWorkArea, TheStripIsAnnouncedToTheWindowsOfOtherPrograms) {
    ChildProcess other;
    ASSERT_TRUE(other.Start("task_windows.exe"));
    // strtoul gives 0 for text that is not a number, so an answer in words fails here too.
    ASSERT_NE(0u, strtoul(other.Command("open Listener").c_str(), nullptr, 10));
    ASSERT_EQ("none", other.Command("settingchanges"));
    const std::string workArea = std::to_string(SPI_SETWORKAREA);
    // Counts the codes in the answer, which are separated by single spaces: "47 47" has one space
    // and gives 2. The word "none" has to be caught first, or it would count as one. The last
    // answer stays in heard for the failure messages and the loop below.
    auto heardCount = [&](std::string* heard) {
        *heard = other.Command("settingchanges");
        return *heard == "none" ? 0 : std::count(heard->begin(), heard->end(), ' ') + 1;
    };

    PluginHost* host = Open(0, 0, {Plugin(40, 30)});
    ASSERT_NE(nullptr, host);
    std::string heard;
    EXPECT_TRUE(WaitUntil([&] { return heardCount(&heard) > 0; }, 10000)) << heard;
    // Docking may be announced more than once, so closing has to push the count above this one
    // rather than to a fixed number.
    const auto whileDocked = heardCount(&heard);
    Close(host);
    EXPECT_TRUE(WaitUntil([&] { return heardCount(&heard) > whileDocked; }, 10000)) << heard;
    // Each code heard must be the work area's. At the last one, find gives npos and substr stops
    // at the end of the text.
    for (size_t at = 0; at < heard.size();) {
        size_t end = heard.find(' ', at);
        EXPECT_EQ(workArea, heard.substr(at, end - at));
        at = end == std::string::npos ? heard.size() : end + 1;
    }
    other.Command("exit");
}

TEST_F(BarWorkArea, AHiddenBarHoldsNoStrip) {
    RECT screen = Screen();
    PluginHost* host = NewBar();
    ASSERT_NE(nullptr, host);
    opened_.push_back(host);
    // Create alone, with no layout sent, leaves the bar hidden, and the area must stay whole.
    ASSERT_EQ(S_OK, host->Create(nullptr, 0, 0));
    ExpectArea(0, 0, screen.right, screen.bottom);
}

}  // namespace
