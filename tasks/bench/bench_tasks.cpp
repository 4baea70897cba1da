// How long one polling tick takes with 200, 1,000 and 2,000 task windows of
// another program, against the floor of the platform queries the tick
// cannot avoid, and what idle polling costs the shell in CPU time; how long
// the thread takes to answer another one while the timer's ticks run in
// slices inside the shell's loop; and the longest stall of the shell's
// thread over 30 s while one of 20 task programs is busy and the shell
// switches to it, asks for its window menu and moves its minimized window.
#include "platform/brisel.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/message_loop.h"
#include "core/service_slots.h"
#include "tasks/task_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"

namespace {

struct Floor {
    int tasks;
    bool icons;
};

// The queries a tick makes for every window: the filter, then for a task
// its title and whether it is minimized; with icons, also the two icon
// queries an entry without a large icon makes.
BOOL CALLBACK FloorProc(HWND window, LPARAM context) {
    Floor* floor = reinterpret_cast<Floor*>(context);
    if (!IsWindow(window) || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr ||
        (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0)
        return TRUE;
    char title[127];
    GetWindowTextA(window, title, sizeof(title));
    volatile BOOL iconic = IsIconic(window);
    (void)iconic;
    if (floor->icons) {
        volatile HICON small = GetWindowIcon(window, 16);
        volatile HICON large = GetWindowIcon(window, 32);
        (void)small;
        (void)large;
    }
    ++floor->tasks;
    return TRUE;
}

double FloorOnce(bool icons, int* tasks) {
    Floor floor = {0, icons};
    double start = Now();
    EnumWindows(FloorProc, reinterpret_cast<LPARAM>(&floor));
    double elapsed = Now() - start;
    if (tasks) *tasks = floor.tasks;
    return elapsed;
}

double Percentile(std::vector<double> values, double at) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(at * (values.size() - 1))];
}

BOOL CALLBACK CountProc(HWND, LPARAM context) {
    ++*reinterpret_cast<int*>(context);
    return TRUE;
}

// The floor a program that only enumerates the windows pays: EnumWindows
// (under Wine one more trip to the window server for each window), or the
// desktop's list in one trip.
double EnumerateOnce(bool oneTrip) {
    int count = 0;
    double start = Now();
    if (oneTrip) EnumDesktopWindows(nullptr, CountProc, reinterpret_cast<LPARAM>(&count));
    else EnumWindows(CountProc, reinterpret_cast<LPARAM>(&count));
    return Now() - start;
}

// The least the tick asks: the list in one trip, then the style of each
// window and, for a shown one, its owner, extended style and title.
BOOL CALLBACK LeastProc(HWND window, LPARAM context) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if ((style & WS_VISIBLE) == 0 || GetWindow(window, GW_OWNER) != nullptr ||
        (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0)
        return TRUE;
    char title[127];
    GetWindowTextA(window, title, sizeof(title));
    ++*reinterpret_cast<int*>(context);
    return TRUE;
}

double LeastOnce() {
    int tasks = 0;
    double start = Now();
    EnumDesktopWindows(nullptr, LeastProc, reinterpret_cast<LPARAM>(&tasks));
    return Now() - start;
}

double TickOnce(TaskManager* tasks) {
    double start = Now();
    tasks->Refresh();
    return Now() - start;
}

bool OpenWindows(ChildProcess& helper, int count) {
    std::string reply = helper.Command("many " + std::to_string(count), 600000);
    if (reply.empty() || reply.compare(0, 5, "error") == 0) {
        fprintf(stderr, "could not open %d windows: %s\n", count, reply.c_str());
        return false;
    }
    return true;
}

// Serves this thread's messages for about ms, as the shell's loop does
// between ticks: the icon answers come back here. The longest any one
// message took.
double ServeFor(double ms) {
    double end = Now() + ms / 1000, longest = 0;
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            double start = Now();
            TranslateMessage(&message);
            DispatchMessageA(&message);
            longest = std::max(longest, Now() - start);
        }
        double left = end - Now();
        if (left <= 0) return longest;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left * 1000) + 1,
                                  QS_ALLINPUT);
    }
}

