// The whole shell, with its default bar, against the windows of another
// program:
//  1. reaction: from the other program's CreateWindow+ShowWindow,
//     SetWindowText, minimize, restore, activation and DestroyWindow to the
//     bar's task button changing, p50 and p90 over the tries; beside a floor
//     in the same run that enumerates the windows once every 250 ms and asks
//     each only what the change needs;
//  2. idle: the shell's processor time and the wineserver's (and Wine's
//     desktop process's and the other program's) over a while with 0, 30,
//     200 and 1,000 windows of the other program, beside a floor program
//     that only enumerates the windows every 250 ms;
//  3. the window notices' hooks: another program's 100,000 sent and posted
//     messages without them and with them, and whether any process holds
//     their library, or a program started afterwards gets it, after the
//     shell ends and after a crash and restart (not with another build's
//     shell, nor with CORVANE_NO_RESTART set).
// With "wine" the shell is Wine's own: the session's desktop process with its
// taskbar (a virtual desktop named "shell"), whose buttons are drawn, not
// named: a change is a change of the button's pixels on the screen.
// Processor times are Linux's account of each process (Wine answers none
// for another process).
// Prints its figures; asserts nothing.
//   bench_events [tries [idle seconds [wine]]]     (50 and 20 without arguments)
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/registry.h"

namespace {

bool g_wine = false;  // Wine's taskbar instead of the shell's bar

const char* ButtonClass() {
    return g_wine ? "Button" : "MoskinTaskButton";
}

HWND Band() {
    if (g_wine) return FindWindowA("Shell_TrayWnd", nullptr);
    HWND bar = FindWindowA("VarnetBar", nullptr);
    return bar != nullptr ? FindWindowExA(bar, nullptr, "MoskinTaskBand", nullptr) : nullptr;
}

std::vector<HWND> ShownButtons(HWND band) {
    std::vector<HWND> buttons;
    for (HWND b = FindWindowExA(band, nullptr, ButtonClass(), nullptr); b != nullptr;
         b = FindWindowExA(band, b, ButtonClass(), nullptr)) {
        RECT rect;
        if (IsWindowVisible(b) && GetWindowRect(b, &rect) && rect.right > rect.left) buttons.push_back(b);
    }
    return buttons;
}

int ButtonCount(HWND band) {
    return static_cast<int>(ShownButtons(band).size());
}

// A sum over the pixels of a window's place on the screen.
unsigned long long PixelSum(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect) || rect.right <= rect.left) return 0;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    unsigned long long sum = 0;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
        GdiFlush();
        const DWORD* pixel = static_cast<const DWORD*>(bits);
        for (int i = 0; i < w * h; ++i) sum = sum * 31 + (pixel[i] & 0xFFFFFF);
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return sum;
}

// What is known of the button of the window under test: for Wine's
// taskbar, which button it is and how it looked.
struct Watching {
    std::vector<HWND> before;  // the shown buttons before the window opened
    HWND button = nullptr;
    unsigned long long look = 0;
};
Watching g_watch;

