// A program that stops answering, or answers slowly, must not hold the shell:
// the desktop, the task list and the tray run in this process on its one
// thread as in the shell, while a task program hangs and a tray client keeps
// asking the desktop and the tray windows from outside. A click on the hung
// program's task, its right-click, and the ticks that move its minimized
// window and ask it for icons all return at once; once it answers again, its
// window and its entry are as they should be.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <thread>

#include "core/config_map.h"
#include "core/service_slots.h"
#include "desktop/desktop_service.h"
#include "tasks/tests/task_fixture.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tray/system_tray.h"

namespace {

// Long against the bound: a call that waited for the program takes the hang.
const DWORD kHangMs = 2500;
// Generous for a call that waits for nothing; the benchmark measures.
const double kBoundMs = 1200;

double Milliseconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Call>
double Timed(Call call) {
    double start = Milliseconds();
    call();
    return Milliseconds() - start;
}

// Serves this thread's messages (the shell's loop) for ms; the longest any
// one message took.
double LongestDispatchFor(DWORD ms) {
    double end = Milliseconds() + ms, longest = 0;
    while (Milliseconds() < end) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            double start = Milliseconds();
            TranslateMessage(&message);
            DispatchMessageA(&message);
            double took = Milliseconds() - start;
            if (took > longest) longest = took;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return longest;
}

std::string MoveOf(const RECT& rect) {
    char text[64];
    snprintf(text, sizeof(text), "%ld %ld %ld %ld;", -1000 - rect.left, -1000 - rect.top,
             rect.right - rect.left, rect.bottom - rect.top);
    return text;
}

std::string Hex(const void* handle) {
    char text[32];
    snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

// How the program fails to answer.
struct HangRow {
    const char* name;
    bool slow;       // for a while answers every sent message 400 ms late; else its thread sleeps
    bool tickFirst;  // a tick sees the window minimized before the click; else the click comes first
};

void PrintTo(const HangRow& row, std::ostream* os) {
    *os << row.name;
}

class HungProgram : public ::testing::TestWithParam<HangRow> {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDesktopPath));
        HINSTANCE instance = GetModuleHandleA(nullptr);
        desktop = new DesktopService;
        ASSERT_EQ(S_OK, desktop->Start(instance, GetDesktopWindow()));
        shell = desktop->GetWindow();
        ASSERT_NE(nullptr, shell);
        notifications = new NotificationManager;
        ASSERT_EQ(S_OK, notifications->Start(instance, shell));
        SetServiceSlot(SLOT_NOTIFICATIONS, notifications);
        tasks = new TaskManager;
        ASSERT_EQ(S_OK, tasks->Start(instance, shell));
        tray = new SystemTray;
        SetServiceSlot(SLOT_TRAY, tray);
        ASSERT_EQ(S_OK, tray->Start(instance, shell));
        ASSERT_TRUE(helper.Start());
        ASSERT_TRUE(prober.Start("tray_client.exe"));
        ASSERT_EQ(0u, prober.Command("windows").rfind("windows ", 0));
    }
    void TearDown() override {
        SetServiceSlot(SLOT_TASKS, nullptr);
        if (tasks) tasks->Stop();
        SetServiceSlot(SLOT_TRAY, nullptr);
        if (tray) tray->Stop();
        SetServiceSlot(SLOT_NOTIFICATIONS, nullptr);
        if (notifications) notifications->Stop();
        if (desktop) desktop->Stop();
        prober.Command("exit");
        helper.Exit();
    }
    // The position of window in the task list, or -1.
    LONG IndexOf(HWND window) {
        LONG count = 0;
        tasks->GetCount(&count);
        for (LONG index = 0; index < count; ++index) {
            void* item = nullptr;
            if (tasks->GetItem(index, &item) == S_OK && static_cast<TaskItem*>(item)->window == window)
                return index;
        }
        return -1;
    }
    TaskItem* EntryOf(HWND window) {
        void* item = nullptr;
        LONG index = IndexOf(window);
        return index >= 0 && tasks->GetItem(index, &item) == S_OK ? static_cast<TaskItem*>(item)
                                                                   : nullptr;
    }

    RegistrySnapshot saved{HKEY_CURRENT_USER, kDesktopPath};
    DesktopService* desktop = nullptr;
    HWND shell = nullptr;
    NotificationManager* notifications = nullptr;
    TaskManager* tasks = nullptr;
    SystemTray* tray = nullptr;
    TaskWindows helper;
    ChildProcess prober;
};

