// Tracking another program's windows tick by tick: what is appended, what
// is removed with a broadcast, titles, and minimized windows moved out of
// sight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tasks/tests/task_fixture.h"
#include "tests/support/wait.h"

namespace {

std::string Title(const TaskItem* item) {
    return item && item->title ? std::string(item->title) : std::string("<none>");
}

// Builds the helper's reply to "moves" for one move to the mirrored place, "x y cx cy;". A rect of
// (0, 570, 160, 594) gives "-1000 -1570 160 24;". As each recorded move adds its own group,
// equality with this text also proves that the window was moved exactly once.
std::string MoveOf(const RECT& rect) {
    char text[64];
    snprintf(text, sizeof(text), "%ld %ld %ld %ld;", -1000 - rect.left, -1000 - rect.top,
             rect.right - rect.left, rect.bottom - rect.top);
    return text;
}

// Mirrors the top left corner about -500 and derives the other two edges from the moved corner, so
// the size is kept: (0, 570, 160, 594) becomes (-1000, -1570, -840, -1546).
RECT Mirrored(const RECT& rect) {
    RECT moved = {-1000 - rect.left, -1000 - rect.top, 0, 0};
    moved.right = moved.left + rect.right - rect.left;
    moved.bottom = moved.top + rect.bottom - rect.top;
    return moved;
}

::testing::AssertionResult SameRect(const RECT& expected, const RECT& actual) {
    if (EqualRect(&expected, &actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected (" << expected.left << ", " << expected.top << ", " << expected.right
           << ", " << expected.bottom << ") got (" << actual.left << ", " << actual.top << ", "
           << actual.right << ", " << actual.bottom << ")";
}

using TaskTracking = TaskTest;

TEST_F(TaskTracking, StartListsTheTasksOfTheMoment) {
    HWND first = helper.Open("First");
    HWND second = helper.Open("Second");
    ASSERT_EQ(S_OK, StartTasks());
    // Enumeration order: the topmost, opened last, comes first.
    EXPECT_EQ((std::vector<HWND>{second, first}), Listed());
    TaskItem* item = ItemOf(first);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("First", Title(item));
    EXPECT_EQ(1, item->shown);
    EXPECT_EQ(0u, item->reserved);
    EXPECT_TRUE(ReceivedNotifications().empty());
}

TEST_F(TaskTracking, NewWindowIsAppendedOnTheNextTickWithoutBroadcast) {
    HWND first = helper.Open("First");
    ASSERT_EQ(S_OK, StartTasks());
    HWND second = helper.Open("Second");
    // The list holds what the last tick saw, so a window opened since then is missing until
    // Refresh runs.
    EXPECT_EQ(std::vector<HWND>{first}, Listed());
    tasks->Refresh();
    // Enumeration would put the newer window first, as it does at start. A tick appends instead,
    // so the entries already listed keep their indexes.
    EXPECT_EQ((std::vector<HWND>{first, second}), Listed());
    TaskItem* item = Item(1);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("Second", Title(item));
    EXPECT_EQ(1, item->shown);
    EXPECT_EQ(0u, item->reserved);
    EXPECT_TRUE(ReceivedNotifications().empty());
}

// Refresh is not called here, so the timer has to bring every change. Each change is waited for
// before the next is made, otherwise one tick could take in several at once.
TEST_F(TaskTracking, TheTimerDrivesTheTicks) {
    PutTasksInSlot();
    ASSERT_EQ(S_OK, StartTasks());
    HWND window = helper.Open("Timed");
    EXPECT_TRUE(WaitUntil([&] { return Listed() == std::vector<HWND>{window}; }));
    ASSERT_TRUE(helper.Do("title", window, "Retitled"));
    EXPECT_TRUE(WaitUntil([&] { return Title(Item(0)) == "Retitled"; }));
    ASSERT_TRUE(helper.Do("close", window));
    EXPECT_TRUE(WaitUntil([&] { return Listed().empty(); }));
    // Opening and retitling went before, so a count of one also shows that neither of them was
    // broadcast.
    ASSERT_EQ(1u, ReceivedNotifications().size());
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), ReceivedNotifications()[0].record.event);
}

TEST_F(TaskTracking, TitleChangeShowsAfterTheNextTickWithoutBroadcast) {
    HWND window = helper.Open("Before");
    ASSERT_EQ(S_OK, StartTasks());
    TaskItem* item = Item(0);
    ASSERT_NE(nullptr, item);
    // A plugin's own word rides along.
    item->reserved = 0xC0FFEE;
    ASSERT_TRUE(helper.Do("title", window, "After"));
    EXPECT_EQ("Before", Title(item));
    tasks->Refresh();
    // The entry is updated in place: a pointer that a plugin holds stays good over a title change,
    // and the reserved word survives with it.
    EXPECT_EQ(item, Item(0));
    EXPECT_EQ("After", Title(item));
    EXPECT_EQ(0xC0FFEEu, item->reserved);
    EXPECT_EQ(1, item->shown);
    EXPECT_TRUE(ReceivedNotifications().empty());
}

// A window that stops being a task, and what brings it back.
struct LeaveRow {
    const char* name;
    // Helper command that makes the window stop being a task; it is sent with the leaving window's
    // handle.
    const char* leave;
    const char* leaveArguments;  // "owner": the other window
    const char* back;
    // For "owner", "0" parses to a null handle and clears the owner; for "toolwindow", it takes
    // the style off again. "show" needs no argument.
    const char* backArguments;
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const LeaveRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskLeaves : public TaskTest, public ::testing::WithParamInterface<LeaveRow> {};

TEST_P(TaskLeaves, RemovedWithBroadcastAndBackAtTheTail) {
    const LeaveRow& row = GetParam();
    HWND leaving = helper.Open("Leaving");
    ASSERT_EQ(S_OK, StartTasks());
    // Opened after the start so that it is appended behind the leaving window. Had both been open
    // at the start, the newer one would come first and the leaving window would not be at index 0.
    HWND staying = helper.Open("Staying");
    tasks->Refresh();
    ASSERT_EQ((std::vector<HWND>{leaving, staying}), Listed());
    TaskItem* item = Item(0);

    // The row's text serves as a flag: any non-null value is replaced by the handle of the staying
    // window. With no argument, "toolwindow" sets the style, since the helper's default there is
    // 1.
    std::string arguments = row.leaveArguments ? HandleText(staying) : "";
    ASSERT_TRUE(helper.Do(row.leave, leaving, arguments));
    EXPECT_EQ((std::vector<HWND>{leaving, staying}), Listed());
    tasks->Refresh();
    EXPECT_EQ(std::vector<HWND>{staying}, Listed());
    ASSERT_EQ(1u, ReceivedNotifications().size());
    const Received& removed = ReceivedNotifications()[0];
    EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TASKS), removed.record.category);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), removed.record.event);
    // The index is the position the entry had before it was taken out.
    EXPECT_EQ(0, removed.record.index);
    EXPECT_EQ(item, removed.record.data);
    EXPECT_EQ(leaving, removed.window);

    ASSERT_TRUE(helper.Do(row.back, leaving, row.backArguments));
    tasks->Refresh();
    // A returning window is treated as new and goes to the tail, not back to index 0. The
    // broadcast count below stays at one because its return is silent.
    EXPECT_EQ((std::vector<HWND>{staying, leaving}), Listed());
    EXPECT_EQ(1u, ReceivedNotifications().size());
}

