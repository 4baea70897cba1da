// bench_moskin: what the standard plugins cost.
//  1. One reading of the task list by the task buttons with 200 task windows
//     of another program, against the floor of reading the list through
//     GetCount and GetItem alone.
//  2. NIM_MODIFY round trips from another program with the tray area
//     showing, against a copy-data round trip to a window that only answers.
//  3. The whole shell idle with its default bar and 20 task windows of
//     another program: its CPU time over 30 seconds.
//  4. Opening the start menu and its Programs submenu with a launch tree of
//     10,000 entries, against building the same menus from the tree without
//     icons; and the time from a real click to the menu on the screen, the
//     start button's against a window that shows the floor's menu.
// Prints its figures; asserts nothing.
//   bench_moskin [refresh|tray|idle|menu]    (all four without an argument)
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "moskin/launch_merge.h"
#include "moskin/start_menu.h"
#include "moskin/tests/stage.h"
#include "plugins/shell_exports.h"
#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tray/tests/support/ask.h"

namespace {

const UINT_PTR kRefreshTimer = 1;  // the task buttons' reading of the list

// A helper's command, this thread serving its windows meanwhile.
std::string AskServing(ChildProcess& helper, const std::string& line) {
    return Ask(helper, line, 3600000);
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
    auto ask = [&](const std::string& line) { return AskServing(client, line); };
    double bestFloor = 0, bestTray = 0;
    for (int run = 0; run < 3; ++run) {
        bestFloor = std::max(bestFloor, AskRate(ask, floor, static_cast<UINT>(trips), 10));
        bestTray = std::max(bestTray, AskRate(ask, tray, static_cast<UINT>(trips), 10));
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
        ScopedKey key;
        if (key.Open(HKEY_CURRENT_USER, bar, KEY_SET_VALUE) == ERROR_SUCCESS)
            RegDeleteValueA(key, value);
    }
    double empty = IdleShare(seconds, 0);
    printf("the whole shell idle with 20 task windows of another program, %d s each:\n", seconds);
    printf("  default bar:              %.2f%% of one core (target: under 1%%)\n", whole);
    printf("  the same bar, no plugins: %.2f%% of one core\n", empty);
    AskServing(windows, "exit");
    windows.Wait(10000);
}

// The floor: the same menus from the same tree, plain texts, no icons.
void FloorEntries(HMENU menu, const LaunchNode* first, const LaunchNode* second) {
    MergeSiblings(first != nullptr ? first->firstChild : nullptr,
                  second != nullptr ? second->firstChild : nullptr,
                  [&](const MergedEntry& entry) {
                      if (entry.node->isFolder)
                          AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()),
                                      entry.node->name);
                      else
                          AppendMenuA(menu, MF_STRING, 1, entry.node->name);
                      return true;
                  });
}

HMENU FloorMenus(ShellTree* tree, HMENU* programs) {
    auto find = [&](const char* name) {
        LaunchNode* node = nullptr;
        tree->Find(name, &node);
        return node;
    };
    HMENU top = CreatePopupMenu();
    FloorEntries(top, find("Start"), find("Common Start"));
    AppendMenuA(top, MF_SEPARATOR, 0, nullptr);
    *programs = CreatePopupMenu();
    FloorEntries(*programs, find("Programs"), find("Common Programs"));
    AppendMenuA(top, MF_POPUP, reinterpret_cast<UINT_PTR>(*programs), "&Programs");
    for (const char* name : {"Documents", "Settings", "Drives"})
        AppendMenuA(top, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), name);
    AppendMenuA(top, MF_SEPARATOR, 0, nullptr);
    for (const char* name : {"&Run...", "&Log Off...", "Sh&ut Down..."})
        AppendMenuA(top, MF_STRING, 2, name);
    return top;
}

// A window that shows the floor's menu on a press, as the start button does.
ShellTree* g_floorTree = nullptr;
LRESULT CALLBACK FloorButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN && g_floorTree != nullptr) {
        HMENU programs = nullptr;
        HMENU top = FloorMenus(g_floorTree, &programs);
        RECT rect;
        GetWindowRect(window, &rect);
        SetForegroundWindow(window);
        TrackPopupMenu(top, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, rect.left, rect.bottom, 0,
                       window, nullptr);
        DestroyMenu(top);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// From a real click at at: how long until a menu shows, then until its
// Programs submenu shows (opened with keys); both closed afterwards.
struct Shown {
    double menu;
    double submenu;
};
Shown TimeClickToMenu(POINT at) {
    Shown shown = {-1, -1};
    auto visibleMenus = [] {
        int count = 0;
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w != nullptr;
             w = FindWindowExA(nullptr, w, "#32768", nullptr))
            if (IsWindowVisible(w)) ++count;
        return count;
    };
    MoveMouse(at);
    std::atomic<double> clicked(0);
    std::thread watcher([&] {
        while (clicked.load() == 0) Sleep(0);
        while (visibleMenus() == 0 && Now() - clicked.load() < 10) Sleep(0);
        shown.menu = Now() - clicked.load();
        // "P" opens Programs in both menus.
        HWND menu = FindWindowA("#32768", nullptr);
        double opened = Now();
        PostMessageA(menu, WM_CHAR, 'p', 0);
        while (visibleMenus() < 2 && Now() - opened < 10) Sleep(0);
        shown.submenu = Now() - opened;
        for (int i = 0; i < 3; ++i) {
            PostMessageA(FindWindowA("#32768", nullptr), WM_KEYDOWN, VK_ESCAPE, 0);
            Sleep(50);
        }
    });
    std::vector<INPUT> press = {MouseMoveInput(at, MOUSEEVENTF_LEFTDOWN),
                                MouseMoveInput(at, MOUSEEVENTF_LEFTUP)};
    clicked = Now();
    SendMouse(press);
    // The press opens the menu inside this loop, which runs until the
    // watcher closed it.
    PumpMessagesFor(300);
    watcher.join();
    PumpMessagesFor(200);
    return shown;
}

