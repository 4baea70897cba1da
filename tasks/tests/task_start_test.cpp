// Starting and stopping the task manager: its arguments, its hidden
// switcher window, the refusal when another program already has one, and
// failures half way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/lifecycle.h"
#include "tasks/tests/task_fixture.h"
#include "tests/support/alloc_faults.h"
#include "tests/support/icons.h"
#include "tests/support/message_box.h"
#include "tests/support/wait.h"

namespace {

// Drives Start and Stop and judges them by their result codes, the task list and the switcher
// windows found by class across the session. A missing argument leaves the list empty, while a
// foreign switcher or a failed window creation still leaves the tasks that were enumerated. Stop
// answers S_FALSE after each of these refusals and S_OK after a full start. A test that stops the
// manager itself clears or replaces the tasks pointer straight away, because the stopped manager
// must not be used again. The allocation cases cut memory off at chosen points and check that
// later ticks catch up.
const char kSwitcherClass[] = "MSTaskSwWClass";

// Every window of the class in the session, with the process owning it.
std::vector<std::pair<HWND, DWORD>> SwitcherWindows() {
    std::vector<std::pair<HWND, DWORD>> found;
    HWND window = nullptr;
    // Each hit is passed back as the window to search after, so the walk goes on through the
    // top-level windows until none is left. Starting from null begins at the first one.
    while ((window = FindWindowExA(nullptr, window, kSwitcherClass, nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        found.push_back({window, process});
    }
    return found;
}

using TaskStart = TaskTest;

// True passes a real value for that argument and false passes null.
struct ArgumentRow {
    const char* name;
    bool instance;
    bool parent;
};

void PrintTo(const ArgumentRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskStartArguments : public TaskTest, public ::testing::WithParamInterface<ArgumentRow> {};

// The helper's window is opened first so that the empty list proves something: had Start
// enumerated before checking its arguments, that window would be listed.
TEST_P(TaskStartArguments, MissingOneIsRefusedBeforeAnythingElse) {
    helper.Open("Present");
    const ArgumentRow& row = GetParam();
    EXPECT_EQ(E_INVALIDARG, tasks->Start(row.instance ? GetModuleHandleA(nullptr) : nullptr,
                                         row.parent ? parent : nullptr));
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(SwitcherWindows().empty());
    EXPECT_EQ(nullptr, tasks->SwitcherWindow());
    EXPECT_EQ(S_FALSE, tasks->Stop());
    tasks = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Start, TaskStartArguments,
                         ::testing::Values(ArgumentRow{"NoInstance", false, true},
                                           ArgumentRow{"NoParent", true, false},
                                           ArgumentRow{"Neither", false, false}),
                         [](const ::testing::TestParamInfo<ArgumentRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TaskStart, MakesAHiddenSwitcherWindowAndStopRemovesIt) {
    ASSERT_EQ(S_OK, StartTasks());
    HWND window = tasks->SwitcherWindow();
    ASSERT_NE(nullptr, window);
    // Comparing the whole vector checks three things at once: there is one switcher in the
    // session, it is the manager's, and this process owns it.
    EXPECT_EQ((std::vector<std::pair<HWND, DWORD>>{{window, GetCurrentProcessId()}}),
              SwitcherWindows());
    char text[64] = "";
    GetWindowTextA(window, text, sizeof(text));
    EXPECT_STREQ(kSwitcherClass, text);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              GetWindowLongA(window, GWL_STYLE) & ~WS_DISABLED);
    EXPECT_EQ(0, GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE);
    // For a popup window the parent given at creation becomes its owner, so it is read with
    // GW_OWNER.
    EXPECT_EQ(parent, GetWindow(window, GW_OWNER));
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(100, rect.right - rect.left);
    EXPECT_EQ(100, rect.bottom - rect.top);
    // The switcher is no task of its own.
    EXPECT_TRUE(Listed().empty());

    EXPECT_EQ(S_OK, tasks->Stop());
    tasks = nullptr;
    EXPECT_FALSE(IsWindow(window));
    // The class stays registered, as the platform's switcher's would.
    WNDCLASSA cls;
    EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), kSwitcherClass, &cls));
}

// The class outlives the first Stop, so the second Start has to succeed with the class already
// registered in this process.
TEST_F(TaskStart, StopsAndStartsAgainInOneProcess) {
    ASSERT_EQ(S_OK, StartTasks());
    EXPECT_EQ(S_OK, tasks->Stop());
    tasks = new TaskManager;
    EXPECT_EQ(S_OK, StartTasks());
    EXPECT_NE(nullptr, tasks->SwitcherWindow());
}

TEST_F(TaskStart, RefusedWhenAnotherSwitcherRunsYetHoldsTheTasksOfTheMoment) {
    std::string other = helper.Ask("switcher");
    HWND plain = helper.Open("Plain");
    HWND minimized = helper.Open("Minimized");
    ASSERT_TRUE(helper.Do("minimize", minimized));
    // Taken before the start, because the start moves the minimized window and the expected move
    // is worked out from where it stood.
    RECT iconic = helper.Rect(minimized);
    helper.Moves(minimized);
    // A window of this process, whose icon the entry can copy (Wine gives
    // none across processes): its copy shows the entry's release.
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    HWND own = CreateWindowExA(0, "STATIC", "Own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(own, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // In its slot the manager can be reached by a timer, so the list staying the same further down
    // means that no timer runs.
    PutTasksInSlot();

    EXPECT_EQ(E_ACCESSDENIED, StartTasks());
    // The list runs from the newest window to the oldest, the order in which the enumeration meets
    // them, and the refusal does not cut it short.
    EXPECT_EQ((std::vector<HWND>{own, minimized, plain}), Listed());
    EXPECT_EQ(0, ItemOf(minimized)->shown);
    EXPECT_EQ(1, ItemOf(plain)->shown);
    // The expected x and y are -1000 minus the old left and top, so a left of 40 gives -1040, with
    // the size unchanged. The string holds a single move, so a second one would fail the
    // comparison.
    char moved[64];
    snprintf(moved, sizeof(moved), "%ld %ld %ld %ld;", -1000 - iconic.left, -1000 - iconic.top,
             iconic.right - iconic.left, iconic.bottom - iconic.top);
    EXPECT_EQ(moved, helper.Moves(minimized));
    EXPECT_EQ(nullptr, tasks->SwitcherWindow());
    ASSERT_EQ(1u, SwitcherWindows().size());
    EXPECT_EQ(helper.ProcessId(), SwitcherWindows()[0].second);

    // No timer runs: a new window stays out of the list.
    helper.Open("Later");
    // Timer messages arrive only while the queue is pumped, so a plain sleep here would prove
    // nothing.
    PumpMessagesFor(750);
    EXPECT_EQ(3u, Listed().size());

    // The handle is read while the entry still exists. After Stop the copy must be gone, while the
    // icon the window was given must still be valid.
    HICON copy = ItemOf(own)->largeIcon;
    ASSERT_TRUE(IsIcon(copy));
    EXPECT_EQ(S_FALSE, tasks->Stop());
    tasks = nullptr;
    EXPECT_FALSE(IsIcon(copy));
    EXPECT_TRUE(IsIcon(icon));
    EXPECT_TRUE(ReceivedNotifications().empty());
    DestroyWindow(own);
}

TEST_F(TaskStart, TheShellWarnsAndRunsOnWithTheRefusedService) {
    helper.Ask("switcher");
    HWND window = helper.Open("Running");
    // The answerer has to be in place before the service starts, since the warning box blocks this
    // thread until something answers it.
    MessageBoxAnswerer answerer;
    // The manager's E_ACCESSDENIED reaches the caller as S_FALSE, a warning and not a fatal error.
    // The original code shows only in the box's text, as 0x80070005.
    EXPECT_EQ(S_FALSE, StartShellService("Task Manager", static_cast<DestroyableService*>(tasks),
                                         GetModuleHandleA(nullptr), parent));
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Warning", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING), boxes[0].Flags());
    EXPECT_EQ(parent, boxes[0].owner);
    EXPECT_EQ(
        "The 'Task Manager' service failed to start.\n"
        "Another application is currently providing this service. (0x80070005)\n\n"
        "Corvane will disable this service and continue.",
        boxes[0].text);
    // Disabled, it still answers for the tasks it found.
    EXPECT_EQ(std::vector<HWND>{window}, Listed());
    EXPECT_EQ(S_FALSE, StopShellService("Task Manager", static_cast<DestroyableService*>(tasks)));
    tasks = nullptr;
}

TEST_F(TaskStart, SwitcherWindowThatCannotBeMadeUnregistersTheClass) {
    HWND window = helper.Open("Kept");
    // A parent that is gone makes the window's creation fail.
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    DestroyWindow(gone);
    EXPECT_EQ(E_OUTOFMEMORY, tasks->Start(GetModuleHandleA(nullptr), gone));
    EXPECT_EQ(nullptr, tasks->SwitcherWindow());
    WNDCLASSA cls;
    // After a normal stop the class stays registered, but this failure has to take it away, even
    // if an earlier test in the same process left it behind.
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), kSwitcherClass, &cls));
    EXPECT_EQ(std::vector<HWND>{window}, Listed());
    EXPECT_EQ(S_FALSE, tasks->Stop());
    tasks = nullptr;
}

