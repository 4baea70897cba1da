// The loop's idle work: it runs only while no message waits, one step at a
// time, until it answers false; and its end, which holds even when a loop of
// a window procedure takes the quit message.
#include "core/message_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/windows.h"

namespace {

struct IdleRecord {
    HWND window = nullptr;
    int steps = 0;
    int stepsAtMessage = -1;  // steps run when the posted message came
    int messages = 0;
};
IdleRecord g_idle;

LRESULT CALLBACK RecordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++g_idle.messages;
        g_idle.stepsAtMessage = g_idle.steps;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Step(void*) {
    ++g_idle.steps;
    // A message posted by a step is dispatched before the next step.
    if (g_idle.steps == 1) PostMessageA(g_idle.window, WM_APP, 0, 0);
    if (g_idle.steps < 3) return true;
    // Done: the loop waits for messages again, and the quit ends it.
    PostQuitMessage(7);
    return false;
}

TEST(MessageLoopIdle, StepsRunBetweenMessagesUntilTheWorkIsDone) {
    g_idle = IdleRecord();
    g_idle.window = MakeTestWindow("IdleRecordWindow", RecordProc);
    SetIdleWork(Step, nullptr);
    EXPECT_EQ(7, RunMessageLoop());
    EXPECT_EQ(3, g_idle.steps);
    EXPECT_EQ(1, g_idle.messages);
    EXPECT_EQ(1, g_idle.stepsAtMessage);
    // The work is gone once it answered false: a second loop runs no step.
    PostQuitMessage(8);
    EXPECT_EQ(8, RunMessageLoop());
    EXPECT_EQ(3, g_idle.steps);
    DestroyWindow(g_idle.window);
}

// Several workers at once: each runs in turn until it answers false, alone
// of the others; a pair added twice runs once a turn, a removed one not at
// all, and one that answers false is gone while the others go on.
struct Turns {
    std::string order;
    HWND window = nullptr;
    int messages = 0;
    size_t orderAtMessage = 0;
};
Turns g_turns;

struct Worker {
    char name;
    int steps;  // the steps it takes before it answers false
};

LRESULT CALLBACK TurnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++g_turns.messages;
        g_turns.orderAtMessage = g_turns.order.size();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool TurnStep(void* context) {
    Worker* worker = static_cast<Worker*>(context);
    g_turns.order += worker->name;
    if (g_turns.order.size() == 1) PostMessageA(g_turns.window, WM_APP, 0, 0);
    if (--worker->steps > 0) return true;
    if (worker->name == 'b') PostQuitMessage(9);
    return false;
}

bool NeverStep(void*) {
    g_turns.order += 'x';
    return false;
}

TEST(MessageLoopIdle, SeveralWorkersTakeTurnsAndEachEndsAlone) {
    g_turns = Turns();
    g_turns.window = MakeTestWindow("IdleTurnsWindow", TurnProc);
    Worker a{'a', 2}, b{'b', 4};
    Worker spare[kIdleWorkers];
    ASSERT_TRUE(SetIdleWork(TurnStep, &a));
    ASSERT_TRUE(SetIdleWork(TurnStep, &a));
    ASSERT_TRUE(SetIdleWork(NeverStep, nullptr));
    ASSERT_TRUE(SetIdleWork(TurnStep, &b));
    RemoveIdleWork(NeverStep, nullptr);
    // Room for kIdleWorkers in all, and no more.
    unsigned added = 2;
    for (Worker& worker : spare) {
        worker = Worker{'s', 1};
        const bool room = SetIdleWork(TurnStep, &worker);
        EXPECT_EQ(added < kIdleWorkers, room);
        if (!room) break;
        ++added;
    }
    for (Worker& worker : spare) RemoveIdleWork(TurnStep, &worker);
    EXPECT_EQ(9, RunMessageLoop());
    EXPECT_EQ("ababbb", g_turns.order);
    // The message posted by the first step came before the second step.
    EXPECT_EQ(1, g_turns.messages);
    EXPECT_EQ(1u, g_turns.orderAtMessage);
    // Both are gone: a second loop runs no step.
    PostQuitMessage(10);
    EXPECT_EQ(10, RunMessageLoop());
    EXPECT_EQ("ababbb", g_turns.order);
    // A null work stops every worker.
    Worker c{'c', 5};
    ASSERT_TRUE(SetIdleWork(TurnStep, &c));
    ASSERT_TRUE(SetIdleWork(NeverStep, nullptr));
    SetIdleWork(nullptr, nullptr);
    PostQuitMessage(11);
    EXPECT_EQ(11, RunMessageLoop());
    EXPECT_EQ("ababbb", g_turns.order);
    DestroyWindow(g_turns.window);
}

// A window procedure that asks for the quit and then, as a loop of its own
// would (a menu's), takes the quit message off the queue.
LRESULT CALLBACK QuitTakerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        QuitMessageLoop(7);
        MSG taken;
        EXPECT_TRUE(PeekMessageA(&taken, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        return 0;
    }
    if (message == WM_TIMER) {
        KillTimer(window, wParam);
        PostQuitMessage(8);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Watchdog {
    DWORD thread;
    HANDLE done;
};

// Ends a loop that went on waiting, with a code of its own, after 10 s.
DWORD WINAPI WatchLoop(void* context) {
    Watchdog* watchdog = static_cast<Watchdog*>(context);
    if (WaitForSingleObject(watchdog->done, 10000) == WAIT_TIMEOUT)
        PostThreadMessageA(watchdog->thread, WM_QUIT, 99, 0);
    return 0;
}

struct Sender {
    HWND window;
};

DWORD WINAPI SendFromAnotherThread(void* context) {
    Sleep(100);  // the loop waits by then
    // Bounded, so that a loop that ended before it cannot hold the test.
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(static_cast<Sender*>(context)->window, WM_APP, 0, 0, SMTO_NORMAL, 5000,
                        &answer);
    return 0;
}

// The quit asked in a posted message's procedure (a menu opened on a click)
// and in a sent one's, which comes while the loop waits.
TEST(MessageLoopQuit, EndsTheLoopWhenAnotherLoopTookTheQuitMessage) {
    HWND window = MakeTestWindow("QuitTakerWindow", QuitTakerProc);
    for (bool sent : {false, true}) {
        SCOPED_TRACE(sent ? "sent" : "posted");
        Watchdog watchdog = {GetCurrentThreadId(), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
        HANDLE watcher = CreateThread(nullptr, 0, WatchLoop, &watchdog, 0, nullptr);
        Sender sender = {window};
        HANDLE sending = nullptr;
        if (sent)
            sending = CreateThread(nullptr, 0, SendFromAnotherThread, &sender, 0, nullptr);
        else
            PostMessageA(window, WM_APP, 0, 0);
        EXPECT_EQ(7, RunMessageLoop());
        SetEvent(watchdog.done);
        for (HANDLE thread : {watcher, sending}) {
            if (thread == nullptr) continue;
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        CloseHandle(watchdog.done);
        // Asked once, it ends that loop alone: the next one waits for its
        // own quit, which a timer posts.
        SetTimer(window, 1, 50, nullptr);
        EXPECT_EQ(8, RunMessageLoop());
    }
    DestroyWindow(window);
}

}  // namespace
