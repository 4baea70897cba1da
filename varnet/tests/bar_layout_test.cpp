// Real bars of the real Varnet.dll in this process: where they open, how
// they look to the platform, and how they lay their plugins out.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "tests/support/wait.h"
#include "varnet/tests/bar_fixture.h"

namespace {

// An empty bar: the plugins' row of 24 pixels and 3 above and below.
LONG EmptyHeight() {
    // Each part is rounded by itself, so this can differ from Scaled(30): at 144 dots per inch it
    // is 36 + 2 * 5 = 46, not 45.
    return Scaled(24) + 2 * Scaled(3);
}

bool Visible(PluginHost* host) {
    return IsWindowVisible(host->GetWindow()) != FALSE;
}

using BarLayout = BarTest;

TEST_F(BarLayout, TopLeftZeroOpensAlongTheTopHiddenUntilLaidOut) {
    PluginHost* host = NewBar();
    ASSERT_NE(nullptr, host);
    // This test goes around Open to see the bar before its first layout, so it must list the bar
    // itself for TearDown to destroy.
    opened_.push_back(host);
    ASSERT_EQ(S_OK, host->Create(nullptr, 0, 0));
    HWND window = host->GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowVisible(window));

    host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    RECT rect = WindowRectOf(window);
    RECT screen = Screen();
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(screen.right, rect.right);
    EXPECT_EQ(EmptyHeight(), rect.bottom);
}

TEST_F(BarLayout, ASavedBottomPositionOpensAtTheBottom) {
    RECT screen = Screen();
    PluginHost* host = Open(0, screen.bottom - EmptyHeight());
    ASSERT_NE(nullptr, host);
    RECT rect = WindowRectOf(host->GetWindow());
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(screen.bottom - EmptyHeight(), rect.top);
    EXPECT_EQ(screen.right, rect.right);
    EXPECT_EQ(screen.bottom, rect.bottom);
}

TEST_F(BarLayout, APositionOffEveryScreenOpensOnTheScreenAtTheNearerEdge) {
    RECT screen = Screen();
    // The fixed rows count on a screen of moderate size: a y of 700 is nearer the bottom only
    // while the height is below about 1400.
    struct Case {
        LONG x, y;
        bool atTop;
    } cases[] = {
        {5000, 5000, false}, {-3000, 100, true}, {100, -2000, true},
        {2000, 700, false},  {-50, 50, true},     {screen.right, screen.bottom, false},
    };
    for (const Case& c : cases) {
        PluginHost* host = Open(c.x, c.y);
        ASSERT_NE(nullptr, host);
        RECT rect = WindowRectOf(host->GetWindow());
        SCOPED_TRACE(testing::Message() << "opened at " << c.x << "," << c.y);
        EXPECT_EQ(0, rect.left);
        EXPECT_EQ(screen.right, rect.right);
        if (c.atTop) {
            EXPECT_EQ(0, rect.top);
        } else {
            EXPECT_EQ(screen.bottom, rect.bottom);
        }
        // Closed before the next one opens, so that no earlier bar holds a strip of the edge being
        // checked.
        Close(host);
    }
}

