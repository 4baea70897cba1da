// The polling tick inside the shell's own loop: a pass over many windows of
// another program is looked at in slices, as the loop's idle work, so that
// the thread answers between them, and what the hooks change meanwhile
// stays right. And the filter's last rule: a message-only window (Wine lists
// them among the desktop's windows) is never a task.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/message_loop.h"
#include "core/service_slots.h"
#include "tasks/tests/task_fixture.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const int kWindows = 300;
const UINT kAsk = WM_APP + 7;
const UINT_PTR kLookTimer = 5;
// A loop that never sees what it waits for ends after this, with kGaveUp.
const DWORD kGiveUpAfter = 120000;
const int kGaveUp = 99;

std::vector<HWND> Handles(const std::string& reply) {
    std::vector<HWND> windows;
    const char* at = reply.c_str();
    while (*at != '\0') {
        char* end = nullptr;
        const unsigned long value = strtoul(at, &end, 10);
        if (end == at) break;
        windows.push_back(reinterpret_cast<HWND>(static_cast<UINT_PTR>(value)));
        at = end;
    }
    return windows;
}

int RemovalsOf(HWND window) {
    int removals = 0;
    for (const Received& received : ReceivedNotifications()) {
        if (received.record.event == static_cast<UINT>(NOTIFY_EVT_REMOVED) &&
            received.window == window)
            ++removals;
    }
    return removals;
}

