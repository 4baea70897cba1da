// bench_shell: the whole shell (corvane.exe -noauto, default bar) under load
// from other programs.
//  1. How long its bar takes to answer WM_NULL (p50 and longest, sampled
//     every 10 ms over 5 s) with 200, 1,000 and 2,000 task windows of
//     another program, against the same with none.
//  2. The bar's longest answer while another program's windows go: the
//     program ends with 200, 1,000 and 2,000 windows, or destroys 200 one
//     by one; with "wine", Wine's own taskbar in the same place (run in a
//     session whose desktop is named "shell").
//  3. The shell's end on a close of its desktop window sent right after a
//     program with 1,000 windows ended (at once, then twice a second later).
//  4. From starting the shell to its bar on the screen and answering at its
//     centre ("usable"), median of interleaved starts: with no other
//     program's windows, with 300 windows of a program that answers, with
//     300 of one that does not, with one window of a program that stops
//     answering 0.3 s after the shell starts; and from a crash of the shell
//     to the bar of the one its watcher starts again, with 300 windows of a
//     hung program; beside the time this program takes to list those
//     windows once.
//  5. NIM_MODIFY round trips from another program with new tips to the
//     shell's tray window (100 icons, shown by the bar's notification area),
//     against a copy-data round trip to a window that only answers 1.
// Prints its figures with their targets; asserts nothing.
//   bench_shell [bar|going|close|start|tray] [wine]    (all of the shell's without an argument)
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/ask.h"

namespace {

// The shell measured: this build's, or the corvane.exe CORVANE_BENCH_SHELL
// names (another build's, measured in the same run).
std::string ShellProgram() {
    char other[MAX_PATH] = "";
    const DWORD named = GetEnvironmentVariableA("CORVANE_BENCH_SHELL", other, sizeof(other));
    return named > 0 && named < sizeof(other) ? std::string(other) : ProgramPath("corvane.exe");
}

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
        if (!process.Start(ShellProgram(), "-noauto", false)) return false;
        return WaitUntil(
            [&] {
                bar = WindowOf(process.Id(), "VarnetBar");
                return bar != nullptr && IsWindowVisible(bar);
            },
            60000);
    }
    ~Shell() {
        if (process.Id() == 0) return;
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

// Asks a window WM_NULL every 10 ms from a thread of its own, keeping the
// longest wait and when answers last came and last came slowly.
class Prober {
public:
    explicit Prober(HWND target) : target_(target), thread_([this] { Run(); }) {}
    ~Prober() { Stop(); }
    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    double Longest() const { return longest_.load(); }
    // A send failed: the window went (its program ended) and asking stopped.
    bool Failed() const { return failed_.load(); }
    // Answering promptly, and nothing slower than 50 ms for seconds.
    bool Settled(double seconds) const {
        const double now = Now();
        return now - lastAnswer_.load() < 0.2 && now - lastSlow_.load() >= seconds;
    }
    void Reset() {
        longest_.store(0);
        lastSlow_.store(Now());
    }

private:
    void Run() {
        while (!stop_.load()) {
            const double sent = Now();
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutA(target_, WM_NULL, 0, 0, SMTO_NORMAL, 300000, &answer)) {
                failed_.store(true);
                return;
            }
            const double now = Now(), took = now - sent;
            if (took > longest_.load()) longest_.store(took);
            if (took > 0.050) lastSlow_.store(now);
            lastAnswer_.store(now);
            Sleep(10);
        }
    }
    HWND target_;
    std::atomic<bool> stop_{false}, failed_{false};
    std::atomic<double> longest_{0}, lastAnswer_{Now()}, lastSlow_{Now()};
    std::thread thread_;
};

// The task buttons of the shell's bar, or of Wine's taskbar.
int TaskButtonCount(bool wine) {
    HWND band = nullptr;
    const char* buttonClass = wine ? "Button" : "MoskinTaskButton";
    if (wine) {
        band = FindWindowA("Shell_TrayWnd", nullptr);
    } else if (HWND bar = FindWindowA("VarnetBar", nullptr)) {
        band = FindWindowExA(bar, nullptr, "MoskinTaskBand", nullptr);
    }
    int count = 0;
    for (HWND b = FindWindowExA(band, nullptr, buttonClass, nullptr); b != nullptr;
         b = FindWindowExA(band, b, buttonClass, nullptr)) {
        char text[32] = "";
        GetWindowTextA(b, text, sizeof(text));
        if (strcmp(text, "More windows") != 0) ++count;
    }
    return count;
}

