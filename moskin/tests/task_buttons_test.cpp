// The task buttons in a real bar, with task windows of a second program.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "moskin/tests/menu_script.h"
#include "moskin/tests/stage.h"
#include "tasks/task_manager.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// Drives the bar from outside: commands to a helper process open, rename, minimize and close
// windows, and the results are read back from the button windows' texts, rectangles, pixels and
// pushed state. The fixture starts the helper, the services, the bar and the plugin in that order,
// and closes the stage before the helper. A change in the helper reaches the buttons with a delay,
// so the tests wait for the expected titles before they look up or click a button, and read the
// buttons afresh after a change.
const char kButtonClass[] = "MoskinTaskButton";

class TaskButtonsTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once and GoogleTest then skips the test body, so the bodies
    // can use plugin and band without checking them for null.
    void SetUp() override {
        settings_ = new (std::nothrow) WineUnmanaged("task_windows.exe");
        ASSERT_NE(nullptr, settings_);
        // Applied before the helper starts, so that the helper's windows are created with the
        // setting already in force.
        settings_->Apply();
        ASSERT_TRUE(helper.Start("task_windows.exe"));
        ASSERT_TRUE(stage.StartServices(0));
        ASSERT_TRUE(stage.OpenBar());
        plugin = stage.AddPlugin(2);
        ASSERT_NE(nullptr, plugin);
        stage.Layout();
        band = plugin->GetWindow();
        ASSERT_NE(nullptr, band);
    }
    // GoogleTest calls this even after SetUp stopped halfway, so settings_ may still be null here,
    // which delete accepts. The setting goes last, once the helper has been told to exit.
    void TearDown() override {
        stage.Close();
        helper.Exit();
        delete settings_;
    }

    // A failed open is recorded without ending the test, so the handle returned can be invalid;
    // the ASSERT on the titles that follows is what stops the test.
    HWND Open(const std::string& title) {
        HWND window = ParseWindow(helper.Ask("open " + title));
        EXPECT_TRUE(IsWindow(window)) << title;
        return window;
    }
    std::vector<ChildWindow> Buttons() { return ShownChildrenOf(band, kButtonClass); }
    // True once the buttons show titles; the failure says what they show.
    ::testing::AssertionResult ShowsTitles(const std::vector<std::string>& titles) {
        // The whole list must match, order included, so a missing, extra or misplaced button keeps
        // the wait going until it runs out.
        if (WaitUntil([&] { return Texts(Buttons()) == titles; }, 5000))
            return ::testing::AssertionSuccess();
        std::string shown;
        for (const std::string& text : Texts(Buttons())) shown += "[" + text + "]";
        return ::testing::AssertionFailure() << "buttons show " << shown;
    }
    // Returns a snapshot of the first button with this title. A missing button is recorded as a
    // failure even inside a WaitUntil that would succeed on a later try, so call it only once
    // ShowsTitles has confirmed the title.
    ChildWindow ButtonOf(const std::string& title) {
        for (const ChildWindow& button : Buttons())
            if (button.text == title) return button;
        ADD_FAILURE() << "no button " << title;
        return ChildWindow{};
    }
    bool Pressed(const std::string& title) {
        // BM_GETSTATE answers with several flags at once, so the pushed bit is masked out: a
        // pushed button with the focus gives 4 + 8 = 12, and 12 & 4 is still non-zero.
        return (SendMessageA(ButtonOf(title).window, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    }
    HWND Foreground() { return ParseWindow(helper.Ask("foreground")); }
    // The task list's titles in its own order.
    std::vector<std::string> TitlesListed() {
        std::vector<std::string> titles;
        LONG count = 0;
        stage.Tasks()->GetCount(&count);
        for (LONG i = 0; i < count; ++i) {
            void* item = nullptr;
            // An item that cannot be fetched is left out, so the result can be shorter than count;
            // callers compare its size with the number they expect.
            if (stage.Tasks()->GetItem(i, &item) == S_OK)
                titles.push_back(static_cast<TaskItem*>(item)->title);
        }
        return titles;
    }

    // Unmanaged, the helper's minimized windows stay where the task list puts them.
    WineUnmanaged* settings_ = nullptr;
    Helper helper;
    Stage stage;
    ShellPlugin* plugin = nullptr;
    HWND band = nullptr;
};

TEST_F(TaskButtonsTest, OneButtonPerTaskInListOrderFollowingTitlesAndClosing) {
    // Windows that appear within one tick of the list come in the platform's
    // z-order; one at a time they come in the order they opened.
    HWND alpha = Open("Alpha");
    ASSERT_TRUE(ShowsTitles({"Alpha"}));
    HWND beta = Open("Beta");
    ASSERT_TRUE(ShowsTitles({"Alpha", "Beta"}));
    EXPECT_TRUE(IsWindowVisible(stage.Bar()));
    ASSERT_EQ("ok", helper.Ask("title " + Decimal(alpha) + " Gamma"));
    // The renamed task keeps its first place instead of moving to the end as a new one would.
    EXPECT_TRUE(ShowsTitles({"Gamma", "Beta"}));
    HWND delta = Open("Delta");
    EXPECT_TRUE(ShowsTitles({"Gamma", "Beta", "Delta"}));
    (void)delta;

    // A removal takes effect inside the task list's tick that reports it.
    ASSERT_EQ("ok", helper.Ask("close " + Decimal(beta)));
    // Refresh runs the tick here and now, which is why the next line compares the titles directly
    // instead of waiting for them.
    ShellTasks()->Refresh();
    EXPECT_EQ((std::vector<std::string>{"Gamma", "Delta"}), Texts(Buttons()));
}

// The buttons after a closed one close up: the next takes its place, with
// no gap left, also after later ticks.
TEST_F(TaskButtonsTest, ClosingTheFirstOfTwoTasksMovesTheSecondButtonIntoItsPlace) {
    HWND alpha = Open("Alpha");
    ASSERT_TRUE(ShowsTitles({"Alpha"}));
    Open("Beta");
    ASSERT_TRUE(ShowsTitles({"Alpha", "Beta"}));
    // Both rectangles are taken before the close, since Alpha's button is gone afterwards and
    // Beta's has moved.
    const RECT first = ButtonOf("Alpha").rect;
    const RECT second = ButtonOf("Beta").rect;
    // Without this, two buttons at the same left edge would let the later position check pass with
    // nothing having moved.
    ASSERT_GT(second.left, first.left);
    ASSERT_EQ("ok", helper.Ask("close " + Decimal(alpha)));
    ASSERT_TRUE(ShowsTitles({"Beta"}));
    EXPECT_TRUE(WaitUntil([&] { return ButtonOf("Beta").rect.left == first.left; }, 5000));
    PumpMessagesFor(600);  // a few ticks more
    const RECT moved = ButtonOf("Beta").rect;
    EXPECT_EQ(first.left, moved.left);
    EXPECT_EQ(first.top, moved.top);
    // Beta takes over the place but keeps its own width: from 152..302 beside a first button at
    // 0..150 it must end at 0..150.
    EXPECT_EQ(second.right - second.left, moved.right - moved.left);
}

TEST_F(TaskButtonsTest, FrontTaskIsPressedAndARealClickSwitchesToAnother) {
    HWND alpha = Open("Alpha");
    ASSERT_TRUE(ShowsTitles({"Alpha"}));
    HWND beta = Open("Beta");
    ASSERT_TRUE(ShowsTitles({"Alpha", "Beta"}));
    // The newest window has to be in front first, because the pressed button follows the
    // foreground window.
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == beta; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return Pressed("Beta") && !Pressed("Alpha"); }, 5000));

    Click(CenterOf(ButtonOf("Alpha").rect));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return Pressed("Alpha") && !Pressed("Beta"); }, 5000));
    // A click on the front task's button minimizes it, so this tells a plain switch to Alpha from
    // one that went on to minimize it.
    EXPECT_EQ("0", helper.Ask("iconic " + Decimal(alpha)));
}

