// The task list as plugins use it: counting, reading entries, and commands
// that switch to a task or open its window menu.
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include "tasks/tests/task_fixture.h"
#include "tests/support/wait.h"

namespace {

using TaskList = TaskTest;

TEST_F(TaskList, EmptyList) {
    ASSERT_EQ(S_OK, StartTasks());
    LONG count = -1;
    EXPECT_EQ(S_OK, tasks->GetCount(&count));
    EXPECT_EQ(0, count);
    void* item = &count;
    EXPECT_EQ(E_FAIL, tasks->GetItem(0, &item));
    EXPECT_EQ(&count, item);
    // A null out-argument is refused, as the tray refuses it.
    EXPECT_EQ(E_INVALIDARG, tasks->GetCount(nullptr));
    EXPECT_EQ(E_INVALIDARG, tasks->GetItem(0, nullptr));
    for (LONG index : std::vector<LONG>{0, 1, -1})
        EXPECT_EQ(E_FAIL, tasks->Command(index, WM_LBUTTONUP)) << index;
    EXPECT_TRUE(ReceivedNotifications().empty());
}

TEST_F(TaskList, GetItemGivesTheLiveRecordsInListOrder) {
    ASSERT_EQ(S_OK, StartTasks());
    std::vector<HWND> windows;
    for (const char* title : {"One", "Two", "Three"}) {
        windows.push_back(helper.Open(title));
        tasks->Refresh();
    }
    ASSERT_EQ(windows, Listed());
    for (LONG index = 0; index < 3; ++index) {
        void* first = nullptr;
        void* second = nullptr;
        EXPECT_EQ(S_OK, tasks->GetItem(index, &first));
        EXPECT_EQ(S_OK, tasks->GetItem(index, &second));
        EXPECT_EQ(first, second);
        EXPECT_EQ(windows[index], static_cast<TaskItem*>(first)->window);
    }
    // Out of range: E_FAIL and the out argument untouched.
    for (LONG index : std::vector<LONG>{3, 4, -1, LONG_MIN, LONG_MAX}) {
        int sentinel = 0;
        void* item = &sentinel;
        EXPECT_EQ(E_FAIL, tasks->GetItem(index, &item)) << index;
        EXPECT_EQ(&sentinel, item) << index;
        EXPECT_EQ(E_FAIL, tasks->Command(index, WM_LBUTTONUP)) << index;
    }
    EXPECT_TRUE(ReceivedNotifications().empty());
}

// Reading on after the tick dropped an entry: the positions after it moved
// up, and a position read before is not handed out again as it was.
TEST_F(TaskList, GetItemAfterATickDroppedAnEntryReadsTheListAsItIsNow) {
    ASSERT_EQ(S_OK, StartTasks());
    std::vector<HWND> windows;
    for (const char* title : {"One", "Two", "Three"}) {
        windows.push_back(helper.Open(title));
        tasks->Refresh();
    }
    ASSERT_EQ(windows, Listed());
    void* item = nullptr;
    ASSERT_EQ(S_OK, tasks->GetItem(2, &item));
    ASSERT_TRUE(helper.Do("close", windows[1]));
    ASSERT_TRUE(WaitUntil([&] {
        tasks->Refresh();
        LONG count = 0;
        tasks->GetCount(&count);
        return count == 2;
    }));
    int sentinel = 0;
    item = &sentinel;
    EXPECT_EQ(E_FAIL, tasks->GetItem(2, &item));
    EXPECT_EQ(&sentinel, item);
    ASSERT_EQ(S_OK, tasks->GetItem(1, &item));
    EXPECT_EQ(windows[2], static_cast<TaskItem*>(item)->window);
}

// Commands on the second of two live tasks; the target is minimized first,
// so a switch shows as a restore and a foreground change.
enum class Effect { Switch, Menu, Nothing };

struct CommandRow {
    const char* name;
    UINT message;
    HRESULT answer;
    Effect effect;
};

void PrintTo(const CommandRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskCommand : public TaskTest, public ::testing::WithParamInterface<CommandRow> {};

TEST_P(TaskCommand, ActsAndBroadcastsTheEntryOneReferenceDeeper) {
    const CommandRow& row = GetParam();
    ASSERT_EQ(S_OK, StartTasks());
    HWND other = helper.Open("Other");
    HWND target = helper.Open("Target");
    tasks->Refresh();
    tasks->Refresh();
    LONG index = Item(0)->window == target ? 0 : 1;
    ASSERT_EQ(target, Item(index)->window);
    ASSERT_TRUE(helper.Do("minimize", target));
    ASSERT_TRUE(helper.Do("restore", other));
    tasks->Refresh();
    ASSERT_TRUE(helper.Iconic(target));
    TaskItem* item = Item(index);

    // A known position for the last message read from the queue.
    ASSERT_TRUE(SetCursorPos(321, 123));
    PostMessageA(parent, WM_NULL, 0, 0);
    PumpMessagesFor(0);
    DWORD position = GetMessagePos();
    ASSERT_EQ(MAKELONG(321, 123), static_cast<LONG>(position));

    EXPECT_EQ(row.answer, tasks->Command(index, row.message));
    const bool switched = row.effect == Effect::Switch;
    if (switched) {
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == target; }));
    }
    EXPECT_EQ(!switched, helper.Iconic(target));
    char menu[64];
    snprintf(menu, sizeof(menu), "787 0 %ld", static_cast<long>(position));
    EXPECT_EQ(row.effect == Effect::Menu ? std::string(menu) : std::string("0 0 0"),
              helper.Ask("menurequest " + HandleText(target)));

    std::vector<Received>& received = ReceivedNotifications();
    if (row.answer == S_OK) {
        ASSERT_EQ(1u, received.size());
        EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TASKS), received[0].record.category);
        EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_CHANGED), received[0].record.event);
        EXPECT_EQ(index, received[0].record.index);
        EXPECT_NE(static_cast<void*>(item), received[0].record.data);
        EXPECT_EQ(target, received[0].window);
    } else {
        EXPECT_TRUE(received.empty());
    }
    EXPECT_EQ(2u, Listed().size());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TaskCommand,
    ::testing::Values(CommandRow{"LeftButtonUp", WM_LBUTTONUP, S_OK, Effect::Switch},
                      CommandRow{"Command", WM_COMMAND, S_OK, Effect::Switch},
                      CommandRow{"RightButtonUp", WM_RBUTTONUP, S_OK, Effect::Menu},
                      CommandRow{"LeftButtonDown", WM_LBUTTONDOWN, S_FALSE, Effect::Nothing},
                      CommandRow{"RightButtonDown", WM_RBUTTONDOWN, S_FALSE, Effect::Nothing},
                      CommandRow{"MouseMove", WM_MOUSEMOVE, S_FALSE, Effect::Nothing}),
    [](const ::testing::TestParamInfo<CommandRow>& info) { return std::string(info.param.name); });