// The bar's (or Wine's taskbar's) longest answer while count windows of
// another program go: all at once as the program ends, or one by one.
void CloseEveryShell();

void BenchGoingOnce(bool wine, int count, bool oneByOne) {
    // No shell left over from a case before.
    if (!wine) CloseEveryShell();
    ChildProcess windows;
    Shell shell;
    if (!windows.Start("task_windows.exe") || windows.Command("ping") != "pong" ||
        (!wine && !shell.Start())) {
        printf("  could not set up\n");
        return;
    }
    HWND target = wine ? FindWindowA("Shell_TrayWnd", nullptr) : shell.bar;
    if (target == nullptr) {
        printf("  no taskbar to ask\n");
        return;
    }
    // The floor: a window of a third program that does nothing but answer.
    ChildProcess idle;
    HWND plain = nullptr;
    if (idle.Start("task_windows.exe"))
        plain = reinterpret_cast<HWND>(
            static_cast<UINT_PTR>(strtoul(idle.Command("plain").c_str(), nullptr, 10)));
    if (plain == nullptr || !IsWindow(plain)) {
        printf("  no floor window\n");
        return;
    }
    const int before = TaskButtonCount(wine);
    windows.Command("many " + std::to_string(count), 600000);
    Prober prober(target), floor(plain);
    // In: a button for each window, or as many as the taskbar keeps (none
    // more for 5 s), then quiet.
    double until = Now() + 300, changed = Now();
    for (int last = -1; Now() < until && Now() - changed < 5;) {
        const int now = TaskButtonCount(wine);
        if (now >= before + count) break;
        if (now != last) changed = Now();
        last = now;
        Sleep(100);
    }
    const int in = TaskButtonCount(wine) - before;
    until = Now() + 120;
    while (Now() < until && !prober.Settled(2)) Sleep(50);
    prober.Reset();
    floor.Reset();
    const double start = Now();
    if (oneByOne) {
        windows.Command("closemany", 600000);
    } else {
        windows.Command("exit", 60000);
        windows.Wait(60000);
    }
    // Out: the buttons gone, then quiet again.
    until = Now() + 300;
    double gone = -1;
    while (Now() < until) {
        if (gone < 0 && TaskButtonCount(wine) <= before) gone = Now() - start;
        if (gone >= 0 && prober.Settled(2)) break;
        Sleep(20);
    }
    prober.Stop();
    floor.Stop();
    printf("  %4d windows %-9s longest wait %8.1f ms (floor: a plain window of another program "
           "%7.1f ms); buttons gone after %6.2f s (%d of %d buttons were in)\n",
           count, oneByOne ? "destroyed" : "exit", prober.Longest() * 1000, floor.Longest() * 1000,
           gone, in, count);
    DWORD exitCode = 0;
    if (!wine && shell.process.Wait(0, &exitCode))
        printf("    the shell ended meanwhile, exit code 0x%08lX: the longest wait is only until then\n",
               static_cast<unsigned long>(exitCode));
    else if (prober.Failed())
        printf("    the bar stopped answering a send (gone): the longest wait is only until then\n");
    idle.Command("exit");
    if (oneByOne) windows.Command("exit", 60000);
}

void BenchGoing(bool wine) {
    printf("%s longest answer to WM_NULL (asked every 10 ms) while another program's windows "
           "go (target: within 2x of Wine's taskbar's, never over 250 ms):\n",
           wine ? "Wine's taskbar's" : "the shell's bar's");
    for (int count : {200, 1000, 2000}) BenchGoingOnce(wine, count, false);
    BenchGoingOnce(wine, 200, true);
}