HWND ButtonTitled(HWND band, const char* title) {
    if (g_wine) {
        if (g_watch.button != nullptr)
            return IsWindow(g_watch.button) && IsWindowVisible(g_watch.button) ? g_watch.button : nullptr;
        for (HWND b : ShownButtons(band)) {
            if (std::find(g_watch.before.begin(), g_watch.before.end(), b) == g_watch.before.end())
                return b;
        }
        return nullptr;
    }
    HWND button = FindWindowExA(band, nullptr, ButtonClass(), title);
    return button != nullptr && IsWindowVisible(button) ? button : nullptr;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(share * (values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// What the floor looks for, set by the main thread for each try.
enum Want { kNothing, kShownTitled, kTitled, kIconic, kGone, kRestored, kFront };
struct FloorState {
    std::atomic<int> want{kNothing};
    std::atomic<HWND> window{nullptr};
    char title[64] = {};
    std::atomic<double> seen{0};
    std::atomic<bool> stop{false};
};

struct FloorScan {
    FloorState* state;
    bool found;
};

BOOL CALLBACK FloorProc(HWND window, LPARAM context) {
    FloorScan* scan = reinterpret_cast<FloorScan*>(context);
    FloorState& s = *scan->state;
    const int want = s.want.load();
    if (want == kShownTitled || want == kTitled) {
        if (want == kTitled && window != s.window.load()) return TRUE;
        if (!IsWindowVisible(window)) return TRUE;
        char title[64];
        GetWindowTextA(window, title, sizeof(title));
        if (strcmp(title, s.title) == 0) scan->found = true;
    } else if (want == kIconic) {
        if (window == s.window.load() && IsIconic(window)) scan->found = true;
    } else if (want == kGone) {
        if (window == s.window.load() && IsWindowVisible(window)) scan->found = true;
    } else if (want == kRestored) {
        if (window == s.window.load() && IsWindowVisible(window) && !IsIconic(window)) scan->found = true;
    } else if (want == kFront) {
        if (window == s.window.load() && GetForegroundWindow() == window) scan->found = true;
    }
    return scan->found ? FALSE : TRUE;
}

// Enumerates once every 250 ms, as a poller does.
void RunFloor(FloorState* state) {
    double next = Now();
    while (!state->stop.load()) {
        next += 0.250;
        double wait = next - Now();
        if (wait > 0) Sleep(static_cast<DWORD>(wait * 1000));
        const int want = state->want.load();
        if (want == kNothing || state->seen.load() != 0) continue;
        FloorScan scan = {state, false};
        EnumWindows(FloorProc, reinterpret_cast<LPARAM>(&scan));
        const bool done = want == kGone ? !scan.found : scan.found;
        if (done) state->seen.store(Now());
    }
}

struct Reaction {
    std::vector<double> shell, floor;
    int missed = 0;
};

// Runs command on the helper from another thread (its reply carries the
// helper's clock before the change), and waits here for changed to hold.
bool Measure(ChildProcess& helper, const std::string& command, FloorState& floor, int want,
             bool (*changed)(HWND band, HWND window, const char* title), HWND window,
             const char* title, Reaction& into, std::string* reply = nullptr) {
    HWND band = Band();
    floor.seen.store(0);
    floor.window.store(window);
    lstrcpynA(floor.title, title, sizeof(floor.title));
    floor.want.store(want);
    std::string answer;
    std::thread asker([&] { answer = helper.Command("timed " + command, 60000); });
    double seen = 0;
    // Longer than any change the shell is told or asks about takes.
    const double limit = Now() + 3;
    while (Now() < limit) {
        HWND w = window;
        if (changed(band, w, title)) {
            seen = Now();
            break;
        }
        Sleep(1);
    }
    asker.join();
    const double deadline = Now() + 2;
    while (floor.seen.load() == 0 && Now() < deadline) Sleep(5);
    floor.want.store(kNothing);
    double at = strtod(answer.c_str(), nullptr);
    if (reply != nullptr) {
        size_t space = answer.find(' ');
        *reply = space == std::string::npos ? std::string() : answer.substr(space + 1);
    }
    if (seen == 0 || at == 0) {
        ++into.missed;
        return false;
    }
    into.shell.push_back((seen - at) * 1000);
    if (floor.seen.load() != 0) into.floor.push_back((floor.seen.load() - at) * 1000);
    return true;
}

void Print(const char* what, const Reaction& r, const char* target) {
    printf("  %-28s shell p50 %7.1f p90 %7.1f ms | floor p50 %7.1f p90 %7.1f ms | %zu tries, %d missed  (%s)\n",
           what, Percentile(r.shell, 0.5), Percentile(r.shell, 0.9), Percentile(r.floor, 0.5),
           Percentile(r.floor, 0.9), r.shell.size(), r.missed, target);
}

bool Appeared(HWND band, HWND, const char* title) {
    if (g_wine && g_watch.button != nullptr)
        return IsWindowVisible(g_watch.button) && PixelSum(g_watch.button) != g_watch.look;
    return ButtonTitled(band, title) != nullptr;
}
bool Unchecked(HWND band, HWND window, const char* title) {
    if (g_wine) return Appeared(band, window, title);
    HWND button = ButtonTitled(band, title);
    return button != nullptr && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_UNCHECKED;
}
bool Vanished(HWND band, HWND, const char* title) { return ButtonTitled(band, title) == nullptr; }
bool Checked(HWND band, HWND window, const char* title) {
    if (g_wine) return Appeared(band, window, title);
    HWND button = ButtonTitled(band, title);
    return button != nullptr && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void BenchReaction(ChildProcess& helper, int tries) {
    FloorState floor;
    std::thread poller(RunFloor, &floor);
    Reaction created, retitled, minimized, restored, activated, closed;
    // Another window of the program, put in front before each activation.
    const std::string anchor = helper.Command("open Anchor 600 400 200 150");
    for (int i = 0; i < tries; ++i) {
        char title[32], retitle[32];
        snprintf(title, sizeof(title), "Try%d", i);
        snprintf(retitle, sizeof(retitle), "Again%d", i);
        std::string reply;
        g_watch = Watching();
        g_watch.before = ShownButtons(Band());
        // Each change at a random point of the ticks' period: a change made
        // right after the bar changed would keep the phase of the last one.
        Sleep(static_cast<DWORD>(rand() % 250));
        if (!Measure(helper, std::string("open ") + title + " 300 200 300 200", floor, kShownTitled,
                     Appeared, nullptr, title, created, &reply))
            continue;
        HWND window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(reply.c_str(), nullptr, 10)));
        const std::string handle = std::to_string(reinterpret_cast<UINT_PTR>(window));
        auto settle = [&] {
            // The button as it looks once it has been drawn.
            Sleep(300);
            g_watch.button = ButtonTitled(Band(), title);
            g_watch.look = g_watch.button != nullptr ? PixelSum(g_watch.button) : 0;
            Sleep(static_cast<DWORD>(rand() % 250));
        };
        if (g_wine) settle(); else Sleep(static_cast<DWORD>(rand() % 250));
        Measure(helper, "title " + handle + " " + retitle, floor, kTitled, Appeared, window, retitle,
                retitled);
        // The new window is in front (its button pressed) until minimized.
        const double until = Now() + 2;
        HWND button = nullptr;
        while (!g_wine && Now() < until) {
            button = ButtonTitled(Band(), retitle);
            if (button != nullptr && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) break;
            Sleep(2);
        }
        if (g_wine) settle(); else Sleep(static_cast<DWORD>(rand() % 250));
        Measure(helper, "minimize " + handle, floor, kIconic, Unchecked, window, retitle, minimized);
        if (g_wine) settle(); else Sleep(static_cast<DWORD>(rand() % 250));
        // Restored, it comes to the front again: its button is pressed.
        Measure(helper, "restore " + handle, floor, kRestored, Checked, window, retitle, restored);
        helper.Command("activate " + anchor);
        const double front = Now() + 2;
        while (!g_wine && Now() < front && Checked(Band(), window, retitle)) Sleep(2);
        if (g_wine) settle(); else Sleep(static_cast<DWORD>(rand() % 250));
        Measure(helper, "activate " + handle, floor, kFront, Checked, window, retitle, activated);
        Sleep(static_cast<DWORD>(rand() % 250));
        Measure(helper, "close " + handle, floor, kGone, Vanished, window, retitle, closed);
    }
    helper.Command("close " + anchor);
    floor.stop.store(true);
    poller.join();
    printf("reaction of %s task button to another program's window, %d tries:\n",
           g_wine ? "Wine's taskbar's (its pixels)" : "the shell's bar's", tries);
    Print("CreateWindow+ShowWindow", created, "target p90 50 ms");
    Print("SetWindowText", retitled, "target p90 50 ms where a notice tells it");
    Print("minimize", minimized, "target p90 50 ms");
    Print("restore", restored, "target p90 50 ms");
    Print("activation", activated, "target p90 50 ms");
    Print("DestroyWindow", closed, "target p90 50 ms");
    fflush(stdout);
}

std::string ReadWhole(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// The Linux process of this session (its WINEPREFIX) whose command line holds
// needle, or "" when there is none.
std::string LinuxProcess(const std::string& needle, const std::string& also = std::string(),
                         const std::string& without = std::string()) {
    const char* prefix = getenv("WINEPREFIX");
    const std::string mark = std::string("WINEPREFIX=") + (prefix != nullptr ? prefix : "");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    std::string pid;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        const std::string base = std::string("Z:\\proc\\") + found.cFileName;
        std::string command = ReadWhole(base + "\\cmdline");
        for (char& c : command)
            if (c == 0) c = ' ';
        if (command.find(needle) == std::string::npos) continue;
        if (!also.empty() && command.find(also) == std::string::npos) continue;
        if (!without.empty() && command.find(without) != std::string::npos) continue;
        std::string environment = ReadWhole(base + "\\environ");
        const std::string entry = mark + '\0';
        if (prefix != nullptr && environment.find(entry) == std::string::npos) continue;
        pid = found.cFileName;
        break;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return pid;
}

// A process's processor time, from Linux's account of it.
double LinuxSeconds(const std::string& pid) {
    if (pid.empty()) return -1;
    std::string path = std::string("Z:\\proc\\") + pid + "\\stat";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    char text[1024] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof(text) - 1, &read, nullptr);
    CloseHandle(file);
    const char* at = strrchr(text, ')');
    if (at == nullptr) return -1;
    // After the name: state, then fields 4..13, then utime and stime.
    unsigned long long utime = 0, stime = 0;
    int field = 2;
    for (const char* p = at + 1; *p != 0; ++p) {
        if (*p != ' ') continue;
        ++field;
        if (field == 14) utime = strtoull(p + 1, nullptr, 10);
        if (field == 15) {
            stime = strtoull(p + 1, nullptr, 10);
            break;
        }
    }
    return static_cast<double>(utime + stime) / 100.0;
}

struct Share {
    double process, server, desktop, program;
};

std::string g_server;   // the session's wineserver
std::string g_desktop;  // the session's desktop process (Wine's explorer)
std::string g_program;  // the program whose windows are the tasks

double Percent(double before, double after, double wall) {
    return before < 0 || after < 0 ? -1 : 100 * (after - before) / wall;
}

Share IdleOver(const std::string& process, int seconds) {
    const double cpu = LinuxSeconds(process), server = LinuxSeconds(g_server),
                 desktop = LinuxSeconds(g_desktop), program = LinuxSeconds(g_program);
    const double start = Now();
    Sleep(static_cast<DWORD>(seconds) * 1000);
    const double wall = Now() - start;
    Share share;
    share.process = Percent(cpu, LinuxSeconds(process), wall);
    share.server = Percent(server, LinuxSeconds(g_server), wall);
    share.desktop = Percent(desktop, LinuxSeconds(g_desktop), wall);
    share.program = Percent(program, LinuxSeconds(g_program), wall);
    return share;
}

// Every task button of the shell's bar, those behind its overflow button too.
int AllButtonCount(HWND band) {
    int count = 0;
    for (HWND b = FindWindowExA(band, nullptr, ButtonClass(), nullptr); b != nullptr;
         b = FindWindowExA(band, b, ButtonClass(), nullptr))
        ++count;
    return count;
}

void BenchIdle(const std::string& shell, ChildProcess& helper, int seconds) {
    printf("idle, %s, %d s each (shortened from 60 s), %% of one core:\n",
           g_wine ? "Wine's shell (explorer with its taskbar)" : "the shell", seconds);
    printf("  %6s  %8s %10s %9s %9s | %12s %16s\n", "windows", "shell", "wineserver",
           "desktop", "program", "floor prog.", "wineserver+floor");
    int open = 0;
    for (int windows : {0, 30, 200, 1000}) {
        if (windows > open) {
            helper.Command("many " + std::to_string(windows - open), 600000);
            open = windows;
        }
        // Let the shell take them all in.
        const double until = Now() + 60;
        while (Now() < until &&
               (g_wine ? ButtonCount(Band()) : AllButtonCount(Band())) < windows)
            Sleep(50);
        Sleep(3000);
        Share shellShare = IdleOver(shell, seconds);
        ChildProcess floor;
        Share floorShare = {-1, -1, -1, -1};
        if (floor.Start("task_windows.exe", "floor") && floor.Command("enumerate 250") == "ok") {
            Sleep(500);
            floorShare = IdleOver(LinuxProcess("task_windows.exe", " floor"), seconds);
            floor.Command("exit");
            floor.Wait(10000);
        }
        printf("  %6d  %7.2f%% %9.2f%% %8.2f%% %8.2f%% | %11.2f%% %15.2f%%\n", windows,
               shellShare.process, shellShare.server, shellShare.desktop, shellShare.program,
               floorShare.process, floorShare.server);
        fflush(stdout);
    }
}

// The processes of the session that hold the window notices' library.
int Holders() {
    int holders = 0;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32First(processes, &process); more;
         more = Process32Next(processes, &process)) {
        HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID);
        if (modules == INVALID_HANDLE_VALUE) continue;
        MODULEENTRY32 module = {};
        module.dwSize = sizeof(module);
        for (BOOL found = Module32First(modules, &module); found; found = Module32Next(modules, &module)) {
            if (lstrcmpiA(module.szModule, "WindowNotices.dll") == 0) {
                ++holders;
                break;
            }
        }
        CloseHandle(modules);
    }
    CloseHandle(processes);
    return holders;
}