// What a window of this thread does when a message reaches it; set by each
// test.
TaskManager* g_tasks = nullptr;
std::function<LRESULT(UINT, WPARAM)> g_on;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == kAsk || message == WM_TIMER) && g_on) return g_on(message, wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

class TaskSlices : public TaskTest {
protected:
    void TearDown() override {
        if (probe_ != nullptr) DestroyWindow(probe_);
        g_on = nullptr;
        g_tasks = nullptr;
        TaskTest::TearDown();
    }
    // kWindows windows of the helper; the manager started on them, not yet
    // in its slot: neither its timer nor the hooks reach it before InSlot.
    void OpenAndStart() {
        windows_ = Handles(helper.Ask("many " + std::to_string(kWindows)));
        ASSERT_EQ(static_cast<size_t>(kWindows), windows_.size());
        ASSERT_EQ(S_OK, StartTasks());
        g_tasks = tasks;
        listed_ = Listed();
        ASSERT_EQ(static_cast<size_t>(kWindows), listed_.size());
        probe_ = MakeTestWindow("TaskSlicesProbe", ProbeProc);
        ASSERT_NE(nullptr, probe_);
    }
    std::vector<HWND> Without(HWND window) const {
        std::vector<HWND> rest = listed_;
        rest.erase(std::remove(rest.begin(), rest.end(), window), rest.end());
        return rest;
    }
    std::vector<HWND> windows_;  // as the helper opened them
    std::vector<HWND> listed_;   // the list after the start
    HWND probe_ = nullptr;
};

TEST_F(TaskSlices, AnotherThreadIsAnsweredInsideAPassThatStillEndsWithTheRightList) {
    OpenAndStart();
    // What only a tick finds under Wine: a new title, a window hidden. The
    // first window opened is the last one listed, the last a pass reaches.
    HWND renamed = windows_.front();
    HWND hidden = windows_[windows_.size() / 2];
    ASSERT_EQ(renamed, listed_.back());
    ASSERT_TRUE(helper.Do("title", renamed, "Renamed"));
    ASSERT_TRUE(helper.Do("hide", hidden));
    PutTasksInSlot();
    g_on = [](UINT, WPARAM) -> LRESULT { return g_tasks->PassRunning() ? 1 : 2; };

    // Another thread asks the loop's thread again and again: first until an
    // answer comes while a pass is half done, then until one comes after
    // that pass has ended.
    std::atomic<bool> insidePass(false), afterPass(false);
    const DWORD loopThread = GetCurrentThreadId();
    HWND probe = probe_;
    std::thread asking([&] {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kGiveUpAfter && !afterPass) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutA(probe, kAsk, 0, 0, SMTO_NORMAL, 60000, &answer)) {
                if (answer == 1) insidePass = true;
                else if (answer == 2 && insidePass) afterPass = true;
            }
            Sleep(1);
        }
        PostThreadMessageA(loopThread, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(0, RunMessageLoop());
    asking.join();
    ASSERT_TRUE(insidePass);
    ASSERT_TRUE(afterPass);
    EXPECT_EQ(Without(hidden), Listed());
    ASSERT_NE(nullptr, ItemOf(renamed));
    EXPECT_STREQ("Renamed", ItemOf(renamed)->title);
    EXPECT_EQ(1, RemovalsOf(hidden));
}

TEST_F(TaskSlices, WhatTheHooksChangeBetweenSlicesStaysAsTheyLeftIt) {
    OpenAndStart();
    HWND gone = listed_[listed_.size() / 2];
    HWND late = nullptr;
    bool changed = false, stillInsidePass = false, ended = false;
    PutTasksInSlot();
    // Between two slices of one pass (the pass cannot go on while this
    // runs: the loop's idle work waits for the loop itself, and the timer,
    // which would finish a pass held up for a period, is stopped), a window
    // opens and the hooks append it, and another is hidden and the hooks
    // remove it. Then the pass ends in slices, with its removal walk.
    const DWORD start = GetTickCount();
    g_on = [&](UINT, WPARAM) -> LRESULT {
        if (GetTickCount() - start > kGiveUpAfter) PostQuitMessage(kGaveUp);
        if (!changed && g_tasks->PassRunning()) {
            changed = true;
            EXPECT_TRUE(KillTimer(g_tasks->SwitcherWindow(), 0));
            late = helper.Open("Late");
            EXPECT_TRUE(WaitUntil([&] { return ItemOf(late) != nullptr; }));
            EXPECT_TRUE(helper.Do("hide", gone));
            EXPECT_TRUE(helper.Do("notify", gone, std::to_string(EVENT_OBJECT_HIDE)));
            EXPECT_TRUE(WaitUntil([&] { return ItemOf(gone) == nullptr; }));
            stillInsidePass = g_tasks->PassRunning();
        } else if (changed && !g_tasks->PassRunning() && !ended) {
            ended = true;
            PostQuitMessage(3);
        }
        return 0;
    };
    ASSERT_NE(0u, SetTimer(probe_, kLookTimer, 5, nullptr));
    EXPECT_EQ(3, RunMessageLoop());
    KillTimer(probe_, kLookTimer);
    ASSERT_TRUE(changed);
    EXPECT_TRUE(stillInsidePass);
    std::vector<HWND> expected = Without(gone);
    expected.push_back(late);
    EXPECT_EQ(expected, Listed());
    EXPECT_EQ(0, RemovalsOf(late));
    EXPECT_EQ(1, RemovalsOf(gone));
}

TEST_F(TaskSlices, APassAModalLoopHoldsUpIsFinishedByTheNextTicks) {
    OpenAndStart();
    HWND renamed = windows_.front();
    ASSERT_TRUE(helper.Do("title", renamed, "Renamed"));
    PutTasksInSlot();
    bool held = false, ended = false;
    const DWORD start = GetTickCount();
    g_on = [&](UINT, WPARAM) -> LRESULT {
        if (held) return 0;
        if (g_tasks->PassRunning()) {
            held = true;
            // A loop of a window procedure's own, as a menu's or a box's:
            // the loop's idle work waits until it ends, the timer does not.
            ended = WaitUntil([] { return !g_tasks->PassRunning(); }, 60000);
            PostQuitMessage(6);
        } else if (GetTickCount() - start > kGiveUpAfter) {
            PostQuitMessage(kGaveUp);
        }
        return 0;
    };
    ASSERT_NE(0u, SetTimer(probe_, kLookTimer, 5, nullptr));
    EXPECT_EQ(6, RunMessageLoop());
    KillTimer(probe_, kLookTimer);
    EXPECT_TRUE(ended);
    ASSERT_NE(nullptr, ItemOf(renamed));
    EXPECT_STREQ("Renamed", ItemOf(renamed)->title);
}

// A plugin's window that takes a while over each removal it is told of.
LRESULT CALLBACK SlowReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHELL_NOTIFICATION) {
        const ShellNotification* note = reinterpret_cast<const ShellNotification*>(lParam);
        if (note != nullptr && note->event == static_cast<UINT>(NOTIFY_EVT_REMOVED)) Sleep(1);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int Removals() {
    int removals = 0;
    for (const Received& received : ReceivedNotifications())
        if (received.record.event == static_cast<UINT>(NOTIFY_EVT_REMOVED)) ++removals;
    return removals;
}

TEST_F(TaskSlices, AnotherThreadIsAnsweredBetweenTheRemovalsOfAProgramThatEnded) {
    OpenAndStart();
    HWND slow = MakeTestWindow("TaskSlicesSlowReceiver", SlowReceiverProc);
    ASSERT_NE(nullptr, slow);
    ASSERT_EQ(S_OK, notifications->Register(slow, NOTIFY_CAT_TASKS));
    // The program ends with all its windows; the next pass finds every one
    // of them gone at once.
    helper.Exit();
    ASSERT_TRUE(WaitUntil([&] {
        for (HWND window : windows_)
            if (IsWindow(window)) return false;
        return true;
    }));
    PutTasksInSlot();
    g_on = [](UINT, WPARAM) -> LRESULT { return Removals() + 1; };
    std::atomic<int> halfWay(0);
    const DWORD loopThread = GetCurrentThreadId();
    HWND probe = probe_;
    std::thread asking([&] {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kGiveUpAfter) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutA(probe, kAsk, 0, 0, SMTO_NORMAL, 60000, &answer)) {
                const int removed = static_cast<int>(answer) - 1;
                if (removed > 0 && removed < kWindows) ++halfWay;
                if (removed >= kWindows) break;
            }
            Sleep(1);
        }
        PostThreadMessageA(loopThread, WM_QUIT, 0, 0);
    });
    EXPECT_EQ(0, RunMessageLoop());
    asking.join();
    DestroyWindow(slow);
    EXPECT_EQ(kWindows, Removals());
    EXPECT_TRUE(Listed().empty());
    EXPECT_GT(halfWay.load(), 0) << "answered only before the removals and after them";
}

