// The whole shell as a user first meets it: corvane.exe from the build, with
// the real Varnet.dll and Moskin.dll beside it, on no configuration at all.
// Everything is read and worked from this second process, as another program
// or a screen reader would: the windows of the bar, their texts and places,
// the buttons' accessible objects, real clicks and keys.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "moskin/tests/stage.h"
#include "tests/support/keys.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kStartClass[] = "MoskinStartButton";
const char kQuickClass[] = "MoskinQuickLaunch";
const char kTaskBandClass[] = "MoskinTaskBand";
const char kTaskButtonClass[] = "MoskinTaskButton";
const char kTrayClass[] = "MoskinTray";
const char kTrayIconClass[] = "MoskinTrayIcon";
const char kClockClass[] = "MoskinClock";
const char kShowDesktopClass[] = "MoskinShowDesktop";
const char kDesktopClass[] = "DesktopBackgroundClass";
const char kMenuClass[] = "#32768";
const char kTip[] = "Backup_finished";
const UINT kCallback = WM_USER + 7;

HWND OnlyChild(HWND parent, const char* className) {
    std::vector<ChildWindow> children = ChildrenOf(parent, className);
    return children.size() == 1 ? children[0].window : nullptr;
}

RECT RectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

std::string Describe(const std::vector<ChildWindow>& children) {
    std::string text;
    for (const ChildWindow& child : children)
        text += "[" + child.className + " \"" + child.text + "\" " + std::to_string(child.rect.left) +
                ".." + std::to_string(child.rect.right) + "]";
    return text;
}

// The current time in the user's short time format, as a clock shows it.
std::string ShortTimeNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char format[80] = "", text[64] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTTIME, format, sizeof(format)) > 0 &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &now, format, text, sizeof(text)) > 0)
        return text;
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &now, nullptr, text, sizeof(text));
    return text;
}

std::string Narrow(BSTR text) {
    if (text == nullptr) return "";
    char narrow[512] = "";
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof(narrow), nullptr, nullptr);
    return narrow;
}

// What a screen reader reads of a window's client object from this process.
struct ReadObject {
    HRESULT found = E_FAIL;
    HRESULT named = E_FAIL;
    HRESULT roled = E_FAIL;
    std::string name;
    LONG role = 0;
};
ReadObject ReadAccessible(HWND window) {
    ReadObject read;
    IAccessible* object = nullptr;
    read.found = AccessibleObjectFromWindow(window, OBJID_CLIENT, IID_IAccessible,
                                            reinterpret_cast<void**>(&object));
    if (FAILED(read.found) || object == nullptr) return read;
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    read.named = object->get_accName(self, &name);
    read.name = Narrow(name);
    SysFreeString(name);
    VARIANT role;
    VariantInit(&role);
    read.roled = object->get_accRole(self, &role);
    if (role.vt == VT_I4) read.role = role.lVal;
    VariantClear(&role);
    object->Release();
    return read;
}