TEST_F(BarLayout, ABarIsAnUnownedTopmostToolWindowThatTakesNoActivation) {
    PluginHost* host = Open(0, 0);
    ASSERT_NE(nullptr, host);
    HWND window = host->GetWindow();
    LONG style = GetWindowLongA(window, GWL_STYLE);
    LONG extended = GetWindowLongA(window, GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so this fails if either is set.
    EXPECT_FALSE(style & WS_CAPTION);
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW) << "no entry in the task list";
    EXPECT_TRUE(extended & WS_EX_TOPMOST) << "in front of application windows";
    EXPECT_TRUE(extended & WS_EX_NOACTIVATE);
    EXPECT_EQ(nullptr, GetWindow(window, GW_OWNER));
    // Asks the window procedure directly, apart from the style above: a press in the client area
    // must be answered without activation, yet not swallowed.
    EXPECT_EQ(MA_NOACTIVATE, SendMessageA(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window),
                                          MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    EXPECT_STREQ("VarnetBar", name);
}

TEST_F(BarLayout, FixedAndStretchingPluginsLeftToRightAndAgainAfterOneGoes) {
    TestPlugin* clock = Plugin(50, 20, "clock");
    TestPlugin* tasks = Plugin(PLUGIN_SIZE_FILL, 20, "tasks");
    TestPlugin* tall = Plugin(30, 40, "tall");
    TestPlugin* more = Plugin(PLUGIN_SIZE_FILL, 10, "more");
    tall->boundsResult = S_OK;  // moves itself: the bar leaves its window alone
    PluginHost* host = Open(0, 0, {clock, tasks, tall, more});
    ASSERT_NE(nullptr, host);

    const LONG left = Scaled(8), gap = Scaled(2), right = Screen().right - Scaled(2);
    // Plugin sizes are taken as pixels and not scaled; only the bar's own margins and gaps are.
    const LONG top = Scaled(3), content = 40;  // the tallest plugin
    EXPECT_EQ(content + 2 * top, WindowRectOf(host->GetWindow()).bottom);
    // What the two stretching plugins share once the fixed widths and the three gaps are gone. At
    // 96 dots per inch and 1024 pixels this is 1022 - 8 - 50 - 30 - 6 = 928, so 464 each. An odd
    // pixel goes to the first: 929 splits into 465 and 464.
    LONG room = right - left - 50 - 30 - 3 * gap;
    LONG fill = room / 2;
    RECT expected[] = {
        {left, top, left + 50, top + content},
        {left + 50 + gap, top, left + 50 + gap + fill + room % 2, top + content},
        {0, top, 0, top + content},
        {0, top, 0, top + content},
    };
    expected[2].left = expected[1].right + gap;
    expected[2].right = expected[2].left + 30;
    expected[3].left = expected[2].right + gap;
    expected[3].right = expected[3].left + fill;
    TestPlugin* all[] = {clock, tasks, tall, more};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(all[i]->title);
        EXPECT_TRUE(EqualRect(&expected[i], &all[i]->bounds));
    }
    // The last rectangle ends exactly at the margin, so no pixel of the division was lost.
    EXPECT_EQ(right, expected[3].right);
    // Where SetBounds failed, the bar moved the window; where it did not,
    // the window stays where its plugin keeps it.
    RECT moved = ChildRectOf(clock->window);
    EXPECT_TRUE(EqualRect(&expected[0], &moved));
    RECT kept = ChildRectOf(tall->window);
    // One pixel is the width TestPlugin::Attach gives a new window, so the bar has not touched it.
    EXPECT_EQ(1, kept.right - kept.left);

    // Without the tall one the bar is as high as the next highest row, and
    // the other stretching plugin takes the room of the one that went.
    // The bar closes up once the plugins taken out in a row are gone.
    host->RemovePlugin(&tasks->record);
    host->RemovePlugin(&tall->record);
    // Read after both removals. Had either laid the bar out at once, the count would already
    // include it and the wait below would time out; the layout has to come later, from the
    // messages that follow.
    int calls = more->boundsCalls;
    ASSERT_TRUE(WaitUntil([&] { return more->boundsCalls > calls; }, 5000));
    EXPECT_EQ(calls + 1, more->boundsCalls) << "one layout for both";
    // The plugins left want 20 and 10 pixels, both under the row's minimum of 24, so the bar falls
    // back to its empty height.
    EXPECT_EQ(EmptyHeight(), WindowRectOf(host->GetWindow()).bottom);
    EXPECT_EQ(left + 50 + gap, more->bounds.left);
    EXPECT_EQ(right, more->bounds.right);
    // A plugin is given the full height of the row, not the 10 pixels it asked for.
    EXPECT_EQ(Scaled(24), more->bounds.bottom - more->bounds.top);
}

TEST_F(BarLayout, PluginsWithoutWindowsOrAnswersTakeNoRoom) {
    TestPlugin* silent = Plugin(80, 90, "silent", false);
    // GetSize fails before it writes anything, so the 80 by 90 given above must not reach the
    // layout.
    silent->sizeResult = E_NOTIMPL;
    silent->titleResult = E_NOTIMPL;
    TestPlugin* windowless = Plugin(40, 20, "windowless", false);
    TestPlugin* shown = Plugin(60, 20, "shown");
    PluginHost* host = Open(0, 0, {silent, windowless, shown});
    ASSERT_NE(nullptr, host);

    EXPECT_EQ(EmptyHeight(), WindowRectOf(host->GetWindow()).bottom);
    EXPECT_EQ(0, silent->bounds.right - silent->bounds.left);
    // Lacking a window does not cost a plugin its place: this one still gets its 40 pixels. Only
    // the plugin whose GetSize failed ends up with no width.
    EXPECT_EQ(40, windowless->bounds.right - windowless->bounds.left);
    EXPECT_EQ(windowless->bounds.right + Scaled(2), shown->bounds.left);
    // Even a plugin left without width is told its bounds.
    EXPECT_GE(silent->boundsCalls, 1);
}