TEST_P(HungProgram, LeavesTheShellResponsiveAndIsTrackedWhenItAnswersAgain) {
    const HangRow& row = GetParam();
    HWND normal = helper.Open("Normal");
    HWND hung = helper.Open("Hung");
    tasks->Refresh();
    ASSERT_NE(-1, IndexOf(normal));
    ASSERT_NE(-1, IndexOf(hung));
    const RECT before = helper.Rect(hung);
    ASSERT_TRUE(helper.Do("minimize", hung));
    RECT iconic = helper.Rect(hung);
    ASSERT_TRUE(helper.Iconic(hung));

    // From here the program does not answer; the timer drives the ticks.
    if (row.slow) {
        ASSERT_EQ("ok", helper.Ask("slow 400 " + std::to_string(kHangMs)));
    } else {
        ASSERT_TRUE(helper.Do("hang", hung, std::to_string(kHangMs)));
    }
    SetServiceSlot(SLOT_TASKS, static_cast<DestroyableService*>(tasks));
    std::string probed;
    std::atomic<bool> probing(true);
    std::thread probe([&] {
        probed = prober.Command("probe " + Hex(shell) + " " + Hex(tray->Window()) + " " +
                                std::to_string(kHangMs - 500));
        probing = false;
    });

    // The first tick to see the window minimized queues its move out of sight.
    const double ticked = row.tickFirst ? LongestDispatchFor(600) : 0;
    const LONG index = IndexOf(hung);
    const double switched = Timed([&] { EXPECT_EQ(S_OK, tasks->Command(index, WM_LBUTTONUP)); });
    const double menu = Timed([&] { EXPECT_EQ(S_OK, tasks->Command(index, WM_RBUTTONUP)); });
    // Ticks meanwhile: the minimized window is moved out of sight, and the
    // entry without a large icon asks for one.
    const double longest = std::max(ticked, LongestDispatchFor(1000));
    WaitUntil([&] { return !probing.load(); }, 30000);
    probe.join();
    EXPECT_LT(switched, kBoundMs) << "the switch waited for the program";
    EXPECT_LT(menu, kBoundMs) << "the window-menu request waited for the program";
    EXPECT_LT(longest, kBoundMs) << "a tick waited for the program";
    EXPECT_NE(std::string::npos, probed.find("desktop fails 0 ")) << probed;
    EXPECT_NE(std::string::npos, probed.find("tray fails 0 ")) << probed;

    // Once it answers again: the window was moved out of sight only when a
    // tick saw it minimized before the click; either way the switch restores
    // it where it was. It had its menu request; the entry follows.
    EXPECT_TRUE(WaitUntil([&] { return !helper.Iconic(hung); }, 10000));
    const bool movedOutOfSight = helper.Moves(hung).find(MoveOf(iconic)) != std::string::npos;
    EXPECT_EQ(row.tickFirst, movedOutOfSight);
    EXPECT_TRUE(WaitUntil([&] {
        const RECT now = helper.Rect(hung);
        return EqualRect(&before, &now) != FALSE;
    })) << "the restored window is not where it was";
    EXPECT_EQ(0u, helper.Ask("menurequest " + HandleText(hung)).rfind("787 0 ", 0));
    EXPECT_TRUE(WaitUntil([&] {
        TaskItem* entry = EntryOf(hung);
        return entry != nullptr && entry->shown == 1;
    }));
    EXPECT_NE(-1, IndexOf(normal));
}

INSTANTIATE_TEST_SUITE_P(Ways, HungProgram,
                         ::testing::Values(HangRow{"Sleeps", false, false},
                                           HangRow{"AnswersSlowly", true, false},
                                           HangRow{"SleepsSeenMinimizedFirst", false, true}),
                         [](const ::testing::TestParamInfo<HangRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
