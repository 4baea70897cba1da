// How long one polling tick takes with 200 and 1,000 task windows of
// another program, against the floor of the platform queries the tick
// cannot avoid, and what idle polling costs the shell in CPU time.
#include "platform/brisel.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/service_slots.h"
#include "tasks/task_manager.h"
#include "tests/support/child_process.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

double TickOnce(TaskManager* tasks) {
    double start = Now();
    tasks->Refresh();
    return Now() - start;
}

double CpuSeconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    auto seconds = [](const FILETIME& time) {
        ULARGE_INTEGER value;
        value.LowPart = time.dwLowDateTime;
        value.HighPart = time.dwHighDateTime;
        return static_cast<double>(value.QuadPart) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

bool OpenWindows(ChildProcess& helper, int count) {
    std::string reply = helper.Command("many " + std::to_string(count), 600000);
    if (reply.empty() || reply.compare(0, 5, "error") == 0) {
        fprintf(stderr, "could not open %d windows: %s\n", count, reply.c_str());
        return false;
    }
    return true;
}

void Measure(TaskManager* tasks, int windows, int rounds) {
    // One tick first: entries are then as later ticks find them.
    tasks->Refresh();
    LONG listed = 0;
    tasks->GetCount(&listed);
    std::vector<double> ticks, floors, withIcons;
    int seen = 0;
    for (int round = 0; round < rounds; ++round) {
        floors.push_back(FloorOnce(false, &seen));
        ticks.push_back(TickOnce(tasks));
        withIcons.push_back(FloorOnce(true, nullptr));
    }
    double tick = Median(ticks) * 1000, floor = Median(floors) * 1000;
    double iconFloor = Median(withIcons) * 1000;
    printf("%d windows (%ld listed, %d tasks seen by the floor), median of %d rounds:\n", windows,
           static_cast<long>(listed), seen, rounds);
    printf("  tick                          %8.2f ms\n", tick);
    printf("  floor                         %8.2f ms\n", floor);
    printf("  ratio tick / floor            %8.2f  (target 1.50 or less)\n", tick / floor);
    printf("  floor with the icon queries   %8.2f ms\n", iconFloor);
    printf("  ratio tick / that floor       %8.2f\n", tick / iconFloor);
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

}  // namespace

int main() {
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

    tasks->Stop();
    helper.Command("exit");
    helper.Wait(10000);
    DestroyWindow(parent);
    return 0;
}