// The shell's end on a close of its desktop window sent as a close tool
// sends it (waiting up to 10 s, giving up at once on a program the platform
// counts hung), right after a program with 1,000 windows ended (at once,
// and a second later): from the close to the shell's end, 90 s at most.
void BenchCloseAfterGoing(int rounds) {
    printf("the shell's end on a close of its desktop window right after a program with 1,000 "
           "windows ended (target: it ends):\n");
    for (int round = 0; round < rounds; ++round) {
        CloseEveryShell();
        ChildProcess windows;
        Shell shell;
        if (!windows.Start("task_windows.exe") || windows.Command("ping") != "pong" || !shell.Start()) {
            printf("  could not set up\n");
            return;
        }
        HWND desktop = WindowOf(shell.process.Id(), "DesktopBackgroundClass");
        windows.Command("many 1000", 600000);
        const double until = Now() + 120;
        while (Now() < until && TaskButtonCount(false) < 1000) Sleep(100);
        const int in = TaskButtonCount(false);
        Sleep(2000);
        windows.Command("exit", 60000);
        windows.Wait(60000);
        // The first round's close comes at once, the others a second later,
        // while the shell takes the windows' going in.
        if (round > 0) Sleep(1000);
        const double start = Now();
        DWORD_PTR answer = 0;
        const bool answered =
            SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) != 0;
        const double sent = Now() - start;
        DWORD exitCode = 1;
        const bool ended = shell.process.Wait(static_cast<DWORD>(90000 - sent * 1000), &exitCode);
        if (ended) {
            printf("  round %d (close %s): the close %s after %.2f s; the shell ended after %.2f s with %lu (%d of "
                   "1000 buttons were in)\n",
                   round + 1, round > 0 ? "1 s after the end" : "at once", answered ? "answered" : "given up on", sent, Now() - start,
                   static_cast<unsigned long>(exitCode), in);
        } else {
            printf("  round %d (close %s): the close %s after %.2f s; the shell had not ended after 90 s (%d of "
                   "1000 buttons were in)\n",
                   round + 1, round > 0 ? "1 s after the end" : "at once", answered ? "answered" : "given up on", sent, in);
        }
    }
    CloseEveryShell();
}

// window is visible, it is what the screen shows at its centre, and it
// answers a message.
bool Usable(HWND window) {
    if (window == nullptr || !IsWindowVisible(window)) return false;
    RECT rect;
    if (!GetWindowRect(window, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) return false;
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    HWND there = WindowFromPoint(centre);
    if (there == nullptr || GetAncestor(there, GA_ROOT) != window) return false;
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;
}

// The processes of corvane.exe in the session, but for one.
std::vector<DWORD> ShellProcesses(DWORD except = 0) {
    std::vector<DWORD> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, "corvane.exe") == 0 && entry.th32ProcessID != except)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// A bar of a shell process other than except, usable; seconds from start,
// or -1 after a minute.
double UntilAnyBarUsable(double start, DWORD except) {
    while (Now() - start < 60) {
        HWND bar = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner != except && className == "VarnetBar";
        });
        if (Usable(bar)) return Now() - start;
        Sleep(2);
    }
    return -1;
}

void CloseEveryShell() {
    for (int round = 0; round < 3 && !ShellProcesses().empty(); ++round) {
        HWND desktop = FindWindowA("DesktopBackgroundClass", nullptr);
        DWORD_PTR answer = 0;
        if (desktop != nullptr)
            SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
        const double until = Now() + 30;
        while (Now() < until && !ShellProcesses().empty()) Sleep(50);
    }
}

BOOL CALLBACK ListOnce(HWND window, LPARAM context) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if ((style & WS_VISIBLE) != 0 && GetWindow(window, GW_OWNER) == nullptr) {
        char title[127];
        GetWindowTextA(window, title, sizeof(title));
        RECT rect;
        GetWindowRect(window, &rect);
        ++*reinterpret_cast<int*>(context);
    }
    return TRUE;
}

// What listing the windows of the moment once costs this program: the
// list, and of each shown window its owner, title and place.
double ListWindowsOnce() {
    int shown = 0;
    const double start = Now();
    EnumDesktopWindows(nullptr, ListOnce, reinterpret_cast<LPARAM>(&shown));
    return Now() - start;
}

enum StartCase { kNone, kLive, kHung, kStopsLater, kRestartHung };