INSTANTIATE_TEST_SUITE_P(
    Filter, TaskLeaves,
    ::testing::Values(LeaveRow{"Invisible", "hide", nullptr, "show", ""},
                      LeaveRow{"Owned", "owner", "other", "owner", "0"},
                      LeaveRow{"ToolWindow", "toolwindow", nullptr, "toolwindow", "0"}),
    [](const ::testing::TestParamInfo<LeaveRow>& info) { return std::string(info.param.name); });

// An owned window is no task, unless it asks for a button of its own.
TEST_F(TaskTracking, AnOwnedWindowWithAppWindowStyleIsATask) {
    HWND owner = helper.Open("Owner");
    HWND owned = helper.Open("Owned");
    ASSERT_TRUE(helper.Do("owner", owned, HandleText(owner)));
    ASSERT_EQ(S_OK, StartTasks());
    EXPECT_EQ(std::vector<HWND>{owner}, Listed());
    ASSERT_TRUE(helper.Do("appwindow", owned, "1"));
    tasks->Refresh();
    EXPECT_EQ((std::vector<HWND>{owner, owned}), Listed());
    ASSERT_TRUE(helper.Do("appwindow", owned, "0"));
    tasks->Refresh();
    EXPECT_EQ(std::vector<HWND>{owner}, Listed());
}