bool Counted(void* context) {
    ++*static_cast<int*>(context);
    PostQuitMessage(4);
    return false;
}

TEST_F(TaskSlices, AStopHalfWayThroughAPassLeavesNothingInTheLoop) {
    OpenAndStart();
    PutTasksInSlot();
    const DWORD start = GetTickCount();
    g_on = [&](UINT, WPARAM) -> LRESULT {
        if (g_tasks->PassRunning()) PostQuitMessage(2);
        else if (GetTickCount() - start > kGiveUpAfter) PostQuitMessage(kGaveUp);
        return 0;
    };
    ASSERT_NE(0u, SetTimer(probe_, kLookTimer, 5, nullptr));
    EXPECT_EQ(2, RunMessageLoop());
    KillTimer(probe_, kLookTimer);
    ASSERT_TRUE(tasks->PassRunning());
    SetServiceSlot(SLOT_TASKS, nullptr);
    tasks->Stop();
    tasks = nullptr;
    g_tasks = nullptr;
    // The loop holds no step of the stopped manager: there is room for
    // every worker, and the loop runs only theirs.
    int steps[kIdleWorkers] = {};
    for (int& counted : steps) ASSERT_TRUE(SetIdleWork(Counted, &counted));
    EXPECT_EQ(4, RunMessageLoop());
    SetIdleWork(nullptr, nullptr);
    EXPECT_EQ(1, steps[0]);
}

TEST_F(TaskTest, AMessageOnlyWindowIsNeverATask) {
    auto messageOnly = [&](const char* title) {
        std::vector<HWND> made = Handles(helper.Ask(std::string("messageonly ") + title));
        EXPECT_EQ(1u, made.size());
        return made.empty() ? nullptr : made[0];
    };
    HWND before = helper.Open("Before");
    ASSERT_NE(nullptr, messageOnly("Early"));
    PutTasksInSlot();
    ASSERT_EQ(S_OK, StartTasks());
    // The start's enumeration.
    EXPECT_EQ(std::vector<HWND>{before}, Listed());
    // The hooks tell of both new windows; the task is appended.
    ASSERT_NE(nullptr, messageOnly("Late"));
    HWND after = helper.Open("After");
    ASSERT_TRUE(WaitUntil([&] { return ItemOf(after) != nullptr; }));
    // And a tick's.
    tasks->Refresh();
    EXPECT_EQ((std::vector<HWND>{before, after}), Listed());
}

}  // namespace
