// From starting a shell to its bar on the screen and answering at its
// centre ("usable"), median of interleaved starts, for:
//   - corvane.exe -noauto on the default configuration whose "Programs"
//     entry points at an empty folder, at one of 1,000 entries and at one of
//     10,000 (shortcuts to the programs this system has, documents of two
//     types, in program folders), run as a second process from this
//     program's folder with Brisel.dll, Varnet.dll and Moskin.dll beside it;
//   - Wine's own shell, explorer /desktop=NAME,800x600 with its taskbar, on
//     a desktop of its own (its taskbar's centre is probed from a thread on
//     that desktop);
//   - the floor: a program that only shows one window (one_window.exe).
// Then, with 10,000 entries, the bar's longest answer to WM_NULL while the
// shell reads the tree after the bar is up (until its CPU time stops
// rising). Prints its figures with their targets; asserts nothing.
//   bench_startup [rounds]
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "core/config_map.h"
#include "launch/launch_manager.h"
#include "shell/configuration.h"
#include "core/scoped.h"
#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/windows.h"

namespace {

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Programs a start menu points at, those of them this system has.
std::vector<std::string> Programs() {
    char windows[MAX_PATH], system[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    GetSystemDirectoryA(system, MAX_PATH);
    std::vector<std::string> found;
    for (const char* name :
         {"notepad.exe", "regedit.exe", "winhlp32.exe", "explorer.exe", "hh.exe", "write.exe"}) {
        std::string path = std::string(windows) + "\\" + name;
        if (Exists(path)) found.push_back(path);
    }
    for (const char* name : {"cmd.exe", "taskmgr.exe", "winecfg.exe", "control.exe", "winemine.exe",
                             "wordpad.exe", "msiexec.exe", "mspaint.exe", "calc.exe", "charmap.exe",
                             "clock.exe", "cscript.exe", "dxdiag.exe", "eject.exe", "expand.exe",
                             "iexplore.exe", "magnify.exe", "mshta.exe", "notepad.exe", "oleview.exe",
                             "progman.exe", "regsvr32.exe", "taskkill.exe", "uninstaller.exe",
                             "winefile.exe", "winver.exe", "xcopy.exe"}) {
        std::string path = std::string(system) + "\\" + name;
        if (Exists(path)) found.push_back(path);
    }
    return found;
}

// A start menu's programs folder of 1,000 entries: 40 program folders, each
// with 20 shortcuts to the programs this system has (in turn) and four
// documents of two types.
// A start menu's programs folder: folders program folders, each with 20
// shortcuts to the programs this system has (in turn) and four documents of
// two types; 25 entries a folder, the folder included.
int MakeStartMenu(const std::string& base, int folders) {
    std::vector<std::string> programs = Programs();
    if (programs.empty()) return 0;
    CreateDirectoryA(base.c_str(), nullptr);
    // One shortcut file per program, copied where it is used.
    std::vector<std::string> templates;
    for (size_t i = 0; i < programs.size(); ++i) {
        templates.push_back(base + "\\template " + std::to_string(i) + ".lnk");
        if (!MakeShortcut(templates.back(), programs[i])) return 0;
    }
    int entries = 0, next = 0;
    for (int folder = 0; folder < folders; ++folder) {
        std::string path = base + "\\Program " + std::to_string(folder);
        entries += CreateDirectoryA(path.c_str(), nullptr) != 0;
        for (int i = 0; i < 20; ++i, ++next) {
            std::string shortcut = path + "\\Tool " + std::to_string(i) + ".lnk";
            entries += CopyFileA(templates[next % templates.size()].c_str(), shortcut.c_str(), FALSE) != 0;
        }
        for (const char* name : {"Read Me.txt", "Changes.txt", "Licence.rtf", "Manual.rtf"}) {
            ScopedHandle file(CreateFileA((path + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            entries += file.Valid();
        }
    }
    for (const std::string& path : templates) DeleteFileA(path.c_str());
    return entries;
}

HWND WindowOf(DWORD process, const char* wanted) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner == process && className == wanted;
    });
}

// window is visible, it is what the screen shows at its centre, and it
// answers a message; on the calling thread's desktop.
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

// Seconds from start until usable() holds, polled every 2 ms; negative when
// it did not within a minute or the process ended.
template <typename Check>
double UntilUsable(ChildProcess& process, double start, Check usable) {
    while (Now() - start < 60) {
        if (usable()) return Now() - start;
        if (process.Wait(0)) return -1;
        Sleep(2);
    }
    return -1;
}

void CloseShell(ChildProcess& shell) {
    HWND desktop = WindowOf(shell.Id(), "DesktopBackgroundClass");
    DWORD_PTR answer = 0;
    if (desktop) SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
    if (!shell.Wait(30000)) shell.Kill();
}

// The bar's longest answer to WM_NULL, asked every millisecond or so, over
// seconds from start.
double LongestStall(HWND bar, double start, double seconds) {
    double longest = 0;
    while (Now() - start < seconds) {
        double sent = Now();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(bar, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &answer)) break;
        longest = std::max(longest, Now() - sent);
        Sleep(1);
    }
    return longest;
}

// The launch tree of the configuration read in this process as the shell
// reads it: step by step, as the idle loop does, then all at once as a
// start used to. *longestStep is the longest step.
void ReadHere(double* stepped, double* longestStep, double* atOnce) {
    HWND owner = MakeTestWindow("BenchStartupOwner", DefWindowProcA);
    LaunchManager* manager = new LaunchManager;
    double start = Now();
    manager->Start(GetModuleHandleA(nullptr), owner);
    *longestStep = 0;
    for (;;) {
        double began = Now();
        bool more = manager->ReadStep();
        *longestStep = std::max(*longestStep, Now() - began);
        if (!more) break;
    }
    *stepped = Now() - start;
    manager->Stop();
    manager = new LaunchManager;
    start = Now();
    manager->Start(GetModuleHandleA(nullptr), owner);
    manager->ReadAll();
    *atOnce = Now() - start;
    manager->Stop();
    DestroyWindow(owner);
}

// Corvane's start to usable; with stall, also the bar's longest stall over
// stallSeconds from the start, while it goes on reading.
double TimeCorvane(double* stall = nullptr, double stallSeconds = 0) {
    ChildProcess shell;
    double start = Now();
    if (!shell.Start("corvane.exe", "-noauto", false)) return -1;
    HWND bar = nullptr;
    double seconds = UntilUsable(shell, start, [&] {
        if (bar == nullptr) bar = WindowOf(shell.Id(), "VarnetBar");
        return Usable(bar);
    });
    if (seconds >= 0 && stall != nullptr) *stall = LongestStall(bar, start, stallSeconds);
    CloseShell(shell);
    return seconds;
}

double TimeFloor() {
    ChildProcess floor;
    double start = Now();
    if (!floor.Start("one_window.exe", "", false)) return -1;
    HWND window = nullptr;
    double seconds = UntilUsable(floor, start, [&] {
        if (window == nullptr) window = WindowOf(floor.Id(), "OneWindowFloor");
        return Usable(window);
    });
    if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
    if (!floor.Wait(30000)) floor.Kill();
    return seconds;
}

const char kWineDesktops[] = "Software\\Wine\\Explorer\\Desktops";

// Wine's shell on a desktop of its own, named for the round; its taskbar is
// looked for from a thread that joins that desktop once it is there.
double TimeWineShell(int round) {
    std::string name = "CorvaneBench" + std::to_string(GetCurrentProcessId()) + "_" +
                       std::to_string(round);
    // Wine shows its taskbar only on desktops that ask for it.
    SetRegistryDword(HKEY_CURRENT_USER, std::string(kWineDesktops) + "\\" + name, "EnableShell", 1);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    ChildProcess explorer;
    double start = Now();
    if (!explorer.Start(std::string(windows) + "\\explorer.exe", "/desktop=" + name + ",800x600",
                        false))
        return -1;
    double seconds = -1;
    std::thread probe([&] {
        HDESK desktop = nullptr;
        while (Now() - start < 60 && desktop == nullptr) {
            desktop = OpenDesktopA(name.c_str(), 0, FALSE, GENERIC_ALL);
            if (desktop == nullptr) Sleep(2);
        }
        if (desktop == nullptr || !SetThreadDesktop(desktop)) return;
        HWND taskbar = nullptr;
        seconds = UntilUsable(explorer, start, [&] {
            if (taskbar == nullptr) taskbar = FindWindowA("Shell_TrayWnd", nullptr);
            return Usable(taskbar);
        });
        CloseDesktop(desktop);
    });
    probe.join();
    explorer.Kill();
    explorer.Wait(10000);
    DeleteRegistryTree(HKEY_CURRENT_USER, std::string(kWineDesktops) + "\\" + name);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : getenv("BENCH_ROUNDS") ? atoi(getenv("BENCH_ROUNDS")) : 6;
    ComScope com;
    for (const char* library : {"Varnet.dll", "Moskin.dll"})
        if (!Exists(ProgramPath(library)))
            printf("note: %s is not beside corvane.exe; the bar opens without it\n", library);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = std::string(temp) + "bench-startup-" + std::to_string(GetCurrentProcessId());
    std::string thousand = base + "\\Programs1000", tenThousand = base + "\\Programs10000",
                empty = base + "\\Empty";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(empty.c_str(), nullptr);
    double made = Now();
    int entries1 = MakeStartMenu(thousand, 40);
    int entries10 = MakeStartMenu(tenThousand, 400);
    printf("start menus: %d and %d entries in \"Programs\" (%u programs), made in %.1f s\n",
           entries1, entries10, static_cast<unsigned>(Programs().size()), Now() - made);

    // The default configuration, as a first start writes it.
    RegistrySnapshot saved(HKEY_CURRENT_USER, kConfigRootPath);
    DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath);
    if (FAILED(CheckConfiguration())) {
        printf("the configuration check failed\n");
        return 1;
    }
    auto programsAt = [](const std::string& folder) {
        SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Programs", folder, false);
    };