class DefaultBar : public ::testing::Test {
protected:
    void SetUp() override {
        com_ = SUCCEEDED(CoInitialize(nullptr));
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        if (!managedShell_) {
            ASSERT_TRUE(savedShellWine_.Apply());
        }
        ASSERT_TRUE(savedHelperWine_.Apply());
        // The program beside this one: the build's own, with its libraries.
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            return (bar_ != nullptr && OnlyChild(bar_, kStartClass) != nullptr &&
                    OnlyChild(bar_, kTaskBandClass) != nullptr &&
                    OnlyChild(bar_, kTrayClass) != nullptr) ||
                   shell_.Wait(0);
        }, 30000)) << "the shell shows its bar";
        ASSERT_NE(nullptr, bar_) << "the shell ended without a bar";
        desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
            return owner == shell_.Id() && className == kDesktopClass;
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        if (!shell_.Wait(0)) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(30000)) shell_.Kill();
        }
        if (windows_.Id() != 0) windows_.Exit();
        if (client_.Id() != 0) client_.Exit();
        if (com_) CoUninitialize();
    }

    std::vector<ChildWindow> TaskButtons() {
        return ShownChildrenOf(OnlyChild(bar_, kTaskBandClass), kTaskButtonClass);
    }
    bool Pressed(HWND button) {
        return (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    }
    HWND Foreground() { return ParseWindow(windows_.Ask("foreground")); }
    // Another program's two windows, each with its button, Beta in front.
    void OpenAlphaAndBeta(HWND* alpha, HWND* beta) {
        ASSERT_TRUE(windows_.Start("task_windows.exe"));
        *alpha = ParseWindow(windows_.Ask("open Alpha 120 200 300 200"));
        ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 1; }, 10000));
        *beta = ParseWindow(windows_.Ask("open Beta 480 260 300 200"));
        ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 2; }, 10000));
        const HWND front = *beta;
        ASSERT_TRUE(WaitUntil([&] { return Foreground() == front; }, 5000));
    }
    std::vector<HWND> Menus() { return WindowsOf(shell_.Id(), kMenuClass); }

    // The configuration, the Wine settings and the shell go back as they were.
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    WineUnmanaged savedShellWine_{"corvane.exe"};
    WineUnmanaged savedHelperWine_{"task_windows.exe"};
    bool com_ = false;
    // The shell's windows as Wine manages a program's windows by default (a
    // session as run.sh starts it), instead of unmanaged as for the others.
    bool managedShell_ = false;
    ChildProcess shell_;
    Helper windows_;
    Helper client_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
};

