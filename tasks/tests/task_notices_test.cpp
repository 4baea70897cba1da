// The window notices from another program's windows: with the hooks of
// WindowNotices.dll in place (this process owns them, as the shell's watcher
// does), the task list follows each change the notices tell without any
// pass of its own: its polling timer is stopped.
#include <gtest/gtest.h>

#include <string>

#include "platform/window_notices.h"
#include "shell/window_notice_hooks.h"
#include "tasks/tests/task_fixture.h"
#include "tests/support/wait.h"

namespace {

class TaskNotices : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        hooks_.Start(parent);
        ASSERT_EQ(WINDOW_NOTICES_CBT | WINDOW_NOTICES_DESKTOP, hooks_.Channels())
            << "the platform tells the shell nothing here, and both hooks can be set";
        ASSERT_EQ(S_OK, StartTasks());
        PutTasksInSlot();
        // No pass from here on: what changes is told.
        ASSERT_TRUE(KillTimer(tasks->SwitcherWindow(), 0));
        passes_ = tasks->PassesEnded();
    }
    void TearDown() override {
        EXPECT_EQ(passes_, tasks != nullptr ? tasks->PassesEnded() : passes_) << "a pass ran";
        TaskTest::TearDown();
        hooks_.Stop();
    }
    WindowNoticeHooks hooks_;
    DWORD passes_ = 0;
};

TEST_F(TaskNotices, EachChangeOfAnotherProgramsWindowIsFollowedWithoutAPass) {
    HWND window = helper.Open("Told");
    ASSERT_TRUE(WaitUntil([&] { return ItemOf(window) != nullptr; }, 10000)) << "made";
    EXPECT_STREQ("Told", ItemOf(window)->title);

    ASSERT_TRUE(helper.Do("title", window, "Retitled"));
    EXPECT_TRUE(WaitUntil([&] {
        TaskItem* item = ItemOf(window);
        return item != nullptr && lstrcmpA(item->title, "Retitled") == 0;
    }, 10000)) << "retitled";

    ASSERT_TRUE(helper.Do("minimize", window));
    EXPECT_TRUE(WaitUntil([&] { return ItemOf(window) != nullptr && ItemOf(window)->shown == 0; },
                          10000))
        << "minimized";
    ASSERT_TRUE(helper.Do("restore", window));
    EXPECT_TRUE(WaitUntil([&] { return ItemOf(window) != nullptr && ItemOf(window)->shown == 1; },
                          10000))
        << "restored";

    // Shown again after it was hidden while in front.
    HWND other = helper.Open("Other");
    ASSERT_TRUE(WaitUntil([&] { return ItemOf(other) != nullptr; }, 10000));
    ASSERT_TRUE(helper.Do("toolwindow", other, "1"));
    EXPECT_TRUE(WaitUntil([&] { return ItemOf(other) == nullptr; }, 10000)) << "a tool window now";
    ASSERT_TRUE(helper.Do("toolwindow", other, "0"));
    EXPECT_TRUE(WaitUntil([&] { return ItemOf(other) != nullptr; }, 10000)) << "a task again";

    ASSERT_TRUE(helper.Do("close", window));
    EXPECT_TRUE(WaitUntil([&] { return ItemOf(window) == nullptr; }, 10000)) << "closed";
    EXPECT_NE(nullptr, ItemOf(other));
}

}  // namespace
