// bench_shell: the whole shell (corvane.exe -noauto, default bar) under load
// from other programs.
//  1. How long its bar takes to answer WM_NULL (p50 and longest, sampled
//     every 10 ms over 5 s) with 200, 1,000 and 2,000 task windows of
//     another program, against the same with none.
//  2. NIM_MODIFY round trips from another program with new tips to the
//     shell's tray window (100 icons, shown by the bar's notification area),
//     against a copy-data round trip to a window that only answers 1.
// Prints its figures with their targets; asserts nothing.
//   bench_shell [bar|tray]    (both without an argument)
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/ask.h"

namespace {

HWND WindowOf(DWORD process, const char* wanted) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner == process && className == wanted;
    });
}

// The shell with its default bar, started and on the screen.
struct Shell {
    ChildProcess process;
    HWND bar = nullptr;
    bool Start() {
        if (!process.Start("corvane.exe", "-noauto", false)) return false;
        return WaitUntil(
            [&] {
                bar = WindowOf(process.Id(), "VarnetBar");
                return bar != nullptr && IsWindowVisible(bar);
            },
            60000);
    }
    ~Shell() {
        HWND desktop = WindowOf(process.Id(), "DesktopBackgroundClass");
        DWORD_PTR answer = 0;
        if (desktop) SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
        if (!process.Wait(30000)) process.Kill();
    }
};

double Percentile(std::vector<double> values, double at) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(at * (values.size() - 1));
    return values[index];
}

// The bar's answers to WM_NULL over seconds, one every 10 ms.
std::vector<double> Answers(HWND bar, double seconds) {
    std::vector<double> answers;
    double until = Now() + seconds;
    while (Now() < until) {
        double sent = Now();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(bar, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer)) break;
        answers.push_back(Now() - sent);
        Sleep(10);
    }
    return answers;
}

void BenchBar() {
    printf("the bar's answer to WM_NULL with task windows of another program:\n");
    for (int count : {0, 200, 1000, 2000}) {
        ChildProcess windows;
        Shell shell;
        if (!windows.Start("task_windows.exe") || !shell.Start()) {
            printf("  %d windows: could not set up\n", count);
            return;
        }
        if (count > 0) windows.Command("many " + std::to_string(count), 600000);
        // The task buttons take the new windows in at the next ticks.
        PumpMessagesFor(3000);
        std::vector<double> answers = Answers(shell.bar, 5);
        printf("  %4d windows: p50 %7.2f ms, longest %7.1f ms over %zu answers\n", count,
               Percentile(answers, 0.5) * 1000, Percentile(answers, 1.0) * 1000, answers.size());
        windows.Command("exit", 60000);
        windows.Wait(30000);
    }
}

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

void BenchTray(UINT trips) {
    if (!VacateWineTray()) {
        printf("tray: another tray window is in the way\n");
        return;
    }
    HWND floor = MakeTestWindow("ShellBenchFloor", FloorProc);
    Shell shell;
    ChildProcess client;
    if (!shell.Start() || !client.Start("tray_client.exe")) {
        printf("tray: could not set up\n");
        return;
    }
    HWND tray = nullptr;
    WaitUntil([&] { return (tray = WindowOf(shell.process.Id(), "Shell_TrayWnd")) != nullptr; },
              30000);
    if (tray == nullptr) {
        printf("tray: the shell has no tray window\n");
        return;
    }
    auto ask = [&](const std::string& line) { return Ask(client, line, 3600000); };
    ask("windows");
    ask("target " + Hex(tray));
    printf("tray inside the whole shell: %s\n", ask("populate 100").c_str());
    PumpMessagesFor(1000);
    double bestFloor = 0, bestTray = 0;
    for (int run = 0; run < 3; ++run) {
        double floorRate = AskRate(ask, floor, trips, 100);
        double trayRate = AskRate(ask, tray, trips, 100);
        printf("  run %d: floor %.0f/s, shell's tray %.0f/s\n", run + 1, floorRate, trayRate);
        bestFloor = std::max(bestFloor, floorRate);
        bestTray = std::max(bestTray, trayRate);
    }
    printf("  floor (a window that only answers 1):   %.0f round trips/s\n", bestFloor);
    printf("  the shell's tray, 100 icons, new tips:   %.0f round trips/s\n", bestTray);
    printf("  ratio floor/tray: %.2fx (target: within 1.2x)\n",
           bestTray > 0 ? bestFloor / bestTray : 0.0);
    ask("exit");
    client.Wait(10000);
    DestroyWindow(floor);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const char* only = argc > 1 ? argv[1] : "";
    if (!*only || strcmp(only, "bar") == 0) BenchBar();
    if (!*only || strcmp(only, "tray") == 0) BenchTray(20000);
    return 0;
}