TEST_F(DefaultBar, TheFirstRunShowsTheStandardBarThatOtherProgramsReadAndUsersWork) {
    // The first run wrote the default bar.
    std::vector<std::string> plugins;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
        if (value.type == REG_SZ) plugins.push_back(value.name + "=" + value.data.c_str());
    EXPECT_EQ((std::vector<std::string>{"0=Moskin.dll,5", "1=Moskin.dll,4", "2=Moskin.dll,2",
                                        "3=Moskin.dll,3", "4=Moskin.dll,6"}),
              plugins);

    // Two programs: one with two windows, one with a notification icon.
    ASSERT_TRUE(windows_.Start("task_windows.exe"));
    HWND alpha = ParseWindow(windows_.Ask("open Alpha 120 200 300 200"));
    ASSERT_TRUE(IsWindow(alpha));
    // One at a time, so that the buttons come in the order the windows opened.
    ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 1; }, 10000));
    HWND beta = ParseWindow(windows_.Ask("open Beta 480 260 300 200"));
    ASSERT_TRUE(IsWindow(beta));
    ASSERT_TRUE(client_.Start("tray_client.exe"));
    char owner[32] = "";
    ASSERT_EQ(1, sscanf(client_.Ask("windows").c_str(), "windows %31s", owner));
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    DWORD trayProcess = 0;
    GetWindowThreadProcessId(tray, &trayProcess);
    ASSERT_EQ(shell_.Id(), trayProcess) << "the shell is the session's tray";
    EXPECT_EQ("answer 1", client_.Ask("send 1 " + std::to_string(NIM_ADD) + " " + owner + " 1 " +
                                      std::to_string(NIF_MESSAGE | NIF_TIP) + " " +
                                      std::to_string(kCallback) + " 0 " + kTip));

    // The bar along the top of the primary screen, across its width.
    const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoA(primary, &monitor));
    RECT bar = RectOf(bar_);
    EXPECT_EQ(monitor.rcMonitor.left, bar.left);
    EXPECT_EQ(monitor.rcMonitor.top, bar.top);
    EXPECT_EQ(monitor.rcMonitor.right, bar.right);
    EXPECT_GT(bar.bottom - bar.top, 0);
    EXPECT_LT(bar.bottom - bar.top, (monitor.rcMonitor.bottom - monitor.rcMonitor.top) / 4);

    // Its plugins' windows from left to right: the start button, quick
    // launch (no items in this prefix: no room), the task buttons, the
    // notification area.
    const HWND start = OnlyChild(bar_, kStartClass), quick = OnlyChild(bar_, kQuickClass),
               band = OnlyChild(bar_, kTaskBandClass), area = OnlyChild(bar_, kTrayClass);
    ASSERT_NE(nullptr, quick) << Describe(ChildrenOf(bar_));
    std::vector<std::string> order;
    for (const ChildWindow& child : ShownChildrenOf(bar_, nullptr)) order.push_back(child.className);
    if (RectOf(quick).right > RectOf(quick).left)
        EXPECT_EQ((std::vector<std::string>{kStartClass, kQuickClass, kTaskBandClass, kTrayClass,
                                            kShowDesktopClass}),
                  order)
            << Describe(ChildrenOf(bar_));
    else
        EXPECT_EQ((std::vector<std::string>{kStartClass, kTaskBandClass, kTrayClass, kShowDesktopClass}),
                  order)
            << Describe(ChildrenOf(bar_));
    const HWND showDesktop = OnlyChild(bar_, kShowDesktopClass);
    EXPECT_LE(RectOf(start).right, RectOf(quick).left);
    EXPECT_LE(RectOf(quick).right, RectOf(band).left);
    EXPECT_LE(RectOf(band).right, RectOf(area).left);
    // Show Desktop at the right end of the bar.
    EXPECT_LE(RectOf(area).right, RectOf(showDesktop).left);
    EXPECT_GE(RectOf(showDesktop).right, RectOf(bar_).right - 8) << Describe(ChildrenOf(bar_));
    char text[64] = "";
    GetWindowTextA(start, text, sizeof(text));
    EXPECT_STREQ("Start", text);
    for (HWND plugin : {start, band, area}) {
        RECT rect = RectOf(plugin);
        EXPECT_TRUE(IsWindowVisible(plugin));
        EXPECT_GE(rect.left, bar.left);
        EXPECT_LE(rect.right, bar.right);
        EXPECT_GE(rect.top, bar.top);
        EXPECT_LE(rect.bottom, bar.bottom);
    }

    // One button per window, titled, in the band, left to right.
    ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 2; }, 10000))
        << Describe(TaskButtons());
    std::vector<ChildWindow> buttons = TaskButtons();
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), Texts(buttons)) << Describe(buttons);
    for (const ChildWindow& button : buttons) {
        EXPECT_GE(button.rect.left, RectOf(band).left);
        EXPECT_LE(button.rect.right, RectOf(band).right);
    }

    // The icon with its tip, then the clock at the area's right end.
    ASSERT_TRUE(WaitUntil([&] { return ShownChildrenOf(area, kTrayIconClass).size() == 1; }, 10000));
    std::vector<ChildWindow> icons = ShownChildrenOf(area, kTrayIconClass);
    EXPECT_EQ(kTip, icons[0].text);
    const HWND clock = OnlyChild(area, kClockClass);
    ASSERT_NE(nullptr, clock);
    EXPECT_TRUE(IsWindowVisible(clock));
    EXPECT_LE(icons[0].rect.right, RectOf(clock).left);
    EXPECT_LE(RectOf(clock).right, RectOf(area).right);
    // A minute may turn between the two readings: the clock follows.
    EXPECT_TRUE(WaitUntil([&] {
        GetWindowTextA(clock, text, sizeof(text));
        return ShortTimeNow() == text;
    }, 5000)) << "the clock shows \"" << text << "\" at " << ShortTimeNow();

    // What a screen reader reads of a task button, from this process: the
    // button's own object, marshalled from the shell (the standard object
    // of a window would answer with the client role).
    ReadObject read = ReadAccessible(buttons[0].window);
    EXPECT_EQ(S_OK, read.found);
    EXPECT_EQ(S_OK, read.named);
    EXPECT_EQ("Alpha", read.name);
    EXPECT_EQ(S_OK, read.roled);
    EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, read.role);

    // Real clicks switch between the two windows; the front one's button
    // is the pressed one.
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == beta; }, 10000));
    Click(CenterOf(buttons[0].rect));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 10000));
    Click(CenterOf(buttons[1].rect));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == beta; }, 10000));
    EXPECT_TRUE(WaitUntil(
        [&] { return Pressed(buttons[1].window) && !Pressed(buttons[0].window); }, 10000));

    // A click on the start button opens the start menu below the bar at the
    // button; Escape closes it, and the bar gives the foreground back. (The
    // items are not read here: another process's menu handle is of no use
    // in this one.)
    ASSERT_TRUE(Menus().empty());
    Click(CenterOf(RectOf(start)));
    ASSERT_TRUE(WaitUntil([&] { return Menus().size() == 1; }, 10000)) << "no menu for a click";
    RECT menu = RectOf(Menus()[0]);
    EXPECT_EQ(bar.bottom, menu.top);
    EXPECT_EQ(RectOf(start).left, menu.left);
    EXPECT_EQ(2u, PressKeys({VK_ESCAPE}));
    EXPECT_TRUE(WaitUntil([&] { return Menus().empty(); }, 10000)) << "Escape leaves it open";
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == beta; }, 10000));
    // A click right after that opens it again.
    Click(CenterOf(RectOf(start)));
    ASSERT_TRUE(WaitUntil([&] { return Menus().size() == 1; }, 10000))
        << "a click soon after Escape does nothing";
    EXPECT_EQ(2u, PressKeys({VK_ESCAPE}));
    EXPECT_TRUE(WaitUntil([&] { return Menus().empty(); }, 10000)) << "Escape leaves it open";
    // Ctrl+Esc opens it too; a click on the button closes it for good.
    EXPECT_EQ(4u, PressKeys({VK_CONTROL, VK_ESCAPE}));
    ASSERT_TRUE(WaitUntil([&] { return Menus().size() == 1; }, 10000)) << "no menu for Ctrl+Esc";
    Click(CenterOf(RectOf(start)));
    EXPECT_TRUE(WaitUntil([&] { return Menus().empty(); }, 10000)) << "the click leaves it open";
    PumpMessagesFor(1000);
    EXPECT_TRUE(Menus().empty()) << "the click that closed the menu opened it again";

    // WM_CLOSE to the desktop window ends the shell well.
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_FALSE(IsWindow(bar_));
}

