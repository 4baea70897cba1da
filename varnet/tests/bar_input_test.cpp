// The real mouse on a bar: a click leaves the keyboard with the window that
// had it, and a drag by the bar's own area moves the bar to another edge,
// where the shell then reads its position to save it.
#include <windows.h>
#include <shellapi.h>

#include "tests/support/wait.h"
#include "varnet/tests/bar_fixture.h"

namespace {

using BarInput = BarTest;

// A point of the bar's own area: the gripper at its left end.
POINT OwnArea(PluginHost* host) {
    RECT rect = WindowRectOf(host->GetWindow());
    POINT at = {rect.left + Scaled(4), rect.top + (rect.bottom - rect.top) / 2};
    return at;
}

TEST_F(BarInput, AClickOnTheBarLeavesTheForegroundWindowAsItWas) {
    TestPlugin* plugin = Plugin(PLUGIN_SIZE_FILL, 20, "filler");
    PluginHost* host = Open(0, 0, {plugin});
    ASSERT_NE(nullptr, host);
    HWND front = OpenFrontWindow();
    ASSERT_EQ(front, GetForegroundWindow());

    ClickAt(OwnArea(host));
    RECT inside = WindowRectOf(plugin->window);
    ClickAt(POINT{inside.left + 20, inside.top + 5});
    EXPECT_EQ(front, GetForegroundWindow());
    EXPECT_EQ(front, GetActiveWindow());
    EXPECT_EQ(0, WindowRectOf(host->GetWindow()).top) << "a click is no drag";
}

TEST_F(BarInput, DraggedToTheBottomEdgeItSnapsThereAndIsSavedThere) {
    RECT screen = Screen();
    TestPlugin* plugin = Plugin(PLUGIN_SIZE_FILL, 20);
    PluginHost* host = Open(0, 0, {plugin});
    ASSERT_NE(nullptr, host);
    LONG height = WindowRectOf(host->GetWindow()).bottom;
    ASSERT_EQ(height, WorkArea().top);

    DragMouse(OwnArea(host), POINT{300, screen.bottom - 40});
    RECT rect = WindowRectOf(host->GetWindow());
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(screen.right, rect.right);
    EXPECT_EQ(screen.bottom, rect.bottom);
    EXPECT_EQ(screen.bottom - height, rect.top);
    EXPECT_EQ(0, WorkArea().top);
    EXPECT_EQ(rect.top, WorkArea().bottom);
    EXPECT_EQ(ABE_BOTTOM, plugin->edges.back());
    EXPECT_EQ(screen.right - Scaled(2), plugin->bounds.right);

    // What the shell saves ("Left", "Top" of the window rectangle) opens
    // the bar there again at the next start.
    Close(host);
    PluginHost* again = Open(rect.left, rect.top);
    ASSERT_NE(nullptr, again);
    RECT reopened = WindowRectOf(again->GetWindow());
    EXPECT_TRUE(EqualRect(&rect, &reopened));

    // And back up to the top.
    DragMouse(OwnArea(again), POINT{500, 10});
    EXPECT_EQ(0, WindowRectOf(again->GetWindow()).top);
    EXPECT_EQ(height, WorkArea().top);
    EXPECT_EQ(screen.bottom, WorkArea().bottom);
}

TEST_F(BarInput, ADragStartedOnAPluginMovesNothing) {
    TestPlugin* plugin = Plugin(200, 20);
    PluginHost* host = Open(0, 0, {plugin});
    ASSERT_NE(nullptr, host);
    RECT inside = WindowRectOf(plugin->window);
    DragMouse(POINT{inside.left + 50, inside.top + 5}, POINT{300, Screen().bottom - 20});
    EXPECT_EQ(0, WindowRectOf(host->GetWindow()).top);
}

}  // namespace