// Whether a program started now gets the library once it makes a window:
// a hook is left when it does.
bool NewProgramGetsTheLibrary() {
    ChildProcess program;
    if (!program.Start("task_windows.exe") || program.Command("ping") != "pong") return false;
    program.Command("open Later 300 300 200 120");
    Sleep(300);
    const bool got = program.Command("module WindowNotices.dll") == "1";
    program.Command("exit");
    program.Wait(10000);
    return got;
}

int ShellCount() {
    int count = 0;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32First(processes, &process); more; more = Process32Next(processes, &process))
        if (lstrcmpiA(process.szExeFile, "corvane.exe") == 0) ++count;
    CloseHandle(processes);
    return count;
}

void WaitForNoShell() {
    const double until = Now() + 30;
    while (Now() < until && ShellCount() > 0) Sleep(50);
}

struct MessageTimes {
    double sent = -1, posted = -1;
};

// Another program's 100,000 sent and posted messages, best of three.
MessageTimes TimeMessages() {
    ChildProcess program;
    MessageTimes best;
    if (!program.Start("task_windows.exe") || program.Command("ping") != "pong") return best;
    for (int round = 0; round < 3; ++round) {
        double sent = 0, posted = 0;
        if (sscanf(program.Command("messages 100000", 600000).c_str(), "sent %lf posted %lf", &sent,
                   &posted) != 2)
            continue;
        if (best.sent < 0 || sent < best.sent) best.sent = sent;
        if (best.posted < 0 || posted < best.posted) best.posted = posted;
    }
    program.Command("exit");
    program.Wait(10000);
    return best;
}

