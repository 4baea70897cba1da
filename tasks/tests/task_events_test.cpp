// What the platform tells of windows reaches the list without waiting for a
// tick: the polling timer is stopped here, so only the window-event hook can
// bring a change. Wine sends other programs a new window's creation (before
// it is shown) and focus changes; the other events are sent by the helper
// itself, as a platform that sends them would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tasks/tests/task_fixture.h"
#include "tests/support/wait.h"

namespace {

struct Change {
    ShellNotification record;
    HWND window;
    std::string title;
    LONG shown;
};
std::vector<Change> g_changes;
UINT g_changeMessage = 0;

LRESULT CALLBACK ChangeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == g_changeMessage && g_changeMessage != 0) {
        const ShellNotification* record = reinterpret_cast<const ShellNotification*>(lParam);
        const TaskItem* item = static_cast<const TaskItem*>(record->data);
        g_changes.push_back({*record, item->window, item->title ? item->title : "", item->shown});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class TaskEvents : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        g_changes.clear();
        g_changeMessage = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
        WNDCLASSA cls = {};
        cls.lpfnWndProc = ChangeProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "TaskEventsReceiver";
        RegisterClassA(&cls);
        receiver_ = CreateWindowExA(0, cls.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                    nullptr, cls.hInstance, nullptr);
        ASSERT_NE(nullptr, receiver_);
        ASSERT_EQ(S_OK, notifications->Register(receiver_, NOTIFY_CAT_TASKS));
    }
    void TearDown() override {
        TaskTest::TearDown();
        if (receiver_ != nullptr) DestroyWindow(receiver_);
    }
    // Running, in the slot, with no ticks: only the hook changes the list.
    void StartWithoutTicks() {
        PutTasksInSlot();
        ASSERT_EQ(S_OK, StartTasks());
        ASSERT_TRUE(KillTimer(tasks->SwitcherWindow(), 0));
    }
    HWND receiver_ = nullptr;
};

TEST_F(TaskEvents, ANewWindowOfAnotherProgramIsAppendedAndToldOfWithoutATick) {
    HWND first = helper.Open("First");
    StartWithoutTicks();
    HWND second = helper.Open("Second");
    ASSERT_TRUE(WaitUntil([&] { return Listed().size() == 2; }));
    EXPECT_EQ((std::vector<HWND>{first, second}), Listed());
    ASSERT_EQ(1u, g_changes.size());
    EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TASKS), g_changes[0].record.category);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_ADDED), g_changes[0].record.event);
    EXPECT_EQ(1, g_changes[0].record.index);
    EXPECT_EQ(second, g_changes[0].window);
    EXPECT_EQ("Second", g_changes[0].title);
    EXPECT_EQ(1, g_changes[0].shown);
    // The plugins' notification stays as it was: nothing for an addition.
    EXPECT_TRUE(ReceivedNotifications().empty());

    // A window made hidden and shown a moment later: only its creation is
    // told, while it is no task yet, and it comes in when it is shown.
    HWND third = helper.OpenHidden("Third");
    PumpMessagesFor(200);
    EXPECT_EQ((std::vector<HWND>{first, second}), Listed());
    ASSERT_TRUE(helper.Do("show", third));
    ASSERT_TRUE(WaitUntil([&] { return Listed().size() == 3; }, 3000));
    EXPECT_EQ((std::vector<HWND>{first, second, third}), Listed());
    ASSERT_EQ(2u, g_changes.size());
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_ADDED), g_changes[1].record.event);
    EXPECT_EQ(2, g_changes[1].record.index);
    EXPECT_EQ(third, g_changes[1].window);
    EXPECT_EQ("Third", g_changes[1].title);
    EXPECT_TRUE(ReceivedNotifications().empty());
}

// A change and the event a platform sends for it; what the list then shows.
struct EventRow {
    const char* name;
    const char* verb;       // done to the second of two windows
    const char* arguments;
    DWORD event;
    bool removed;           // the entry goes, with the removal broadcast
    const char* title;      // else: its title afterwards
    LONG shown;
};

void PrintTo(const EventRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskEventRows : public TaskEvents, public ::testing::WithParamInterface<EventRow> {};

TEST_P(TaskEventRows, TheEntryFollowsWithoutATick) {
    const EventRow& row = GetParam();
    HWND first = helper.Open("First");
    HWND second = helper.Open("Second");
    StartWithoutTicks();
    ASSERT_EQ((std::vector<HWND>{second, first}), Listed());
    TaskItem* item = ItemOf(second);
    ASSERT_NE(nullptr, item);
    std::string arguments = row.arguments;
    const std::string event = std::to_string(row.event);
    if (std::string(row.verb) == "close") {
        ASSERT_EQ("ok", helper.Ask("notify " + HandleText(second) + " " + event + " closed"));
    } else {
        ASSERT_TRUE(helper.Do(row.verb, second, arguments));
        ASSERT_TRUE(helper.Do("notify", second, event));
    }
    if (row.removed) {
        ASSERT_TRUE(WaitUntil([&] { return Listed() == std::vector<HWND>{first}; }));
        ASSERT_EQ(1u, ReceivedNotifications().size());
        EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), ReceivedNotifications()[0].record.event);
        EXPECT_EQ(0, ReceivedNotifications()[0].record.index);
        EXPECT_TRUE(g_changes.empty());
        return;
    }
    ASSERT_TRUE(WaitUntil([&] { return !g_changes.empty(); }));
    EXPECT_EQ((std::vector<HWND>{second, first}), Listed());
    EXPECT_EQ(item, ItemOf(second));
    EXPECT_EQ(row.title, std::string(item->title));
    EXPECT_EQ(row.shown, item->shown);
    ASSERT_EQ(1u, g_changes.size());
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_CHANGED), g_changes[0].record.event);
    EXPECT_EQ(0, g_changes[0].record.index);
    EXPECT_EQ(second, g_changes[0].window);
    EXPECT_TRUE(ReceivedNotifications().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Platform, TaskEventRows,
    ::testing::Values(EventRow{"NameChange", "title", "Renamed", EVENT_OBJECT_NAMECHANGE, false,
                               "Renamed", 1},
                      EventRow{"MinimizeStart", "minimize", "", EVENT_SYSTEM_MINIMIZESTART, false,
                               "Second", 0},
                      EventRow{"Hide", "hide", "", EVENT_OBJECT_HIDE, true, "", 0},
                      EventRow{"Destroy", "close", "", EVENT_OBJECT_DESTROY, true, "", 0}),
    [](const ::testing::TestParamInfo<EventRow>& info) { return std::string(info.param.name); });

}  // namespace