TEST_F(TaskButtonsTest, ClickOnTheFrontTasksButtonMinimizesItAndItLooksDifferent) {
    HWND alpha = Open("Alpha");
    ASSERT_TRUE(ShowsTitles({"Alpha"}));
    HWND beta = Open("Beta");
    ASSERT_TRUE(ShowsTitles({"Alpha", "Beta"}));
    // Both must hold before the click: with Beta not yet known as the front task, the click would
    // activate it rather than minimize it.
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == beta && Pressed("Beta"); }, 5000));
    // Alpha as it looks shown and behind.
    PumpMessagesFor(100);
    std::vector<COLORREF> shown = ScreenPixels(ButtonOf("Alpha").rect);

    Click(CenterOf(ButtonOf("Beta").rect));
    EXPECT_TRUE(WaitUntil([&] { return helper.Ask("iconic " + Decimal(beta)) == "1"; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return !Pressed("Beta"); }, 5000));
    // A minimized task keeps its button and its place.
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), Texts(Buttons()));

    ASSERT_EQ("ok", helper.Ask("minimize " + Decimal(alpha)));
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixels(ButtonOf("Alpha").rect) != shown; }, 5000))
        << "a minimized task's button looks like a shown one's";

    // A click on a minimized task's button brings it back.
    Click(CenterOf(ButtonOf("Alpha").rect));
    EXPECT_TRUE(WaitUntil([&] { return helper.Ask("iconic " + Decimal(alpha)) == "0"; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 5000));
}