TEST_F(TaskTracking, ClosingTheMiddleOfThreeBroadcastsItsPosition) {
    PutTasksInSlot();
    ASSERT_EQ(S_OK, StartTasks());
    std::vector<HWND> windows;
    for (const char* title : {"One", "Two", "Three"}) {
        windows.push_back(helper.Open(title));
        // One tick for each window makes the list follow the opening order, whatever order the
        // windows are enumerated in.
        tasks->Refresh();
    }
    ASSERT_EQ(windows, Listed());
    TaskItem* middle = Item(1);
    ASSERT_TRUE(helper.Do("close", windows[1]));
    tasks->Refresh();
    ASSERT_EQ(1u, ReceivedNotifications().size());
    const Received& removed = ReceivedNotifications()[0];
    EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TASKS), removed.record.category);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), removed.record.event);
    EXPECT_EQ(1, removed.record.index);
    EXPECT_EQ(middle, removed.record.data);
    EXPECT_EQ(windows[1], removed.window);
    LONG count = 0;
    EXPECT_EQ(S_OK, tasks->GetCount(&count));
    EXPECT_EQ(2, count);
    // The entry behind the removed one moves down, here from index 2 to index 1.
    EXPECT_EQ(windows[2], Item(1)->window);
}

TEST_F(TaskTracking, ReceiverReadsTheListFromItsHandlerOnATimerTick) {
    // The removal comes from the timer's tick, with the lock held; the
    // handler enters it again and still finds the entry counted.
    PutTasksInSlot();
    ASSERT_EQ(S_OK, StartTasks());
    std::vector<HWND> windows;
    for (const char* title : {"One", "Two", "Three"}) {
        windows.push_back(helper.Open(title));
        ASSERT_TRUE(WaitUntil([&] { return Listed() == windows; }));
    }
    TaskItem* last = Item(2);
    ASSERT_TRUE(helper.Do("close", windows[2]));
    ASSERT_TRUE(WaitUntil([&] { return !ReceivedNotifications().empty(); }));
    const Received& removed = ReceivedNotifications()[0];
    EXPECT_EQ(2, removed.record.index);
    // The broadcast goes out before the entry is erased: with three windows, the handler still
    // counts 3 and can look up index 2. The shorter list is therefore waited for at the end of the
    // test, not expected as soon as the notification is in.
    EXPECT_EQ(3, removed.countDuringDelivery);
    EXPECT_EQ(last, removed.itemAtIndex);
    EXPECT_EQ(windows[2], removed.window);
    EXPECT_TRUE(WaitUntil([&] { return Listed().size() == 2; }));
}

// Titles of every length are cut to 126 characters, at start and on a tick.
struct TitleRow {
    const char* name;
    size_t length;
};