// The hooks' cost to other programs, and what is left of them after the
// shell ends, and after a crash and the restart its watcher makes.
void BenchHooks(const std::string& program) {
    printf("the window notices' hooks (the shell's watcher sets them):\n");
    const MessageTimes before = TimeMessages();
    ChildProcess shell;
    if (!shell.Start(program, "-noauto", false)) return;
    const double until = Now() + 30;
    while (Now() < until && Band() == nullptr) Sleep(50);
    Sleep(1000);
    const bool hooked = NewProgramGetsTheLibrary();
    const MessageTimes with = TimeMessages();
    printf("  another program's 100,000 messages sent to another thread: %.0f ms without the hooks, "
           "%.0f ms with them (%.2fx; target 1.1x or less)\n",
           before.sent, with.sent, before.sent > 0 ? with.sent / before.sent : 0.0);
    printf("  ... and 100,000 posted and taken: %.0f ms without, %.0f ms with (%.2fx)\n", before.posted,
           with.posted, before.posted > 0 ? with.posted / before.posted : 0.0);
    printf("  a program started while the shell runs gets the library: %s\n", hooked ? "yes" : "no");
    // A crash: the watcher starts the shell again, which says so in a box.
    TerminateProcess(shell.Handle(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
    shell.Wait(10000);
    HWND box = nullptr;
    const double boxUntil = Now() + 30;
    while (Now() < boxUntil && (box = FindWindowA("#32770", "Corvane")) == nullptr) Sleep(50);
    if (box != nullptr) PostMessageA(box, WM_COMMAND, IDOK, 0);
    const double barUntil = Now() + 30;
    while (Now() < barUntil && Band() == nullptr) Sleep(50);
    Sleep(500);
    printf("  after a crash and the restart: %d processes hold the library, a new program %s it\n",
           Holders(), NewProgramGetsTheLibrary() ? "gets" : "does not get");
    HWND desktop = FindWindowA("DesktopBackgroundClass", nullptr);
    if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
    WaitForNoShell();
    const int left = Holders();
    const bool leftHook = NewProgramGetsTheLibrary();
    const MessageTimes after = TimeMessages();
    printf("  after the shell ended: %d processes hold the library (target 0), a new program %s it "
           "(target: does not get)\n",
           left, leftHook ? "gets" : "does not get");
    printf("  another program's messages after the end: sent %.0f ms, posted %.0f ms\n", after.sent,
           after.posted);
}

}  // namespace

int main(int argc, char** argv) {
    int tries = argc > 1 ? atoi(argv[1]) : 50;
    int seconds = argc > 2 ? atoi(argv[2]) : 20;
    g_wine = argc > 3 && strcmp(argv[3], "wine") == 0;
    srand(GetTickCount());
    // A fresh default configuration: the default bar with its task buttons.
    RegistrySnapshot saved(HKEY_CURRENT_USER, "Software\\Tesk\\Corvane");
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Tesk\\Corvane");
    ChildProcess shell, helper;
    // CORVANE_BENCH_SHELL names another build's corvane.exe (the one before
    // a change, measured in the same run).
    char other[MAX_PATH] = "";
    const DWORD named = GetEnvironmentVariableA("CORVANE_BENCH_SHELL", other, sizeof(other));
    const std::string program = named > 0 && named < sizeof(other) ? other : ProgramPath("corvane.exe");
    if (!g_wine) printf("the shell: %s\n", program.c_str());
    if ((!g_wine && !shell.Start(program, "-noauto", false)) ||
        !helper.Start("task_windows.exe") || helper.Command("ping") != "pong") {
        fprintf(stderr, "could not start the shell or task_windows.exe\n");
        return 1;
    }
    const double until = Now() + 30;
    while (Now() < until && Band() == nullptr) Sleep(50);
    if (Band() == nullptr) {
        fprintf(stderr, "no task buttons on the bar\n");
        return 1;
    }
    Sleep(1000);
    g_server = LinuxProcess("wineserver");
    g_desktop = LinuxProcess("explorer.exe");
    g_program = LinuxProcess("task_windows.exe", std::string(), "floor");
    // The shell, not its watcher.
    const std::string shellProcess =
        LinuxProcess(g_wine ? "explorer.exe" : "corvane.exe", std::string(), "-corvane-watch");
    if (tries > 0) BenchReaction(helper, tries);
    if (seconds > 0) BenchIdle(shellProcess, helper, seconds);
    helper.Command("exit");
    helper.Wait(10000);
    if (g_wine) return 0;
    HWND desktop = FindWindowA("DesktopBackgroundClass", nullptr);
    if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
    if (!shell.Wait(20000)) shell.Kill();
    WaitForNoShell();
    if (named == 0 && getenv("CORVANE_NO_RESTART") == nullptr) BenchHooks(program);
    return 0;
}