void Measure(TaskManager* tasks, int windows, int rounds) {
    // One tick first: entries are then as later ticks find them.
    tasks->Refresh();
    LONG listed = 0;
    tasks->GetCount(&listed);
    std::vector<double> ticks, floors, withIcons, enumerations, oneTrips, leasts;
    int seen = 0;
    for (int round = 0; round < rounds; ++round) {
        // The ticks come 250 ms apart, with the shell's loop between them.
        ServeFor(250);
        enumerations.push_back(EnumerateOnce(false));
        oneTrips.push_back(EnumerateOnce(true));
        leasts.push_back(LeastOnce());
        floors.push_back(FloorOnce(false, &seen));
        ticks.push_back(TickOnce(tasks));
        if (round % 4 == 0) withIcons.push_back(FloorOnce(true, nullptr));
    }
    double tick = Median(ticks) * 1000, floor = Median(floors) * 1000;
    double iconFloor = Median(withIcons) * 1000;
    printf("%d windows without a usable icon (%ld listed, %d tasks seen by the floor), median of %d "
           "ticks 250 ms apart:\n",
           windows, static_cast<long>(listed), seen, rounds);
    double enumeration = Median(enumerations) * 1000;
    double oneTrip = Median(oneTrips) * 1000, least = Median(leasts) * 1000;
    printf("  tick                          %8.2f ms  (%.1f%% of its 250 ms period)\n", tick,
           tick / 2.5);
    printf("  floor: enumeration only, EnumWindows          %8.2f ms  (ratio tick / it %.2f)\n",
           enumeration, tick / enumeration);
    printf("  floor: enumeration only, EnumDesktopWindows   %8.2f ms  (one trip; ratio tick / it "
           "%.2f)\n",
           oneTrip, tick / oneTrip);
    printf("  floor: one-trip list, style, and owner, extended style, title of a shown window "
           "%8.2f ms  (ratio tick / it %.2f)\n",
           least, tick / least);
    printf("  floor: the questions Wine leaves the tick (filter, title, minimized) %8.2f ms\n",
           floor);
    printf("  ratio tick / that floor       %8.2f  (target 1.20 or less)\n", tick / floor);
    printf("  tick per window               %8.2f us\n", 1000 * tick / windows);
    printf("  floor asking every window     %8.2f ms  (what a tick cost when it asked each tick)\n",
           iconFloor);
    fflush(stdout);
}

// The timer's ticks inside the shell's own loop (RunMessageLoop) for
// seconds, the passes in slices from its idle work, while another thread
// asks a window of the loop's thread every 10 ms: how long the answers take,
// and how many passes ended.
struct LoopProbe {
    TaskManager* tasks;
};
LoopProbe g_probe = {};

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        return g_probe.tasks->PassRunning() ? 2 : 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void MeasureInLoop(TaskManager* tasks, int windows, double seconds) {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = ProbeProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "BenchTasksProbe";
    RegisterClassA(&cls);
    HWND probe = CreateWindowExA(0, cls.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 cls.hInstance, nullptr);
    g_probe = LoopProbe{tasks};
    const DWORD passesBefore = tasks->PassesEnded();
    SetServiceSlot(SLOT_TASKS, static_cast<DestroyableService*>(tasks));
    std::vector<double> answers;
    const DWORD loopThread = GetCurrentThreadId();
    std::thread asking([&] {
        const double until = Now() + seconds;
        while (Now() < until) {
            const double sent = Now();
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutA(probe, WM_APP, 0, 0, SMTO_NORMAL, 30000, &answer)) break;
            answers.push_back(Now() - sent);
            Sleep(10);
        }
        PostThreadMessageA(loopThread, WM_QUIT, 0, 0);
    });
    const double start = Now();
    RunMessageLoop();
    const double wall = Now() - start;
    const int passes = static_cast<int>(tasks->PassesEnded() - passesBefore);
    asking.join();
    SetServiceSlot(SLOT_TASKS, nullptr);
    // A pass left half done ends here, whole.
    tasks->Refresh();
    DestroyWindow(probe);
    printf("  inside the shell's loop, %d windows, %.1f s: another thread answered p50 %.2f ms, "
           "longest %.1f ms (%zu answers); %d passes ended, one every %.0f ms\n",
           windows, wall, Percentile(answers, 0.5) * 1000, Percentile(answers, 1.0) * 1000,
           answers.size(), passes, passes > 0 ? wall * 1000 / passes : 0.0);
    fflush(stdout);
}

// Runs the shell's kind of message loop for ms milliseconds.
void RunLoopFor(UINT ms) {
    UINT_PTR end = SetTimer(nullptr, 0, ms, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == end) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    KillTimer(nullptr, end);
}