// Every window of the shell, top-level or child, shown or not, and its
// message-only windows.
struct Walk {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK TakeWindow(HWND window, LPARAM context) {
    Walk* walk = reinterpret_cast<Walk*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == walk->process) walk->found.push_back(window);
    return TRUE;
}

std::vector<HWND> AllWindowsOf(DWORD process) {
    Walk walk{process, {}};
    WNDENUMPROC take = TakeWindow;
    EnumWindows(take, reinterpret_cast<LPARAM>(&walk));
    for (HWND only = nullptr; (only = FindWindowExA(HWND_MESSAGE, only, nullptr, nullptr)) != nullptr;)
        take(only, reinterpret_cast<LPARAM>(&walk));
    const size_t roots = walk.found.size();
    for (size_t i = 0; i < roots; ++i) {
        Walk children{process, {}};
        EnumChildWindows(walk.found[i], take, reinterpret_cast<LPARAM>(&children));
        walk.found.insert(walk.found.end(), children.found.begin(), children.found.end());
    }
    return walk.found;
}

std::string ClassOf(HWND window) {
    char name[128] = "";
    GetClassNameA(window, name, sizeof(name));
    return name;
}

// Another program posts each message whose parameter is a pointer, with a
// number that points nowhere, to every window of the shell, and sends it
// too: the shell reads none of them as a record, and ends well afterwards.
TEST_F(DefaultBar, NoWindowOfTheShellReadsAnotherProgramsPointer) {
    std::vector<HWND> windows = AllWindowsOf(shell_.Id());
    std::string classes;
    for (HWND window : windows) classes += ClassOf(window) + " ";
    for (const char* expected : {kDesktopClass, "Shell_TrayWnd", kBarClass, kStartClass, kQuickClass,
                                 kTaskBandClass, kTrayClass, kClockClass})
        EXPECT_NE(std::string::npos, classes.find(std::string(expected) + " ")) << classes;
    const UINT messages[] = {WM_NOTIFY,      WM_DRAWITEM,    WM_MEASUREITEM,
                             WM_DELETEITEM,  WM_COMPAREITEM, WM_HELP};
    int posted = 0, sent = 0;
    for (UINT message : messages) {
        for (HWND window : windows) {
            if (PostMessageA(window, message, 0, 16)) ++posted;
            if (PostMessageA(window, message, GetDlgCtrlID(window), 0x7FFF0000)) ++posted;
        }
    }
    // The platform carries these as they are from one program to another.
    for (UINT message : {WM_NOTIFY}) {
        for (HWND window : windows) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutA(window, message, 0, 16, SMTO_NORMAL, 5000, &answer)) ++sent;
        }
    }
    EXPECT_LT(0, posted) << "nothing could be posted";
    // The posts are handled in order, before this last one.
    ASSERT_TRUE(PostMessageA(desktop_, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode)) << classes;
    EXPECT_EQ(0u, exitCode) << "posted " << posted << ", sent " << sent << " to " << classes;
}

