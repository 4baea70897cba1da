// bench_moskin: what the standard plugins cost.
//  1. One reading of the task list by the task buttons with 200 task windows
//     of another program, against the floor of reading the list through
//     GetCount and GetItem alone.
//  2. NIM_MODIFY round trips from another program with the tray area
//     showing, against a copy-data round trip to a window that only answers.
//  3. The whole shell idle with its default bar and 20 task windows of
//     another program: its CPU time over 30 seconds.
// Prints its figures; asserts nothing.
//   bench_moskin [refreshes] [round trips] [idle seconds]
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "moskin/tests/stage.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tray/tests/support/ask.h"

namespace {

const UINT_PTR kRefreshTimer = 1;  // the task buttons' reading of the list
const UINT kReplyArrived = WM_APP + 9;

double Now() {
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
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

// Sends a command to a helper and serves this thread's windows with a plain
// message loop until the reply is in, as the shell's loop would.
std::string AskServing(ChildProcess& helper, const std::string& line) {
    std::string reply;
    DWORD self = GetCurrentThreadId();
    std::thread waiter([&] {
        reply = helper.Command(line, 3600000);
        PostThreadMessageA(self, kReplyArrived, 0, 0);
    });
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == kReplyArrived) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    waiter.join();
    return reply;
}

// The floor: every entry read once through the list's own operations.
volatile char g_sink;
void ReadList(ShellList* list) {
    LONG count = 0;
    list->GetCount(&count);
    for (LONG i = 0; i < count; ++i) {
        void* item = nullptr;
        if (list->GetItem(i, &item) == S_OK) g_sink = static_cast<TaskItem*>(item)->title[0];
    }
}

void BenchRefresh(int refreshes) {
    ChildProcess windows;
    Stage stage;
    if (!windows.Start("task_windows.exe") || !stage.StartServices(0) || !stage.OpenBar()) {
        printf("task buttons: could not set up\n");
        return;
    }
    ShellPlugin* buttons = stage.AddPlugin(2);
    stage.Layout();
    AskServing(windows, "many 200");
    ShellList* list = stage.Tasks();
    HWND band = buttons != nullptr ? buttons->GetWindow() : nullptr;
    WaitUntil(
        [&] {
            LONG count = 0;
            list->GetCount(&count);
            return count >= 200 && ChildrenOf(band, "MoskinTaskButton").size() > 200;
        },
        30000);
    PumpMessagesFor(500);
    LONG count = 0;
    list->GetCount(&count);
    // Alternate runs; the best of each side counts. Nothing else runs in
    // between: the list holds still.
    double bestFloor = 1e9, bestPlugin = 1e9;
    for (int run = 0; run < 5; ++run) {
        double start = Now();
        for (int i = 0; i < refreshes; ++i) ReadList(list);
        bestFloor = std::min(bestFloor, (Now() - start) / refreshes);
        start = Now();
        for (int i = 0; i < refreshes; ++i) SendMessageA(band, WM_TIMER, kRefreshTimer, 0);
        bestPlugin = std::min(bestPlugin, (Now() - start) / refreshes);
    }
    printf("task buttons with %ld tasks, %d readings a run:\n", static_cast<long>(count), refreshes);
    printf("  floor (GetCount and GetItem of every entry): %8.1f us\n", bestFloor * 1e6);
    printf("  one reading by the task buttons:             %8.1f us\n", bestPlugin * 1e6);
    printf("  ratio: %.2fx (target: within 1.2x)\n", bestFloor > 0 ? bestPlugin / bestFloor : 0.0);
    stage.Close();
    AskServing(windows, "exit");
    windows.Wait(10000);
}

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

double Rate(ChildProcess& client, HWND target, int trips) {
    AskServing(client, "target " + Hex(target));
    std::string reply = AskServing(client, "rate " + std::to_string(trips) + " 10");
    std::istringstream words(reply);
    std::string word, failures;
    double rate = 0;
    words >> word >> rate >> word >> failures;
    if (failures != "0") printf("  (%s)\n", reply.c_str());
    return rate;
}

void BenchTray(int trips) {
    ChildProcess client;
    Stage stage;
    if (!client.Start("tray_client.exe") || !stage.StartServices(Stage::STAGE_TRAY) || !stage.OpenBar()) {
        printf("tray area: could not set up\n");
        return;
    }
    stage.AddPlugin(3);
    stage.Layout();
    HWND floor = MakeTestWindow("MoskinBenchFloor", FloorProc);
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    AskServing(client, "windows");
    AskServing(client, "target " + Hex(tray));
    AskServing(client, "populate 10");
    PumpMessagesFor(300);
    double bestFloor = 0, bestTray = 0;
    for (int run = 0; run < 3; ++run) {
        bestFloor = std::max(bestFloor, Rate(client, floor, trips));
        bestTray = std::max(bestTray, Rate(client, tray, trips));
    }
    printf("NIM_MODIFY (a new tip) of 10 icons in turn, %d round trips a run:\n", trips);
    printf("  floor (a window that only answers 1): %8.0f round trips/s\n", bestFloor);
    printf("  tray with the tray area showing:      %8.0f round trips/s\n", bestTray);
    printf("  ratio: %.2fx (target: within 1.2x)\n", bestTray > 0 ? bestFloor / bestTray : 0.0);
    stage.Close();
    AskServing(client, "exit");
    client.Wait(10000);
    DestroyWindow(floor);
}

// The shell's CPU share over seconds, once its bar shows wantButtons task
// buttons (0: a bar without plugins).
double IdleShare(int seconds, size_t wantButtons) {
    ChildProcess shell;
    if (!shell.Start(ProgramPath("corvane.exe"), "-noauto", false)) return -1;
    WaitUntil(
        [&] {
            HWND bar = FindWindowA("VarnetBar", nullptr);
            HWND band = bar != nullptr ? FindWindowExA(bar, nullptr, "MoskinTaskBand", nullptr)
                                       : nullptr;
            return bar != nullptr &&
                   (wantButtons == 0 || ChildrenOf(band, "MoskinTaskButton").size() >= wantButtons);
        },
        30000);
    PumpMessagesFor(3000);
    double cpuStart = CpuSeconds(shell.Handle()), wallStart = Now();
    PumpMessagesFor(static_cast<DWORD>(seconds) * 1000);
    double cpu = CpuSeconds(shell.Handle()) - cpuStart, wall = Now() - wallStart;
    HWND desktop = FindWindowA("DesktopBackgroundClass", nullptr);
    if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
    if (!shell.Wait(20000)) shell.Kill();
    return wall > 0 ? 100.0 * cpu / wall : -1;
}

void BenchIdle(int seconds) {
    ChildProcess windows;
    if (!windows.Start("task_windows.exe")) {
        printf("idle shell: could not set up\n");
        return;
    }
    AskServing(windows, "many 20");
    // A first run writes the default configuration; the second has the same
    // bar without its plugins, for comparison.
    RegistrySnapshot saved(HKEY_CURRENT_USER, "Software\\Tesk\\Corvane");
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Tesk\\Corvane");
    double whole = IdleShare(seconds, 20);
    const char bar[] = "Software\\Tesk\\Corvane\\Services\\Plugins\\TeskBar (0)";
    for (const char* value : {"0", "1", "2", "3"}) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, bar, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, value);
            RegCloseKey(key);
        }
    }
    double empty = IdleShare(seconds, 0);
    printf("the whole shell idle with 20 task windows of another program, %d s each:\n", seconds);
    printf("  default bar:              %.2f%% of one core (target: under 1%%)\n", whole);
    printf("  the same bar, no plugins: %.2f%% of one core\n", empty);
    AskServing(windows, "exit");
    windows.Wait(10000);
}

}  // namespace

int main(int argc, char** argv) {
    int refreshes = argc > 1 ? atoi(argv[1]) : 200;
    int trips = argc > 2 ? atoi(argv[2]) : 5000;
    int seconds = argc > 3 ? atoi(argv[3]) : 30;
    BenchRefresh(refreshes);
    BenchTray(trips);
    BenchIdle(seconds);
    return 0;
}