void BenchStartMenu(int runs) {
    // 100 folders of 99 files and 100 files beside them: 10,000 entries.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string root = std::string(temp) + "moskin-bench-menu";
    std::string programs = root + "\\Programs", start = root + "\\Start";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(programs.c_str(), nullptr);
    CreateDirectoryA(start.c_str(), nullptr);
    auto touch = [](const std::string& path) {
        ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    int entries = 0;
    for (int folder = 0; folder < 100; ++folder) {
        std::string path = programs + "\\Group " + std::to_string(folder);
        CreateDirectoryA(path.c_str(), nullptr);
        ++entries;
        for (int file = 0; file < 99; ++file, ++entries)
            touch(path + "\\Program " + std::to_string(file) + ".txt");
    }
    for (int file = 0; file < 100; ++file, ++entries)
        touch(programs + "\\Tool " + std::to_string(file) + ".txt");
    for (int file = 0; file < 5; ++file) touch(start + "\\Item " + std::to_string(file) + ".txt");
    RegistrySnapshot saved(HKEY_CURRENT_USER, kLaunchPath);
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Programs", programs, false);
    SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Start", start, false);
    for (const char* name : {"Documents", "Settings", "Drives"})
        SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, name, "standard", false);

    Stage stage;
    double built = Now();
    if (!stage.StartServices(Stage::STAGE_LAUNCH | Stage::STAGE_DESKTOP) || !stage.OpenBar()) {
        printf("start menu: could not set up\n");
        return;
    }
    stage.AddPlugin(5);
    stage.Layout();
    ShellTree* tree = nullptr;
    GetShellTree("launch", &tree);
    g_floorTree = tree;

    StartMenu menu;
    // The icons are taken once per load; the first build also reads the
    // folders it shows, which the shell reads after its start.
    menu.Build(tree);
    menu.Discard();
    built = Now() - built;
    double bestMenu = 1e9, bestFloor = 1e9;
    int items = 0;
    for (int run = 0; run < runs; ++run) {
        double begin = Now();
        menu.Build(tree);
        menu.Fill(menu.ProgramsMenu());
        bestMenu = std::min(bestMenu, Now() - begin);
        items = GetMenuItemCount(menu.ProgramsMenu());
        menu.Discard();
        begin = Now();
        HMENU floorPrograms = nullptr;
        HMENU top = FloorMenus(tree, &floorPrograms);
        bestFloor = std::min(bestFloor, Now() - begin);
        DestroyMenu(top);
    }
    printf("start menu with a %d-entry tree (started and read in %.2f s), %d runs:\n",
           entries, built, runs);
    printf("  floor (the same menus, no icons):       %8.2f ms\n", bestFloor * 1e3);
    printf("  the start menu and its Programs (%d):  %8.2f ms\n", items, bestMenu * 1e3);
    printf("  ratio: %.2fx (target: within 1.5x)\n", bestFloor > 0 ? bestMenu / bestFloor : 0.0);

    // Real clicks: the start button's, and a window beside it with the floor's menu.
    HWND startButton = FindWindowExA(stage.Bar(), nullptr, "MoskinStartButton", nullptr);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = FloorButtonProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "MoskinBenchFloorButton";
    RegisterClassA(&cls);
    HWND floorButton = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, cls.lpszClassName, "",
                                       WS_POPUP | WS_VISIBLE, 300, 300, 60, 24, nullptr, nullptr,
                                       cls.hInstance, nullptr);
    RECT rect;
    GetWindowRect(startButton, &rect);
    POINT startAt = CenterOf(rect);
    GetWindowRect(floorButton, &rect);
    POINT floorAt = CenterOf(rect);
    Shown bestStart = {1e9, 1e9}, bestFloorShown = {1e9, 1e9};
    for (int run = 0; run < 5; ++run) {
        Shown a = TimeClickToMenu(startAt), b = TimeClickToMenu(floorAt);
        bestStart = {std::min(bestStart.menu, a.menu), std::min(bestStart.submenu, a.submenu)};
        bestFloorShown = {std::min(bestFloorShown.menu, b.menu),
                          std::min(bestFloorShown.submenu, b.submenu)};
    }
    printf("  from a real click to the menu on the screen: start button %.1f ms, floor %.1f ms\n",
           bestStart.menu * 1e3, bestFloorShown.menu * 1e3);
    printf("  from \"p\" to the Programs submenu on the screen: start button %.1f ms, floor %.1f ms\n",
           bestStart.submenu * 1e3, bestFloorShown.submenu * 1e3);
    DestroyWindow(floorButton);
    g_floorTree = nullptr;
    stage.Close();
    RemoveFolderTree(root);
}

}  // namespace

int main(int argc, char** argv) {
    std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "refresh") BenchRefresh(200);
    if (only.empty() || only == "tray") BenchTray(5000);
    if (only.empty() || only == "idle") BenchIdle(30);
    if (only.empty() || only == "menu") BenchStartMenu(20);
    return 0;
}
