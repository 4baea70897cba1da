// The loop's idle work: it runs only while no message waits, one step at a
// time, until it answers false.
#include "core/message_loop.h"

#include <gtest/gtest.h>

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

}  // namespace