void PrintTo(const TitleRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskTitles : public TaskTest, public ::testing::WithParamInterface<TitleRow> {};

TEST_P(TaskTitles, CutTo126Characters) {
    std::string title;
    // The letters run through the alphabet, so a cut at the wrong place shows in the last
    // character: the 126th is 'v' and the 127th would be 'w'.
    for (size_t i = 0; i < GetParam().length; ++i) title += static_cast<char>('a' + i % 26);
    std::string expected = title.substr(0, 126);
    HWND atStart = helper.Open(title.empty() ? "-" : title);
    ASSERT_EQ(S_OK, StartTasks());
    HWND onTick = helper.Open(title.empty() ? "-" : title);
    tasks->Refresh();
    ASSERT_EQ((std::vector<HWND>{atStart, onTick}), Listed());
    EXPECT_EQ(expected, Title(Item(0)));
    EXPECT_EQ(expected, Title(Item(1)));
}

// 126 and 127 lie on either side of the limit: the first is kept whole, the second loses one
// character.
INSTANTIATE_TEST_SUITE_P(Lengths, TaskTitles,
                         ::testing::Values(TitleRow{"Empty", 0}, TitleRow{"Short", 5},
                                           TitleRow{"Exactly126", 126}, TitleRow{"Is127", 127},
                                           TitleRow{"Long300", 300}),
                         [](const ::testing::TestParamInfo<TitleRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TaskTracking, MinimizedAtStartIsMovedOnceAndShownFollowsTheWindow) {
    HWND window = helper.Open("Minimized");
    ASSERT_TRUE(helper.Do("minimize", window));
    RECT iconic = helper.Rect(window);
    // Reading the moves also clears them for this window. This call drops those made by minimizing
    // itself, so that the next reply holds just what came after StartTasks.
    helper.Moves(window);
    ASSERT_EQ(S_OK, StartTasks());
    TaskItem* item = ItemOf(window);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(0, item->shown);
    EXPECT_EQ(MoveOf(iconic), helper.Moves(window));
    EXPECT_TRUE(SameRect(Mirrored(iconic), helper.Rect(window)));

    // Still minimized: left where it is.
    tasks->Refresh();
    // Moving it on every tick would undo the first move, since mirroring twice gives the old place
    // back: -1000 - (-1000 - 0) = 0.
    EXPECT_EQ("none", helper.Moves(window));
    EXPECT_EQ(0, item->shown);

    // Restored by the user: shown again, and not moved by the shell.
    ASSERT_TRUE(helper.Do("restore", window));
    helper.Moves(window);
    tasks->Refresh();
    EXPECT_EQ(1, item->shown);
    EXPECT_EQ("none", helper.Moves(window));

    // Minimized again: moved again, once.
    ASSERT_TRUE(helper.Do("minimize", window));
    // Read afresh, as the window need not be minimized to the same place as the first time.
    RECT again = helper.Rect(window);
    helper.Moves(window);
    tasks->Refresh();
    EXPECT_EQ(0, item->shown);
    EXPECT_EQ(MoveOf(again), helper.Moves(window));
    tasks->Refresh();
    EXPECT_EQ("none", helper.Moves(window));
    EXPECT_TRUE(ReceivedNotifications().empty());
}

// Where a minimized window goes: mirrored about -500, same size.
struct MoveRow {
    const char* name;
    int left;
    int top;
    // Left, top, right and bottom after the tick, for a window of 160 by 24.
    RECT expected;
};

void PrintTo(const MoveRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskOutOfSight : public TaskTest, public ::testing::WithParamInterface<MoveRow> {};

TEST_P(TaskOutOfSight, MinimizedWindowIsMirroredAboutMinus500) {
    const MoveRow& row = GetParam();
    ASSERT_EQ(S_OK, StartTasks());
    HWND window = helper.Open("Moved");
    ASSERT_TRUE(helper.Do("minimize", window));
    RECT iconic = helper.Rect(window);
    // The expected rects and the size in the move command below rest on a minimized window being
    // 160 by 24; on a platform with other measures the test stops here.
    ASSERT_EQ(160, iconic.right - iconic.left);
    ASSERT_EQ(24, iconic.bottom - iconic.top);
    ASSERT_TRUE(helper.Do("move", window,
                          std::to_string(row.left) + " " + std::to_string(row.top) + " 160 24"));
    // Moving the window must not restore it, or the tick would have no minimized window to put
    // away.
    ASSERT_TRUE(helper.Iconic(window));
    tasks->Refresh();
    EXPECT_TRUE(SameRect(row.expected, helper.Rect(window)));
    EXPECT_TRUE(helper.Iconic(window));
    EXPECT_EQ(0, ItemOf(window)->shown);
}

// For "Inside", -1000 - 300 = -1300 and -1000 - 200 = -1200, and the size adds 160 and 24.
// Mirroring "FarUpLeft" would give 2000, 2000, so a window already that far out keeps its place.
INSTANTIATE_TEST_SUITE_P(
    Positions, TaskOutOfSight,
    ::testing::Values(MoveRow{"BottomLeft", 0, 570, {-1000, -1570, -840, -1546}},
                      // Off the screen already: left there, never mirrored into sight.
                      MoveRow{"FarUpLeft", -3000, -3000, {-3000, -3000, -2840, -2976}},
                      MoveRow{"WinesMinimizedPlace", -32000, -32000, {-32000, -32000, -31840, -31976}},
                      MoveRow{"Inside", 300, 200, {-1300, -1200, -1140, -1176}}),
    [](const ::testing::TestParamInfo<MoveRow>& info) { return std::string(info.param.name); });

TEST_F(TaskTracking, EntryWithoutIconRefetchesButCarriesItsFlags) {
    // A window whose class has no icon and that never set one.
    HWND window = helper.Open("Bare", false);
    ASSERT_TRUE(helper.Do("minimize", window));
    RECT iconic = helper.Rect(window);
    helper.Moves(window);
    ASSERT_EQ(S_OK, StartTasks());
    TaskItem* item = ItemOf(window);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(nullptr, item->largeIcon);
    EXPECT_EQ(nullptr, item->smallIcon);
    EXPECT_EQ(0, item->shown);
    EXPECT_EQ(MoveOf(iconic), helper.Moves(window));
    item->reserved = 7;
    // Fetching the icons again must not reset the rest of the entry: the window would lose its
    // reserved word, or count as newly minimized and be moved a second time. Several ticks show
    // that this holds for repeated fetches too.
    for (int tick = 0; tick < 3; ++tick) {
        tasks->Refresh();
        EXPECT_EQ(0, item->shown);
        EXPECT_EQ(7u, item->reserved);
        EXPECT_EQ("none", helper.Moves(window));
    }
}

// A program that restores its window itself right after minimizing it may
// take the shell's move after the restore: the window found restored off
// the screen goes back where it was before it was minimized.
TEST_F(TaskTracking, ARestoredWindowLeftOutOfSightGoesBackWhereItWas) {
    ASSERT_EQ(S_OK, StartTasks());
    HWND window = helper.Open("Restored");
    ASSERT_TRUE(helper.Do("move", window, "200 150 300 200"));
    // This tick sees the window at its ordinary place, before it is minimized; that is the place
    // it has to return to.
    tasks->Refresh();
    const RECT before = helper.Rect(window);
    ASSERT_EQ(200, before.left);
    ASSERT_TRUE(helper.Do("minimize", window));
    const RECT iconic = helper.Rect(window);
    tasks->Refresh();
    ASSERT_EQ(0, ItemOf(window)->shown);
    EXPECT_TRUE(SameRect(Mirrored(iconic), helper.Rect(window)));
    // Restored, then moved where the shell's move would have put it.
    ASSERT_TRUE(helper.Do("restore", window));
    ASSERT_TRUE(helper.Do("move", window, std::to_string(-1000 - iconic.left) + " " +
                                              std::to_string(-1000 - iconic.top) + " 300 200"));
    tasks->Refresh();
    EXPECT_EQ(1, ItemOf(window)->shown);
    RECT now = {};
    // Polled, because the move back need not have reached the window by the time Refresh returns.
    // The last rect read stays in now for the failure message.
    EXPECT_TRUE(WaitUntil([&] {
        now = helper.Rect(window);
        return EqualRect(&before, &now) != FALSE;
    })) << "at " << now.left << ", " << now.top;
    // A window that its program keeps off the screen itself is left alone.
    ASSERT_TRUE(helper.Do("move", window, "-5000 -5000 300 200"));
    tasks->Refresh();
    tasks->Refresh();
    EXPECT_EQ(-5000, helper.Rect(window).left);
}

}  // namespace
