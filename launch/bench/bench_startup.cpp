// From starting corvane.exe to its default bar on the screen, with a start
// menu of 1,000 entries against the same start with an empty one. The shell
// runs as a second process from this program's folder (with Brisel.dll, the
// bar host library Varnet.dll and the standard plugins Moskin.dll beside
// it), on the default configuration; only the "Programs" entry of the
// launch tree points elsewhere: at a folder of 1,000 entries, or at an empty
// one. The bar counts as on the screen when a visible window of class
// "VarnetBar" of that process is the top-level window at its own centre.
#include <windows.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/config_map.h"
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
int MakeStartMenu(const std::string& base) {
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
    for (int folder = 0; folder < 40; ++folder) {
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

HWND ShellWindow(DWORD process, const char* wanted) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner == process && className == wanted;
    });
}

// The shell's bar, once it is visible and nothing covers its centre.
bool BarOnScreen(DWORD process) {
    HWND bar = ShellWindow(process, "VarnetBar");
    if (bar == nullptr || !IsWindowVisible(bar)) return false;
    RECT rect;
    if (!GetWindowRect(bar, &rect) || rect.right <= rect.left || rect.bottom <= rect.top) return false;
    POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    HWND there = WindowFromPoint(centre);
    return there != nullptr && GetAncestor(there, GA_ROOT) == bar;
}

// Seconds from starting the shell to its bar on the screen; negative when
// it did not get there within a minute. The shell is closed again.
double TimeStart() {
    ChildProcess shell;
    double start = Now();
    if (!shell.Start("corvane.exe", "-noauto", false)) return -1;
    double seconds = -1;
    while (Now() - start < 60) {
        if (BarOnScreen(shell.Id())) {
            seconds = Now() - start;
            break;
        }
        if (shell.Wait(0)) break;
        Sleep(2);
    }
    HWND desktop = ShellWindow(shell.Id(), "DesktopBackgroundClass");
    DWORD_PTR answer = 0;
    if (desktop) SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
    if (!shell.Wait(30000)) shell.Kill();
    return seconds;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    ComScope com;
    for (const char* library : {"Varnet.dll", "Moskin.dll"})
        if (!Exists(ProgramPath(library)))
            printf("note: %s is not beside corvane.exe; the bar opens without it\n", library);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = std::string(temp) + "bench-startup-" + std::to_string(GetCurrentProcessId());
    std::string full = base + "\\Programs", empty = base + "\\Empty";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(empty.c_str(), nullptr);
    double made = Now();
    int entries = MakeStartMenu(full);
    printf("start menu: %d entries in \"Programs\" (%u programs), made in %.1f s\n", entries,
           static_cast<unsigned>(Programs().size()), Now() - made);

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

    // A start of each first brings the files and the platform's caches in.
    programsAt(full);
    double warm = TimeStart();
    programsAt(empty);
    double warmEmpty = TimeStart();
    printf("warming up: %.3f s, empty %.3f s\n", warm, warmEmpty);
    if (warm < 0 || warmEmpty < 0) {
        printf("the bar did not come on the screen\n");
        RemoveFolderTree(base);
        return 1;
    }

    const int rounds = 5;
    std::vector<double> withMenu, withoutMenu;
    for (int round = 0; round < rounds; ++round) {
        programsAt(full);
        withMenu.push_back(TimeStart());
        programsAt(empty);
        withoutMenu.push_back(TimeStart());
        printf("round %d: 1,000 entries %.3f s, empty %.3f s\n", round + 1, withMenu.back(),
               withoutMenu.back());
    }
    double menu = Median(withMenu), bare = Median(withoutMenu);
    printf("start to the default bar on screen, median of %d: %.3f s with a 1,000-entry start "
           "menu, %.3f s with an empty one (the menu adds %.3f s)\n",
           rounds, menu, bare, menu - bare);
    RemoveFolderTree(base);
    return 0;
}