// The text of window's first child of class, or "".
std::string ChildText(HWND window, const char* cls) {
    HWND child = FindWindowExA(window, nullptr, cls, nullptr);
    char text[256] = "";
    if (child != nullptr)
        SendMessageTimeoutA(child, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                            SMTO_NORMAL, 2000, nullptr);
    return text;
}

class ManagedShell : public DefaultBar {
protected:
    ManagedShell() { managedShell_ = true; }
};

// Win+R on the real keyboard, a program's name typed and entered: the
// program comes to the front and takes the keys typed next.
TEST_F(ManagedShell, TheProgramStartedFromRunComesToTheFrontAndTakesTheKeyboard) {
    PressKeys({VK_LWIN, 'R'});
    HWND run = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (run = FindWindowA("#32770", "Run")) != nullptr; }));
    HWND combo = nullptr;
    HWND edit = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        combo = FindWindowExA(run, nullptr, "ComboBox", nullptr);
        edit = combo != nullptr ? FindWindowExA(combo, nullptr, "Edit", nullptr) : nullptr;
        return edit != nullptr && GetForegroundWindow() == run;
    })) << "the Run dialog is not in front: " << ClassOf(GetForegroundWindow()) << " is";
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    for (char c : std::string("NOTEPAD")) PressKeys({static_cast<WORD>(c)});
    ASSERT_TRUE(WaitUntil([&] { return ChildText(combo, "Edit") == "notepad"; }, 5000))
        << "the Run dialog holds \"" << ChildText(combo, "Edit") << "\"";
    PressKeys({VK_RETURN});
    HWND notepad = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (notepad = FindWindowA("Notepad", nullptr)) != nullptr && IsWindowVisible(notepad);
    }));
    DWORD process = 0;
    GetWindowThreadProcessId(notepad, &process);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notepad; }, 5000))
        << "the foreground is " << ClassOf(GetForegroundWindow()) << ", not Notepad";
    // Time for the shell's windows to take it back, as they did.
    PumpMessagesFor(1000);
    EXPECT_EQ(notepad, GetForegroundWindow()) << ClassOf(GetForegroundWindow());
    PressKeys({'Q'});
    PressKeys({'Z'});
    EXPECT_TRUE(WaitUntil([&] { return ChildText(notepad, "Edit") == "qz"; }, 5000))
        << "Notepad holds \"" << ChildText(notepad, "Edit") << "\"";
    if (HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process)) {
        TerminateProcess(handle, 0);
        WaitForSingleObject(handle, 5000);
        CloseHandle(handle);
    }
}