TEST_F(TaskButtonsTest, RightClickAsksTheTaskForItsWindowMenuAtThePointer) {
    HWND alpha = Open("Alpha");
    ASSERT_TRUE(ShowsTitles({"Alpha"}));
    POINT at = CenterOf(ButtonOf("Alpha").rect);
    Click(at, true);
    // MAKELONG puts x in the low word and y in the high one: a click at (100, 12) gives 12 * 65536
    // + 100 = 786532. The cast to the platform's 32-bit long prints the value as signed.
    std::string expected = "787 0 " + std::to_string(static_cast<long>(MAKELONG(at.x, at.y)));
    EXPECT_TRUE(WaitUntil(
        [&] { return helper.Ask("menurequest " + Decimal(alpha)) == expected; }, 5000))
        << helper.Ask("menurequest " + Decimal(alpha));
}

TEST_F(TaskButtonsTest, LongTitleIsCutOnTheButtonAndWholeInItsTooltip) {
    const std::string title = "Quarterly_report_for_the_whole_northern_region_final_version";
    Open(title);
    ASSERT_TRUE(ShowsTitles({title}));
    ChildWindow button = ButtonOf(title);
    EXPECT_EQ(title, TooltipAt(CenterOf(button.rect)));
    // The button itself is narrower than its title.
    HDC dc = GetDC(button.window);
    SIZE extent;
    GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &extent);
    ReleaseDC(button.window, dc);
    // extent.cx is the width of the whole title on one line, so a narrower button cannot show all
    // of it.
    EXPECT_LT(button.rect.right - button.rect.left, extent.cx);
}

TEST_F(TaskButtonsTest, ButtonsShrinkToALeastWidthAndTheRestAreListedBehindTheLastButton) {
    const size_t count = 24;
    ASSERT_NE("", helper.Ask("many " + std::to_string(count)));
    ASSERT_TRUE(WaitUntil([&] { return TitlesListed().size() == count; }, 5000));
    // The buttons take the list's order, whatever order the windows opened in.
    const std::vector<std::string> titles = TitlesListed();
    ASSERT_TRUE(WaitUntil([&] { return ChildrenOf(band, kButtonClass).size() == count + 1; }, 5000));
    std::vector<ChildWindow> shown = Buttons();
    ASSERT_FALSE(shown.empty());
    ChildWindow more = shown.back();
    EXPECT_EQ("More windows", more.text);
    shown.pop_back();
    const int least = MulDiv(46, GetDeviceCaps(GetDC(nullptr), LOGPIXELSY), 96);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(titles[i], shown[i].text);
        EXPECT_GE(shown[i].rect.right - shown[i].rect.left, least) << shown[i].text;
    }
    RECT bar;
    GetWindowRect(stage.Bar(), &bar);
    EXPECT_LE(more.rect.right, bar.right);
    const size_t hidden = titles.size() - shown.size();
    ASSERT_GT(hidden, 0u);

    // The overflow button lists the others in list order; choosing one
    // brings it to the front, and the overflow button shows it is there.
    std::vector<WPARAM> choose(hidden, VK_DOWN);
    choose.push_back(VK_RETURN);
    MenuScript script({Keys(choose)});
    Click(CenterOf(more.rect));
    script.Join();
    const ReadMenu listed = script.menus.empty() ? ReadMenu() : script.menus.front();
    EXPECT_EQ(std::vector<std::string>(titles.begin() + shown.size(), titles.end()), listed.Texts());
    EXPECT_GE(listed.rect.top, bar.bottom) << "the menu opens beside the bar, away from its edge";
    EXPECT_TRUE(WaitUntil(
        [&] {
            HWND front = Foreground();
            char text[64] = "";
            GetWindowTextA(front, text, sizeof(text));
            return titles.back() == text;
        },
        5000));
    EXPECT_TRUE(WaitUntil(
        [&] { return (SendMessageA(more.window, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0; }, 5000));
}

TEST_F(TaskButtonsTest, ButtonsAreAccessiblePushButtonsNamedByTheirTitles) {
    Open("Alpha");
    ASSERT_TRUE(ShowsTitles({"Alpha"}));
    IAccessible* accessible = nullptr;
    ASSERT_EQ(S_OK, AccessibleObjectFromWindow(ButtonOf("Alpha").window, OBJID_CLIENT,
                                               IID_IAccessible,
                                               reinterpret_cast<void**>(&accessible)));
    VARIANT self;
    // CHILDID_SELF asks about the button itself rather than a child element of it.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, accessible->get_accName(self, &name));
    EXPECT_STREQ(L"Alpha", name);
    // The caller owns the returned string; freeing is also fine when the call failed and name is
    // still null.
    SysFreeString(name);
    VARIANT role;
    VariantInit(&role);
    EXPECT_EQ(S_OK, accessible->get_accRole(self, &role));
    EXPECT_EQ(VT_I4, role.vt);
    EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, role.lVal);
    accessible->Release();
}

}  // namespace