// One busy program among 20 task windows, for seconds: the shell's thread
// runs the task list's ticks and, every second, switches to the busy task,
// asks for its window menu, and has it minimized and restored. The longest
// time the thread was held by any one message or call.
void MeasureStalls(int seconds) {
    ChildProcess others, busy;
    if (!others.Start("task_windows.exe") || !busy.Start("task_windows.exe") ||
        others.Command("ping") != "pong" || busy.Command("ping") != "pong") {
        fprintf(stderr, "task_windows.exe did not start\n");
        return;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND parent =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    TaskManager* tasks = new TaskManager;
    if (tasks->Start(instance, parent) != S_OK) return;
    if (!OpenWindows(others, 19)) return;
    std::string reply = busy.Command("open Busy");
    HWND busyWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(reply.c_str(), nullptr, 10)));
    SetServiceSlot(SLOT_TASKS, static_cast<DestroyableService*>(tasks));
    ServeFor(500);
    const std::string handle = std::to_string(reinterpret_cast<UINT_PTR>(busyWindow));
    // Busy 1.5 s of every 2 s.
    busy.Command("busy " + handle + " 1500 500");

    double longest = 0, start = Now();
    int over50 = 0, calls = 0;
    auto held = [&](double took) {
        longest = std::max(longest, took);
        if (took > 0.050) ++over50;
    };
    for (int second = 0; Now() - start < seconds; ++second) {
        held(ServeFor(1000));
        LONG index = -1, count = 0;
        tasks->GetCount(&count);
        for (LONG i = 0; i < count; ++i) {
            void* item = nullptr;
            if (tasks->GetItem(i, &item) == S_OK && static_cast<TaskItem*>(item)->window == busyWindow)
                index = i;
        }
        if (index < 0) continue;
        const UINT message = second % 2 ? WM_RBUTTONUP : WM_LBUTTONUP;
        double before = Now();
        tasks->Command(index, message);
        held(Now() - before);
        ++calls;
        // The minimize is the program's own (it waits while the program is
        // busy, on the helper's side); the next tick moves the window.
        if (second % 3 == 0) PostMessageA(busyWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    SetServiceSlot(SLOT_TASKS, nullptr);
    printf("one busy program (busy 1.5 s of every 2 s) among 20 task windows, %d s, %d commands on it:\n",
           seconds, calls);
    printf("  longest stall of the shell's thread %8.1f ms\n", longest * 1000);
    printf("  stalls over 50 ms                   %8d\n", over50);
    fflush(stdout);
    tasks->Stop();
    busy.Kill();
    others.Command("exit");
    others.Wait(10000);
    DestroyWindow(parent);
}

}  // namespace

int main(int argc, char** argv) {
    int stallSeconds = argc > 1 ? atoi(argv[1]) : 30;
    ChildProcess helper;
    if (!helper.Start("task_windows.exe") || helper.Command("ping") != "pong") {
        fprintf(stderr, "task_windows.exe did not start\n");
        return 1;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND parent =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
    TaskManager* tasks = new TaskManager;
    if (tasks->Start(instance, parent) != S_OK) {
        fprintf(stderr, "the task manager did not start\n");
        return 1;
    }

    if (!OpenWindows(helper, 200)) return 1;
    Measure(tasks, 200, 41);
    MeasureInLoop(tasks, 200, 5);

    // Idle polling: the timer drives the ticks, through the slot.
    SetServiceSlot(SLOT_TASKS, static_cast<DestroyableService*>(tasks));
    double shellBefore = CpuSeconds(GetCurrentProcess());
    double start = Now();
    RunLoopFor(10000);
    double wall = Now() - start;
    double shell = CpuSeconds(GetCurrentProcess()) - shellBefore;
    SetServiceSlot(SLOT_TASKS, nullptr);
    // Wine's server time for the shell's queries is not in this figure.
    printf("idle polling with 200 windows for %.1f s:\n", wall);
    printf("  shell CPU time                %8.3f s (%.1f%% of one core)\n", shell,
           100 * shell / wall);
    fflush(stdout);

    if (!OpenWindows(helper, 800)) return 1;
    Measure(tasks, 1000, 15);
    MeasureInLoop(tasks, 1000, 5);
    if (!OpenWindows(helper, 1000)) return 1;
    Measure(tasks, 2000, 15);
    MeasureInLoop(tasks, 2000, 5);

    tasks->Stop();
    helper.Command("exit");
    helper.Wait(10000);
    DestroyWindow(parent);

    if (stallSeconds > 0) MeasureStalls(stallSeconds);
    return 0;
}