// Win+D minimizes every window and brings them back as they were, the
// front one in front; Win+M minimizes them all; the bar's Show Desktop
// button does what Win+D does.
TEST_F(DefaultBar, ShowTheDesktopByKeysAndByItsButtonAndBringTheWindowsBack) {
    HWND alpha = nullptr, beta = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAlphaAndBeta(&alpha, &beta));
    auto bothMinimized = [&] { return IsIconic(alpha) && IsIconic(beta); };
    auto bothShown = [&] {
        return !IsIconic(alpha) && !IsIconic(beta) && IsWindowVisible(alpha) && IsWindowVisible(beta);
    };
    // Restored where they were, not out of sight.
    auto onScreen = [&](HWND window) {
        RECT rect = RectOf(window);
        return rect.left > -1000 && rect.top > -1000 && rect.left < 2000 && rect.top < 2000;
    };

    PressKeys({VK_LWIN, 'D'});
    EXPECT_TRUE(WaitUntil(bothMinimized, 10000)) << "Win+D left a window shown";
    PressKeys({VK_LWIN, 'D'});
    EXPECT_TRUE(WaitUntil(bothShown, 10000)) << "the second Win+D brought nothing back";
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == beta; }, 5000)) << "Beta was in front";
    EXPECT_TRUE(onScreen(alpha));
    EXPECT_TRUE(onScreen(beta));

    PressKeys({VK_LWIN, 'M'});
    EXPECT_TRUE(WaitUntil(bothMinimized, 10000)) << "Win+M left a window shown";

    // The button: what was minimized comes back, then goes again.
    HWND button = FindWindowExA(OnlyChild(bar_, kShowDesktopClass), nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, button);
    char text[64] = "";
    GetWindowTextA(button, text, sizeof(text));
    EXPECT_STREQ("Show Desktop", text);
    Click(CenterOf(RectOf(button)));
    EXPECT_TRUE(WaitUntil(bothShown, 10000)) << "a click did not bring them back";
    Click(CenterOf(RectOf(button)));
    EXPECT_TRUE(WaitUntil(bothMinimized, 10000)) << "a click did not minimize them";
}

// The platform ends the session (its end-of-session messages to every window
// of the shell, then the process ended at once): the default bar and a bar
// opened in this session with Win+H are both written, where they are.
TEST_F(DefaultBar, TheEndOfTheSessionSavesEveryBarBeforeTheProcessIsEnded) {
    PostMessageA(desktop_, WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'H'));
    // Every top-level window of the shell, shown or not, of class wanted (or any).
    auto windowsOfShell = [&](const char* wanted) {
        std::vector<HWND> found;
        FindTopLevelWindow([&](HWND window, DWORD owner, const std::string& className) {
            if (owner == shell_.Id() && (wanted == nullptr || className == wanted))
                found.push_back(window);
            return false;
        });
        return found;
    };
    std::vector<HWND> bars;
    ASSERT_TRUE(WaitUntil([&] { return (bars = windowsOfShell(kBarClass)).size() == 2; }));
    HWND added = bars[0] == bar_ ? bars[1] : bars[0];
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(desktop_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));
    RECT defaultRect = {}, addedRect = {};
    // The new bar takes its place at the edge after it opened: below the
    // default bar, the two not overlapping.
    ASSERT_TRUE(WaitUntil([&] {
        GetWindowRect(bar_, &defaultRect);
        GetWindowRect(added, &addedRect);
        RECT both = {};
        return !IsRectEmpty(&addedRect) && !IntersectRect(&both, &defaultRect, &addedRect);
    }, 10000)) << "the new bar overlaps the default bar";
    PumpMessagesFor(300);
    GetWindowRect(bar_, &defaultRect);
    GetWindowRect(added, &addedRect);

    std::vector<HWND> windows = windowsOfShell(nullptr);
    DWORD_PTR allowed = 0;
    ASSERT_TRUE(SendMessageTimeoutA(desktop_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    20000, &allowed));
    EXPECT_NE(0u, allowed);
    for (HWND window : windows)
        SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &answer);
    shell_.Kill();
    ASSERT_TRUE(shell_.Wait(10000));

    DWORD autostart = 0, top = 0, left = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, &autostart));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, &top));
    EXPECT_EQ(1u, autostart);
    EXPECT_EQ(static_cast<DWORD>(defaultRect.top), top);
    size_t names = 0;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
        names += value.type == REG_SZ ? 1 : 0;
    EXPECT_EQ(static_cast<size_t>(kDefaultHostPluginCount), names);
    const std::string addedPath = std::string(kHostsPath) + "\\TeskBar (1)";
    autostart = top = left = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, addedPath, kHostAutostartValue, &autostart));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, addedPath, kHostTopValue, &top));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, addedPath, kHostLeftValue, &left));
    EXPECT_EQ(1u, autostart);
    EXPECT_EQ(static_cast<DWORD>(addedRect.top), top);
    EXPECT_EQ(static_cast<DWORD>(addedRect.left), left);
}