// One start of the shell (or, for kRestartHung, one crash and restart) to a
// usable bar with the case's other program on the screen; *listing gets
// what listing the windows once took here.
double TimeStart(StartCase which, double* listing) {
    ChildProcess program;
    HWND first = nullptr;
    if (which == kStopsLater) {
        // The program starts with the shell, opens its window, and stops
        // answering 0.3 s after its start.
        ChildProcess shell;
        const double start = Now();
        if (!program.Start("task_windows.exe") || !shell.Start(ShellProgram(), "-noauto", false))
            return -1;
        const std::string reply = program.Command("open Late 300 300 200 120");
        const int left = 300 - static_cast<int>((Now() - start) * 1000);
        program.Command("hangafter " + reply + " " + std::to_string(left > 0 ? left : 0) + " 30000");
        *listing = 0;
        const double seconds = UntilAnyBarUsable(start, 0);
        program.Kill();
        program.Wait(10000);
        CloseEveryShell();
        return seconds;
    }
    if (which != kNone) {
        if (!program.Start("task_windows.exe") || program.Command("ping") != "pong") return -1;
        const std::string reply = program.Command("many 300", 600000);
        first = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(reply.c_str(), nullptr, 10)));
        if (!IsWindow(first)) return -1;
    }
    *listing = ListWindowsOnce();
    const std::string handle = std::to_string(reinterpret_cast<UINT_PTR>(first));
    ChildProcess shell;
    double seconds = -1;
    if (which == kRestartHung) {
        // The first shell is up before the program stops answering; then it
        // faults, and the watcher starts it again.
        if (!shell.Start(ShellProgram(), "-noauto", false)) return -1;
        if (UntilAnyBarUsable(Now(), 0) < 0) return -1;
        program.Command("hang " + handle + " 600000");
        Sleep(300);
        const double start = Now();
        TerminateProcess(shell.Handle(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
        seconds = UntilAnyBarUsable(start, shell.Id());
    } else {
        if (which == kHung) program.Command("hang " + handle + " 600000");
        const double start = Now();
        if (!shell.Start(ShellProgram(), "-noauto", false)) return -1;
        seconds = UntilAnyBarUsable(start, 0);
    }
    program.Kill();
    program.Wait(10000);
    CloseEveryShell();
    return seconds;
}

void BenchStart(int rounds) {
    const StartCase cases[] = {kNone, kLive, kHung, kStopsLater, kRestartHung};
    const char* names[] = {"no other windows", "300 windows of a live program",
                           "300 windows of a hung program",
                           "a program started with it, hung at 0.3 s",
                           "restart after a crash, 300 hung windows"};
    std::vector<double> times[5], listings[5];
    double listing = 0;
    TimeStart(kNone, &listing);  // the files and the platform's caches in
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 5; ++i) {
            const double seconds = TimeStart(cases[i], &listing);
            if (seconds >= 0) times[i].push_back(seconds);
            listings[i].push_back(listing);
        }
    }
    printf("start to a usable bar (on the screen, answering at its centre), median of %d:\n", rounds);
    const double none = times[0].empty() ? -1 : Median(times[0]);
    for (int i = 0; i < 5; ++i) {
        const double at = times[i].empty() ? -1 : Median(times[i]);
        const double list = Median(listings[i]);
        printf("  %-42s %7.3f s; listing its windows once here %6.1f ms", names[i], at, list * 1000);
        if (i > 0 && none > 0)
            printf(" (target: at most %.3f s, 1.2x the start with none plus the listing)",
                   1.2 * none + list);
        printf("\n");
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
    const bool wine = argc > 2 && strcmp(argv[2], "wine") == 0;
    if (wine) {
        // Only what Wine's shell can be measured against.
        if (!*only || strcmp(only, "going") == 0) BenchGoing(true);
        return 0;
    }
    if (!*only || strcmp(only, "bar") == 0) BenchBar();
    if (!*only || strcmp(only, "going") == 0) BenchGoing(false);
    if (!*only || strcmp(only, "close") == 0) BenchCloseAfterGoing(3);
    if (!*only || strcmp(only, "start") == 0) BenchStart(3);
    if (!*only || strcmp(only, "tray") == 0) BenchTray(20000);
    return 0;
}