// Allocations allowed before the rest fail: the enumeration links whole
// entries only and stops at the first failure.
struct AllocationRow {
    const char* name;
    // Each entry takes two allocations, its node and then its record. With 5 allowed, two entries
    // use four, the third gets its node but no record, and so two are listed.
    int allowed;
    size_t listed;
};

void PrintTo(const AllocationRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskAllocation : public TaskTest, public ::testing::WithParamInterface<AllocationRow> {
protected:
    void TearDown() override {
        // The limit is lifted first, because a failed ASSERT can leave the test body while it is
        // still in force, and the teardown and later tests need memory.
        AllowAllAllocations();
        TaskTest::TearDown();
    }
};

TEST_P(TaskAllocation, AtStartAndOnATick) {
    const AllocationRow& row = GetParam();
    std::vector<HWND> opened;
    // Inserted at the front to match the enumeration, which meets the newest window first: C, B,
    // A. With 2 allocations allowed it is therefore C that gets listed.
    for (const char* title : {"A", "B", "C"}) opened.insert(opened.begin(), helper.Open(title));
    FailAllocationsAfter(row.allowed);
    // Running out of memory during the enumeration does not fail the start, which still answers
    // S_OK with a shorter list.
    ASSERT_EQ(S_OK, StartTasks());
    // Lifted before the list is read, so the limit covers the start alone and not the test's own
    // vectors.
    AllowAllAllocations();
    std::vector<HWND> listed = Listed();
    EXPECT_EQ(std::vector<HWND>(opened.begin(), opened.begin() + row.listed), listed);

    // The next tick finds the rest, and fails in the same way for new ones.
    tasks->Refresh();
    EXPECT_EQ(opened, Listed());
    std::vector<HWND> later;
    for (const char* title : {"D", "E", "F"}) later.insert(later.begin(), helper.Open(title));
    FailAllocationsAfter(row.allowed);
    tasks->Refresh();
    AllowAllAllocations();
    std::vector<HWND> expected = opened;
    // New entries go behind the old ones, newest first among themselves. With 5 allocations
    // allowed this tick gives C, B, A, F, E, and the next one adds D at the end.
    expected.insert(expected.end(), later.begin(), later.begin() + row.listed);
    EXPECT_EQ(expected, Listed());
    tasks->Refresh();
    expected = opened;
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(expected, Listed());
    EXPECT_TRUE(ReceivedNotifications().empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, TaskAllocation,
                         ::testing::Values(AllocationRow{"FirstNode", 0, 0},
                                           AllocationRow{"FirstRecord", 1, 0},
                                           AllocationRow{"SecondNode", 2, 1},
                                           AllocationRow{"ThirdRecord", 5, 2}),
                         [](const ::testing::TestParamInfo<AllocationRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