// How many pixels of the rectangle on the screen have colour.
int PixelsOf(const RECT& rect, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    int count = 0;
    for (LONG y = rect.top; y < rect.bottom; y += 2)
        for (LONG x = rect.left; x < rect.right; x += 2)
            if (GetPixel(screen, x, y) == colour) ++count;
    ReleaseDC(nullptr, screen);
    return count;
}

// A window asking for attention, as the platform tells the shell of it
// (its shell hook message, HSHELL_FLASH, to the task switcher window; Wine
// sends none for FlashWindowEx): its task button lights up until the user
// switches to the task.
TEST_F(DefaultBar, ATaskThatAsksForAttentionFlashesUntilTheUserSwitchesToIt) {
    HWND alpha = nullptr, beta = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAlphaAndBeta(&alpha, &beta));
    std::vector<ChildWindow> buttons = TaskButtons();
    ASSERT_EQ((std::vector<std::string>{"Alpha", "Beta"}), Texts(buttons));
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    ASSERT_EQ(0, PixelsOf(buttons[0].rect, highlight)) << "lit before anything asked";

    HWND switcher = FindWindowA("MSTaskSwWClass", nullptr);
    ASSERT_NE(nullptr, switcher);
    const UINT shellHook = RegisterWindowMessageA("SHELLHOOK");
    ASSERT_TRUE(PostMessageA(switcher, shellHook, HSHELL_FLASH, reinterpret_cast<LPARAM>(alpha)));
    const int lit = (buttons[0].rect.right - buttons[0].rect.left) *
                    (buttons[0].rect.bottom - buttons[0].rect.top) / 4 / 3;
    EXPECT_TRUE(WaitUntil([&] { return PixelsOf(buttons[0].rect, highlight) > lit; }, 5000))
        << "Alpha's button did not light up";
    // After its blinks it stays lit while the task is not in front.
    PumpMessagesFor(4500);
    EXPECT_GT(PixelsOf(buttons[0].rect, highlight), lit) << "it went out by itself";
    EXPECT_EQ(0, PixelsOf(buttons[1].rect, highlight)) << "Beta's lit too";

    // The user switches to it: it goes out for good.
    Click(CenterOf(buttons[0].rect));
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return PixelsOf(buttons[0].rect, highlight) == 0; }, 5000))
        << "still lit in front";
    // A window the list does not hold, and junk, are nothing to light.
    PostMessageA(switcher, shellHook, HSHELL_FLASH, 0x1234);
    PostMessageA(switcher, shellHook, HSHELL_FLASH, reinterpret_cast<LPARAM>(switcher));
    PumpMessagesFor(700);
    EXPECT_EQ(0, PixelsOf(buttons[1].rect, highlight));
    EXPECT_FALSE(shell_.Wait(0));
}