    // How long the tree takes to read, here, before this process has been
    // on another desktop (its windows would not open after that, under Wine).
    programsAt(tenThousand);
    double stepped = 0, longestStep = 0, atOnce = 0;
    ReadHere(&stepped, &longestStep, &atOnce);
    printf("10,000 entries read in this process: %.2f s in steps from the idle loop (longest step "
           "%.1f ms), %.2f s all at once as a start used to\n",
           stepped, longestStep * 1000, atOnce);
    // A start of each first brings the files and the platform's caches in.
    programsAt(tenThousand);
    double warm10 = TimeCorvane();
    programsAt(thousand);
    double warm = TimeCorvane();
    programsAt(empty);
    double warmEmpty = TimeCorvane();
    double warmWine = TimeWineShell(0);
    double warmFloor = TimeFloor();
    printf("warming up: 10,000 entries %.3f s, 1,000 %.3f s, empty %.3f s, Wine's shell %.3f s, "
           "floor %.3f s\n",
           warm10, warm, warmEmpty, warmWine, warmFloor);
    if (warm < 0 || warmEmpty < 0 || warm10 < 0) {
        printf("the bar did not come on the screen\n");
        RemoveFolderTree(base);
        return 1;
    }

    std::vector<double> empties, thousands, tenThousands, wines, floors;
    auto keep = [](std::vector<double>& into, double seconds) {
        if (seconds >= 0) into.push_back(seconds);
        return seconds;
    };
    for (int round = 0; round < rounds; ++round) {
        programsAt(empty);
        double e = keep(empties, TimeCorvane());
        programsAt(thousand);
        double t = keep(thousands, TimeCorvane());
        programsAt(tenThousand);
        double tt = keep(tenThousands, TimeCorvane());
        double w = keep(wines, TimeWineShell(round + 1));
        double f = keep(floors, TimeFloor());
        printf("round %d: empty %.3f s, 1,000 %.3f s, 10,000 %.3f s, Wine's shell %.3f s, floor %.3f s\n",
               round + 1, e, t, tt, w, f);
    }
    auto median = [](const std::vector<double>& values) { return values.empty() ? -1.0 : Median(values); };
    const double bare = median(empties), menu = median(thousands), big = median(tenThousands),
                 wine = median(wines), floor = median(floors);
    printf("start to usable (bar on screen, answering at its centre), median of %d:\n", rounds);
    printf("  corvane -noauto, empty start menu:   %.3f s\n", bare);
    printf("  corvane -noauto, 1,000 entries:      %.3f s (%+.0f%% on the empty start; target: at most +20%%)\n",
           menu, bare > 0 ? (menu / bare - 1) * 100 : 0.0);
    printf("  corvane -noauto, 10,000 entries:     %.3f s (%+.0f%% on the empty start)\n", big,
           bare > 0 ? (big / bare - 1) * 100 : 0.0);
    printf("  Wine's shell (explorer /desktop):    %.3f s%s\n", wine,
           wines.empty() ? " (its taskbar never came: not measured)" : "");
    printf("  floor (one window):                  %.3f s\n", floor);
    if (wine > 0)
        printf("  empty start against Wine's shell: %.2fx (target: within 1.2x)\n", bare / wine);

    // The tree read behind the bar, in the shell over three times as long
    // as it takes here: how long the bar may wait meanwhile.
    programsAt(tenThousand);
    double stall = 0, window = std::max(5.0, 3 * stepped);
    double usable = TimeCorvane(&stall, window);
    printf("10,000 entries in the shell: usable after %.3f s; the bar's longest answer over the "
           "first %.1f s, while the tree is read: %.1f ms\n",
           usable, window, stall * 1000);
    RemoveFolderTree(base);
    return 0;
}