struct GoneRow {
    const char* name;
    UINT message;
};

void PrintTo(const GoneRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskCommandGone : public TaskTest, public ::testing::WithParamInterface<GoneRow> {};

TEST_P(TaskCommandGone, RemovesTheEntryAndAnswersFalse) {
    ASSERT_EQ(S_OK, StartTasks());
    std::vector<HWND> windows;
    for (const char* title : {"One", "Two", "Three"}) {
        windows.push_back(helper.Open(title));
        tasks->Refresh();
    }
    ASSERT_EQ(windows, Listed());
    TaskItem* middle = Item(1);
    HWND foreground = GetForegroundWindow();
    // Closed since the last tick.
    ASSERT_TRUE(helper.Do("close", windows[1]));
    ReadListInHandler(tasks);
    EXPECT_EQ(S_FALSE, tasks->Command(1, GetParam().message));
    ASSERT_EQ(1u, ReceivedNotifications().size());
    const Received& removed = ReceivedNotifications()[0];
    EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TASKS), removed.record.category);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), removed.record.event);
    EXPECT_EQ(1, removed.record.index);
    EXPECT_EQ(middle, removed.record.data);
    EXPECT_EQ(3, removed.countDuringDelivery);
    EXPECT_EQ((std::vector<HWND>{windows[0], windows[2]}), Listed());
    EXPECT_EQ(foreground, GetForegroundWindow());
}

INSTANTIATE_TEST_SUITE_P(Messages, TaskCommandGone,
                         ::testing::Values(GoneRow{"LeftButtonUp", WM_LBUTTONUP},
                                           GoneRow{"RightButtonUp", WM_RBUTTONUP},
                                           GoneRow{"MouseMove", WM_MOUSEMOVE}),
                         [](const ::testing::TestParamInfo<GoneRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

namespace {

// Minimize and restore through the list: the minimized window goes out of
// sight on the next tick, and the restore brings it back where it was,
// however many ticks run while the program restores it.
TEST_F(TaskList, MinimizeAndRestoreThroughCommandKeepTheWindowOnTheScreen) {
    ASSERT_EQ(S_OK, StartTasks());
    HWND target = helper.Open("Target", true, 60, 80, 200, 120);
    tasks->Refresh();
    ASSERT_NE(nullptr, ItemOf(target));
    const RECT before = helper.Rect(target);
    auto indexOf = [&]() -> LONG {
        std::vector<HWND> listed = Listed();
        for (size_t i = 0; i < listed.size(); ++i)
            if (listed[i] == target) return static_cast<LONG>(i);
        return -1;
    };

    EXPECT_EQ(S_OK, tasks->Command(indexOf(), SC_MINIMIZE));
    ASSERT_TRUE(WaitUntil([&] { return helper.Iconic(target); }));
    tasks->Refresh();
    ASSERT_NE(nullptr, ItemOf(target));
    EXPECT_EQ(0, ItemOf(target)->shown) << "moved out of sight";

    EXPECT_EQ(S_OK, tasks->Command(indexOf(), SC_RESTORE));
    // Ticks while the restore is on its way must not send the window off.
    for (int i = 0; i < 3; ++i) tasks->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return !helper.Iconic(target); }));
    for (int i = 0; i < 3; ++i) tasks->Refresh();
    RECT after = helper.Rect(target);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ(1, ItemOf(target)->shown);

    // Each verb told the registered windows about the entry; a second
    // restore of a shown window changes nothing but is still taken.
    std::vector<Received>& received = ReceivedNotifications();
    ASSERT_EQ(2u, received.size());
    for (const Received& r : received) {
        EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TASKS), r.record.category);
        EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_CHANGED), r.record.event);
    }
    EXPECT_EQ(S_OK, tasks->Command(indexOf(), SC_RESTORE));
    EXPECT_FALSE(helper.Iconic(target));
}

}  // namespace