// A task's window menu opened from its button takes the keyboard: the
// program that shows it (Notepad here) comes to the front, so real keys
// work the menu.
TEST_F(DefaultBar, ATasksWindowMenuFromItsButtonTakesTheKeyboard) {
    ASSERT_TRUE(windows_.Start("task_windows.exe"));
    HWND alpha = ParseWindow(windows_.Ask("open Alpha 120 200 300 200"));
    ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 1; }, 10000));
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, sizeof(system));
    ChildProcess notepad;
    ASSERT_TRUE(notepad.Start(std::string(system) + "\\notepad.exe", "", false));
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        window = FindWindowA("Notepad", nullptr);
        return window != nullptr && Texts(TaskButtons()).size() == 2;
    }, 10000));
    std::vector<ChildWindow> buttons = TaskButtons();
    ASSERT_EQ(2u, buttons.size());
    // Alpha in front, Notepad behind it.
    Click(CenterOf(buttons[0].rect));
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 5000));
    auto menuShows = [&] {
        for (HWND menu : WindowsOf(notepad.Id(), "#32768"))
            if (IsWindowVisible(menu)) return true;
        return false;
    };
    Click(CenterOf(buttons[1].rect), true);
    ASSERT_TRUE(WaitUntil(menuShows, 5000)) << "no window menu";
    PumpMessagesFor(300);
    // Escape on the real keyboard closes it.
    PressKeys({VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return !menuShows(); }, 5000)) << "the menu did not get the key";
    for (HWND menu : WindowsOf(notepad.Id(), "#32768")) PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    notepad.Kill();
}


// Win+T puts the keyboard on the task buttons: arrows move, Enter switches,
// Escape gives the front back.
TEST_F(DefaultBar, WinTPutsTheKeyboardOnTheTaskButtons) {
    HWND alpha = nullptr, beta = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAlphaAndBeta(&alpha, &beta));

    PressKeys({VK_LWIN, 'T'});
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == bar_; }, 5000)) << "the bar is not in front";
    // On Beta's button (the front task's); one to the left is Alpha's.
    PressKeys({VK_LEFT});
    PressKeys({VK_RETURN});
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 5000)) << "Enter did not switch";

    // Escape leaves, and the window that was in front is in front again.
    PressKeys({VK_LWIN, 'T'});
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == bar_; }, 5000));
    PressKeys({VK_RIGHT});
    PressKeys({VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == alpha; }, 5000)) << "Escape did not give it back";
    EXPECT_FALSE(IsIconic(beta));
}


// The 16x16 picture at the left of a task button, as the screen shows it.
std::vector<COLORREF> ButtonIcon(const RECT& button) {
    std::vector<COLORREF> pixels;
    HDC screen = GetDC(nullptr);
    const LONG top = (button.top + button.bottom) / 2 - 8;
    for (LONG y = top; y < top + 16; ++y)
        for (LONG x = button.left + 4; x < button.left + 20; ++x)
            pixels.push_back(GetPixel(screen, x, y));
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Real programs of another process: their buttons show their own icons
// (under Wine, those of their programs' files), not one generic picture;
// also for programs that were there before the shell started, whose icons
// come only after their buttons were made.
TEST_F(DefaultBar, RealProgramsButtonsShowTheirOwnIcons) {
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, sizeof(system));
    ChildProcess notepad, mines;
    ASSERT_TRUE(notepad.Start(std::string(system) + "\\notepad.exe", "", false));
    ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 1; }, 10000));
    ASSERT_TRUE(mines.Start(std::string(system) + "\\winemine.exe", "", false));
    ASSERT_TRUE(WaitUntil([&] { return Texts(TaskButtons()).size() == 2; }, 10000));
    auto differ = [&] {
        std::vector<ChildWindow> buttons = TaskButtons();
        return buttons.size() == 2 && ButtonIcon(buttons[0].rect) != ButtonIcon(buttons[1].rect);
    };
    EXPECT_TRUE(WaitUntil(differ, 10000)) << "both buttons show the same picture";

    // The shell again, with the programs already there.
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer));
    ASSERT_TRUE(shell_.Wait(30000));
    ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
        bar_ = bars.empty() ? nullptr : bars[0];
        return bar_ != nullptr && OnlyChild(bar_, kTaskBandClass) != nullptr &&
               Texts(TaskButtons()).size() == 2;
    }, 30000));
    desktop_ = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner == shell_.Id() && className == kDesktopClass;
    });
    EXPECT_TRUE(WaitUntil(differ, 10000)) << "after a restart both show the same picture";
    notepad.Kill();
    mines.Kill();
}

}  // namespace