TEST_F(BarLayout, WantsBeyondTheScreenAreCutToIt) {
    // Fits a LONG but is far larger than a screen; two such values added together would already
    // overflow.
    TestPlugin* wide = Plugin(1 << 30, 1 << 30, "wide");
    TestPlugin* after = Plugin(40, 20, "after");
    PluginHost* host = Open(0, 0, {wide, after});
    ASSERT_NE(nullptr, host);
    RECT rect = WindowRectOf(host->GetWindow());
    RECT screen = Screen();
    // The row may take at most a quarter of the screen's height, with the margins on top: 768
    // pixels allow 192 + 6 = 198 at 96 dots per inch.
    EXPECT_LE(rect.bottom - rect.top, screen.bottom / 4 + 2 * Scaled(3));
    EXPECT_LE(wide->bounds.right, screen.right);
    // The neighbour may be squeezed, even to nothing, but its rectangle must not turn inside out.
    EXPECT_LE(after->bounds.left, after->bounds.right);
    EXPECT_LE(after->bounds.right, screen.right);
}

TEST_F(BarLayout, AGreedyWidthLeavesTheOthersTheirShare) {
    // The width between the bar's margins: 1024 - 8 - 2 = 1014 at 96 dots per inch.
    const LONG inner = Screen().right - Scaled(8) - Scaled(2);
    struct Case {
        const char* what;
        // 0x7FFFFFF0 is 15 below the largest LONG, so adding as little as 16 to it overflows; the
        // layout has to limit it before summing.
        LONG greedy;         // the first plugin's answer
        bool withStretch;    // a stretching plugin after it
        // Zero means that no such plugin is added.
        LONG afterWant;      // a fixed plugin after that
    } cases[] = {
        {"greedy, stretching, fixed", 0x7FFFFFF0, true, 40},
        {"greedy, fixed", 0x7FFFFFF0, false, 40},
        {"screen-wide, stretching", Screen().right, true, 0},
        {"greedy alone takes the bar", 0x7FFFFFF0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestPlugin*> plugins;
        TestPlugin* greedy = Plugin(c.greedy, 20, "greedy");
        plugins.push_back(greedy);
        TestPlugin* stretch = c.withStretch ? Plugin(PLUGIN_SIZE_FILL, 20, "tasks") : nullptr;
        if (stretch != nullptr) plugins.push_back(stretch);
        TestPlugin* after = c.afterWant > 0 ? Plugin(c.afterWant, 20, "after") : nullptr;
        if (after != nullptr) plugins.push_back(after);
        PluginHost* host = Open(0, 0, plugins);
        ASSERT_NE(nullptr, host);
        LONG greedyWidth = greedy->bounds.right - greedy->bounds.left;
        // With nobody to share with, the greedy plugin gets the whole inner width; otherwise at
        // most half, 507 of 1014.
        if (plugins.size() == 1) {
            EXPECT_EQ(inner, greedyWidth);
        } else {
            EXPECT_LE(greedyWidth, inner / 2);
        }
        if (stretch != nullptr) {
            EXPECT_GE(stretch->bounds.right - stretch->bounds.left, Scaled(48));
        }
        if (after != nullptr) {
            EXPECT_EQ(c.afterWant, after->bounds.right - after->bounds.left);
            // A stretching plugin uses up the spare room and so pushes the last one against the
            // right margin. Without it the row may end earlier, and only the upper limit below
            // applies.
            if (stretch != nullptr) {
                EXPECT_EQ(Screen().right - Scaled(2), after->bounds.right);
            }
            EXPECT_LE(after->bounds.right, Screen().right - Scaled(2));
        }
        Close(host);
    }
}

TEST_F(BarLayout, APluginThatAsksIsLaidOutAgain) {
    TestPlugin* label = Plugin(40, 20, "label");
    TestPlugin* next = Plugin(30, 20, "next");
    PluginHost* host = Open(0, 0, {label, next});
    ASSERT_NE(nullptr, host);
    LONG before = next->bounds.left;

    label->cx = 100;
    // Sent, not posted, so the new layout is finished when the call returns and can be checked
    // without waiting.
    label->host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    EXPECT_EQ(before + 60, next->bounds.left);

    label->cx = 10;
    label->host->PostMessage(HOST_MSG_LAYOUT, 0, 0);
    // The posted message is handled only when messages are pumped, hence the wait. The width is
    // now 10 against the first 40, so the neighbour stands 30 left of where it began.
    EXPECT_TRUE(WaitUntil([&] { return next->bounds.left == before - 30; }, 5000));
}

TEST_F(BarLayout, ABarWithoutTheLayoutMessageShowsAndLaysOutAllTheSame) {
    TestPlugin* first = Plugin(50, 20, "first");
    TestPlugin* second = Plugin(PLUGIN_SIZE_FILL, 30, "second");
    // Without the message the bar has to show itself, which happens only once the wait below pumps
    // its messages.
    PluginHost* host = Open(0, 0, {first, second}, false);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(WaitUntil([&] { return Visible(host); }, 5000));
    EXPECT_EQ(30 + 2 * Scaled(3), WindowRectOf(host->GetWindow()).bottom);
    EXPECT_EQ(first->bounds.right + Scaled(2), second->bounds.left);
    EXPECT_EQ(Screen().right - Scaled(2), second->bounds.right);

    // A plugin added later, as the bar's menu would, is laid out at once.
    TestPlugin* third = Plugin(20, 20, "third");
    Attach(host, third);
    // No messages are pumped before this check, so AddPlugin itself must have laid the bar out,
    // with the stretching plugin giving up room for the new one.
    EXPECT_EQ(Screen().right - Scaled(2), third->bounds.right);
}

TEST_F(BarLayout, AnEmptyBarShowsWithoutPlugins) {
    PluginHost* host = Open(50, 50, {}, false);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(WaitUntil([&] { return Visible(host); }, 5000));
    RECT rect = WindowRectOf(host->GetWindow());
    // The bar was opened at 50,50 and still lies flush with the edge.
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(EmptyHeight(), rect.bottom);
}

TEST_F(BarLayout, EachPluginHearsItsEdgeOnceAndAgainWhenItChanges) {
    TestPlugin* top = Plugin(20, 20, "top");
    PluginHost* host = Open(0, 0, {top});
    ASSERT_NE(nullptr, host);
    // A second layout at the same edge, after the one Open sent. Comparing the whole list shows
    // that the edge was not announced again.
    host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    EXPECT_EQ(std::vector<WPARAM>{ABE_TOP}, top->edges);

    TestPlugin* bottom = Plugin(20, 20, "bottom");
    // Only 10 pixels are left below this position, less than the bar's height, so it has to move
    // up to fit.
    PluginHost* low = Open(0, Screen().bottom - 10, {bottom});
    ASSERT_NE(nullptr, low);
    EXPECT_EQ(std::vector<WPARAM>{ABE_BOTTOM}, bottom->edges);
}

TEST_F(BarLayout, CreateAndDestroyBeforeCreate) {
    // Kept out of opened_ because the test destroys it itself; a second Destroy from TearDown
    // would reach a bar that is gone.
    PluginHost* host = NewBar();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(nullptr, host->GetWindow());
    EXPECT_EQ(0, host->SendMessage(HOST_MSG_LAYOUT, 0, 0));
    EXPECT_FALSE(host->PostMessage(HOST_MSG_LAYOUT, 0, 0));
    EXPECT_EQ(S_OK, host->Destroy());

    PluginHost* twice = Open(0, 0);
    ASSERT_NE(nullptr, twice);
    HWND window = twice->GetWindow();
    // The second Create must be refused and leave the first window in place.
    EXPECT_EQ(E_UNEXPECTED, twice->Create(nullptr, 0, 0));
    EXPECT_EQ(window, twice->GetWindow());
    EXPECT_EQ(E_INVALIDARG, twice->AddPlugin(nullptr));
}

TEST_F(BarLayout, DestroyTakesTheWindowAndTheClassGoesWithTheLastBar) {
    PluginHost* first = Open(0, 0);
    PluginHost* second = Open(0, 0);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Read now, because the host may not be used after Close.
    HWND window = first->GetWindow();
    Close(first);
    EXPECT_FALSE(IsWindow(window));
    WNDCLASSA cls;
    // The class belongs to the library's instance, not the program's, so it has to be looked up
    // there.
    HINSTANCE library = GetModuleHandleA("Varnet.dll");
    EXPECT_TRUE(GetClassInfoA(library, "VarnetBar", &cls));
    Close(second);
    EXPECT_FALSE(GetClassInfoA(library, "VarnetBar", &cls));
    // And a bar made afterwards registers it again.
    EXPECT_NE(nullptr, Open(0, 0));
}

TEST_F(BarLayout, APluginThatClosesItsOwnBarDuringTheLayoutReturnsSafely) {
    TestPlugin* closer = Plugin(20, 20, "closer");
    TestPlugin* after = Plugin(20, 20, "after");
    PluginHost* host = Open(0, 0, {closer, after});
    ASSERT_NE(nullptr, host);
    HWND window = host->GetWindow();
    // As the shell's ShellCloseHost does it: plugins out, then Destroy.
    bool closed = false;
    // Set only after Open, whose own layout must finish undisturbed. The flag keeps a repeated
    // SetBounds from tearing down a bar that is already gone.
    closer->onSetBounds = [&] {
        if (closed) return;
        closed = true;
        host->RemovePlugin(&closer->record);
        host->RemovePlugin(&after->record);
        host->Destroy();
    };
    int afterCalls = after->boundsCalls;
    // The bar is destroyed while it is still handling this message, so it must return without
    // touching its window or its remaining plugins.
    host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(afterCalls, after->boundsCalls) << "nothing is called after Destroy";
    // The hook destroyed the bar without Close, so its stale pointer is still listed and TearDown
    // would destroy it again. The plugins' destructors cope with windows that went with the bar.
    opened_.clear();
}

}  // namespace
