// Keys and clicks a Windows user reaches for every day, against the whole
// shell with its default bar in the session a user has (a Wine virtual
// desktop), pressed on the X server's own keyboard and mouse and judged from
// this second process: Win+1 ... Win+9, Win+E, Win+B and the keyboard along
// the bar, the menu key on the desktop, tooltips, and a middle click or
// Shift+click on a task button.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

POINT CentreOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// The characters a window of this process received.
std::string g_typed;

LRESULT CALLBACK TypedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) g_typed += static_cast<char>(wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// The lines of a file, empty when there is none.
std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    char data[4096];
    DWORD read = 0;
    ReadFile(file, data, sizeof(data) - 1, &read, nullptr);
    CloseHandle(file);
    std::string line;
    for (DWORD i = 0; i < read; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (data[i] != '\r') {
            line += data[i];
        }
    }
    return lines;
}

class DeskBarKeys : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[MAX_PATH];
        ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
        starts_ = std::string(folder) + "corvane-task-windows-starts.txt";
        DeleteFileA(starts_.c_str());
        // The shell, and so what it starts, inherit it.
        SetEnvironmentVariableA("CORVANE_TASK_WINDOWS_STARTS", starts_.c_str());
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> bars = WindowsOf(shell_.Id(), "VarnetBar");
                bar_ = bars.empty() ? nullptr : bars[0];
                return bar_ != nullptr || shell_.Wait(0);
            },
            30000));
        ASSERT_NE(nullptr, bar_);
        const DWORD id = shell_.Id();
        desktop_ = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == "DesktopBackgroundClass";
        });
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        XKeyUp("shift super");
        for (HWND window : opened_)
            if (IsWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
        DWORD_PTR answer = 0;
        if (desktop_ != nullptr)
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell_.Wait(30000)) shell_.Kill();
        if (programs_.Id() != 0) {
            programs_.Command("exit", 5000);
            if (!programs_.Wait(5000)) programs_.Kill();
        }
        // The instances the shell started, by the ids they wrote.
        for (const std::string& line : LinesOf(starts_)) {
            const DWORD id = strtoul(line.c_str(), nullptr, 10);
            if (id == 0 || id == programs_.Id()) continue;
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
                TerminateProcess(process, 0);
                WaitForSingleObject(process, 5000);
                CloseHandle(process);
            }
        }
        if (tray_.Id() != 0) {
            tray_.Command("exit", 5000);
            if (!tray_.Wait(5000)) tray_.Kill();
        }
        SetEnvironmentVariableA("CORVANE_TASK_WINDOWS_STARTS", nullptr);
        DeleteFileA(starts_.c_str());
        if (typing_ != nullptr) DestroyWindow(typing_);
    }
    HWND Open(const std::string& title, int x) {
        const std::string answer =
            programs_.Command("open " + title + " " + std::to_string(x) + " 200 220 160");
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(answer.c_str(), nullptr, 10)));
    }
    HWND Foreground() {
        const std::string answer = programs_.Command("foreground");
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(answer.c_str(), nullptr, 10)));
    }
    bool Iconic(HWND window) { return programs_.Command("iconic " + TextFor(window)) == "1"; }
    static std::string TextFor(HWND window) {
        return std::to_string(static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    }
    // Three windows of the task program, with their buttons on the bar.
    void OpenThree() {
        ASSERT_TRUE(programs_.Start("task_windows.exe"));
        a_ = Open("Alpha", 60);
        b_ = Open("Bravo", 360);
        c_ = Open("Charlie", 660);
        ASSERT_TRUE(a_ && b_ && c_);
        ASSERT_TRUE(WaitUntil([&] { return Button("Charlie") != nullptr; }));
        ASSERT_TRUE(WaitUntil([&] { return Foreground() == c_; }));
    }
    HWND Button(const std::string& title) {
        for (HWND band = FindWindowExA(bar_, nullptr, "MoskinTaskBand", nullptr); band != nullptr;
             band = FindWindowExA(bar_, band, "MoskinTaskBand", nullptr)) {
            for (HWND button = FindWindowExA(band, nullptr, "MoskinTaskButton", nullptr);
                 button != nullptr;
                 button = FindWindowExA(band, button, "MoskinTaskButton", nullptr))
                if (IsWindowVisible(button) && TextOf(button) == title) return button;
        }
        return nullptr;
    }
    // A window of this process in front, taking the keys typed.
    void TypeIntoOwnWindow() {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = TypedProcedure;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "DeskBarKeysTyped";
        RegisterClassA(&cls);
        typing_ = CreateWindowExA(0, cls.lpszClassName, "typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  300, 300, 300, 200, nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(nullptr, typing_);
        // The shell's desktop can still take the front once as it starts:
        // the window is brought to the front again until a key reaches it.
        bool reached = false;
        for (int i = 0; i < 5 && !reached; ++i) {
            SetForegroundWindow(typing_);
            SetFocus(typing_);
            PumpMessagesFor(300);
            g_typed.clear();
            ASSERT_TRUE(XKeys("x"));
            reached = WaitUntil([&] { return g_typed == "x"; }, 2000);
        }
        ASSERT_TRUE(reached) << "the window takes keys";
        g_typed.clear();
    }
    // A visible window of class found, of another process than the shell.
    static HWND Visible(const char* className) {
        return FindTopLevelWindow([className](HWND window, DWORD, const std::string& name) {
            return name == className && IsWindowVisible(window);
        });
    }

    // The tray client with one icon per (id, tip, version), and their
    // windows on the bar.
    void PlaceIcons(const std::vector<std::pair<std::string, int>>& icons) {
        ASSERT_TRUE(tray_.Start("tray_client.exe"));
        char owner[32] = "";
        const std::string windows = tray_.Command("windows");
        ASSERT_EQ(1, sscanf(windows.c_str(), "windows %31s", owner)) << windows;
        owner_ = owner;
        int id = 1;
        for (const auto& icon : icons) {
            ASSERT_EQ("answer 1", tray_.Command("send 1 0 " + owner_ + " " + std::to_string(id) +
                                                " 5 " + std::to_string(kCallback) + " 0 " +
                                                icon.first));
            if (icon.second != 0) {
                ASSERT_EQ("answer 1", tray_.Command("setversion " + owner_ + " " +
                                                    std::to_string(id) + " " +
                                                    std::to_string(icon.second)));
            }
            ++id;
        }
        ASSERT_TRUE(WaitUntil([&] { return TrayIcons().size() == icons.size(); }));
        tray_.Command("received");
    }
    std::vector<HWND> TrayIcons() {
        std::vector<std::pair<LONG, HWND>> found;
        for (HWND band = FindWindowExA(bar_, nullptr, "MoskinTray", nullptr); band != nullptr;
             band = FindWindowExA(bar_, band, "MoskinTray", nullptr)) {
            for (HWND icon = FindWindowExA(band, nullptr, "MoskinTrayIcon", nullptr);
                 icon != nullptr; icon = FindWindowExA(band, icon, "MoskinTrayIcon", nullptr)) {
                RECT rect;
                GetWindowRect(icon, &rect);
                if (IsWindowVisible(icon)) found.push_back({rect.left, icon});
            }
        }
        std::sort(found.begin(), found.end());
        std::vector<HWND> icons;
        for (const auto& icon : found) icons.push_back(icon.second);
        return icons;
    }
    // The client's icons were told entry ("message:wParam:lParam") before long.
    bool Told(const std::string& entry) {
        return WaitUntil(
            [&] {
                heard_ += " " + tray_.Command("received") + " ";
                return heard_.find(" " + entry + " ") != std::string::npos;
            },
            10000);
    }
    // The shell's menu window while one shows, or null.
    HWND ShellMenu() {
        const DWORD id = shell_.Id();
        return FindTopLevelWindow([id](HWND window, DWORD process, const std::string& name) {
            return process == id && name == "#32768" && IsWindowVisible(window);
        });
    }
    static RECT RectOf(HWND window) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        return rect;
    }

    static constexpr UINT kCallback = WM_USER + 7;
    ChildProcess tray_;
    std::string owner_;
    std::string heard_;
    std::string starts_;
    RegistrySnapshot config_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    ChildProcess programs_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
    HWND typing_ = nullptr;
    HWND a_ = nullptr, b_ = nullptr, c_ = nullptr;
    std::vector<HWND> opened_;
};

TEST_F(DeskBarKeys, WinDigitRaisesTheNthButtonsTaskOrMinimizesItWhenInFront) {
    OpenThree();
    ASSERT_TRUE(XKeys("super+1"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == a_; }, 10000)) << "Win+1: the first task";
    ASSERT_TRUE(XKeys("super+1"));
    EXPECT_TRUE(WaitUntil([&] { return Iconic(a_); }, 10000)) << "Win+1 again minimizes it";
    ASSERT_TRUE(XKeys("super+2"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == b_; }, 10000)) << "Win+2: the second";
    ASSERT_TRUE(XKeys("super+1"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == a_ && !Iconic(a_); }, 10000))
        << "a minimized task comes back";
    ASSERT_TRUE(XKeys("super+9"));  // no ninth button: nothing
    PumpMessagesFor(300);
    EXPECT_EQ(a_, Foreground());
}

TEST_F(DeskBarKeys, WinEOpensTheFileManagerAndTypesNothing) {
    TypeIntoOwnWindow();
    ASSERT_EQ(nullptr, Visible("ExplorerWClass"));
    ASSERT_TRUE(XKeys("super+e"));
    HWND browser = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (browser = Visible("ExplorerWClass")) != nullptr; }, 15000))
        << "Wine's file manager opens";
    if (browser != nullptr) opened_.push_back(browser);
    PumpMessagesFor(300);
    EXPECT_EQ("", g_typed) << "the program in front gets no letter";
}

TEST_F(DeskBarKeys, AMiddleClickOrShiftClickOnATaskButtonStartsTheProgramAgain) {
    OpenThree();
    ASSERT_EQ(1u, LinesOf(starts_).size()) << "the test's own start";
    HWND button = Button("Bravo");
    ASSERT_NE(nullptr, button);
    ASSERT_TRUE(XClick(CentreOf(button), 2));
    EXPECT_TRUE(WaitUntil([&] { return LinesOf(starts_).size() == 2; }, 15000))
        << "a middle click starts another instance";
    ASSERT_TRUE(XKeyDown("shift"));
    ASSERT_TRUE(XClick(CentreOf(button), 1));
    ASSERT_TRUE(XKeyUp("shift"));
    EXPECT_TRUE(WaitUntil([&] { return LinesOf(starts_).size() == 3; }, 15000))
        << "so does a Shift+click";
    PumpMessagesFor(300);
    EXPECT_FALSE(Iconic(b_)) << "and neither switches to the task nor minimizes it";
}

}  // namespace

namespace {

std::string Entry(UINT message, unsigned long wParam, long lParam) {
    return std::to_string(message) + ":" + std::to_string(wParam) + ":" + std::to_string(lParam);
}

// Win+B puts the keyboard on the tray's icons: the arrows move, Enter and
// Space tell the icon's program as the tray's list does for its version
// (version 4: NIN_KEYSELECT at the icon's corner; version 3: NIN_KEYSELECT;
// older: a click of the right button), Shift+F10 and the menu key ask for its
// menu (WM_CONTEXTMENU, or a click of the right button), and Escape gives the
// front back. Nothing is typed into the program in front.
TEST_F(DeskBarKeys, WinBPutsTheKeysOnTheTrayIconsWhichTellTheirPrograms) {
    PlaceIcons({{"Old", 0}, {"Four", 4}, {"Three", 3}});
    const std::vector<HWND> icons = TrayIcons();
    TypeIntoOwnWindow();
    XMove({900, 700});
    ASSERT_TRUE(XKeys("super+b"));
    PumpMessagesFor(500);  // keys right after the front moves can be lost
    ASSERT_TRUE(XKeys("Right"));
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == typing_; }, 10000))
        << "Escape gives the front back";
    EXPECT_EQ("", g_typed) << "the program in front gets no letter";

    ASSERT_TRUE(XKeys("super+b"));
    PumpMessagesFor(500);
    // A program of the first icon version knows only the right button.
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(Told(Entry(kCallback, 1, WM_RBUTTONDOWN))) << heard_;
    EXPECT_TRUE(Told(Entry(kCallback, 1, WM_RBUTTONUP))) << heard_;
    heard_.clear();
    ASSERT_TRUE(XKeys("shift+F10"));
    EXPECT_TRUE(Told(Entry(kCallback, 1, WM_RBUTTONUP))) << heard_;

    ASSERT_TRUE(XKeys("Right"));
    ASSERT_TRUE(XKeys("space"));
    const RECT four = RectOf(icons[1]);
    const unsigned long corner = static_cast<unsigned long>(MAKELONG(four.left, four.top));
    EXPECT_TRUE(Told(Entry(kCallback, corner, MAKELPARAM(NIN_KEYSELECT, 2)))) << heard_;
    ASSERT_TRUE(XKeys("shift+F10"));
    EXPECT_TRUE(Told(Entry(kCallback, corner, MAKELPARAM(WM_CONTEXTMENU, 2)))) << heard_;

    ASSERT_TRUE(XKeys("Right"));
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(Told(Entry(kCallback, 3, NIN_KEYSELECT))) << heard_;
    ASSERT_TRUE(XKeys("Menu"));
    EXPECT_TRUE(Told(Entry(kCallback, 3, WM_CONTEXTMENU))) << heard_;

}

// Tab goes on from the task buttons (Win+T) to the tray's icons, the clock
// and Show Desktop; Shift+Tab goes back.
TEST_F(DeskBarKeys, TabGoesFromTheTaskButtonsToTheTrayAndOnToShowDesktop) {
    OpenThree();
    PlaceIcons({{"Old", 0}});
    ASSERT_TRUE(XKeys("super+t"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("Tab"));
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(Told(Entry(kCallback, 1, WM_RBUTTONUP))) << "the tray's icon has the keys";
    // Back to the task buttons: Enter switches to the focused task.
    ASSERT_TRUE(XKeys("super+b"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("shift+Tab"));
    ASSERT_TRUE(XKeys("Home"));
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == a_; }, 10000)) << "the first task button";
    // On past the icon and the clock: Show Desktop minimizes every window.
    ASSERT_TRUE(XKeys("super+b"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("Tab"));
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(WaitUntil([&] { return Iconic(a_) && Iconic(b_) && Iconic(c_); }, 10000))
        << "Show Desktop has the keys";
}

// The focus events of windows of one process, taken as they come.
std::vector<HWND> g_focused;

void CALLBACK OnFocusEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                           DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) g_focused.push_back(window);
}

// Shift+Tab from the task buttons (Win+T) puts the keys on the start button,
// which shows a focus mark and tells screen readers; nothing comes before
// it. Enter opens the start menu, Escape closes it and gives the front back,
// and Tab from the start button goes on to the task buttons. Another
// program cannot hand it the keys.
TEST_F(DeskBarKeys, ShiftTabReachesTheStartButtonWhoseEnterOpensTheMenuAndTabGoesOn) {
    OpenThree();
    HWND start = FindWindowExA(bar_, nullptr, "MoskinStartButton", nullptr);
    ASSERT_NE(nullptr, start);
    const RECT area = RectOf(start);
    // The ask that passes the keys along, from another program: to the start
    // button, the task buttons and the tray, sent or posted.
    const UINT takeKeys = RegisterWindowMessageA("MoskinTakeKeys");
    for (HWND stop : {start, FindWindowExA(bar_, nullptr, "MoskinTaskBand", nullptr),
                      FindWindowExA(bar_, nullptr, "MoskinTray", nullptr)}) {
        DWORD_PTR answer = 1;
        ASSERT_TRUE(SendMessageTimeoutA(stop, takeKeys, 1, 0, SMTO_NORMAL, 5000, &answer));
        EXPECT_EQ(0u, answer) << "not from another program";
        PostMessageA(stop, takeKeys, 1, 0);
    }
    ASSERT_TRUE(XMove({900, 700}));
    PumpMessagesFor(500);
    EXPECT_EQ(c_, Foreground()) << "the front stays where it was";
    ScreenShot unfocused;
    ASSERT_TRUE(unfocused.Take());

    g_focused.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                         OnFocusEvent, shell_.Id(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(XKeys("super+t"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("shift+Tab"));
    ASSERT_TRUE(XKeys("shift+Tab"));  // nothing before it: it keeps the keys
    ScreenShot focused;
    EXPECT_TRUE(WaitUntil([&] { return focused.Take() && unfocused.Differing(focused, area) > 0; },
                          10000))
        << "the start button shows its focus mark";
    EXPECT_NE(nullptr, hook);
    EXPECT_TRUE(WaitUntil(
        [&] { return std::find(g_focused.begin(), g_focused.end(), start) != g_focused.end(); },
        5000))
        << "its focus is told to screen readers";
    if (hook != nullptr) UnhookWinEvent(hook);
    ASSERT_TRUE(XKeys("Return"));
    HWND menu = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (menu = ShellMenu()) != nullptr; }, 10000))
        << "Enter opens the start menu";
    PumpMessagesFor(500);
    EXPECT_EQ(menu, ShellMenu()) << "and it stays open";
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return ShellMenu() == nullptr; }, 10000)) << "Escape closes it";
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == c_; }, 10000))
        << "the front goes back to the window that had it";
    ScreenShot after;
    EXPECT_TRUE(WaitUntil([&] { return after.Take() && unfocused.Differing(after, area) == 0; },
                          10000))
        << "the focus mark goes with the keys";

    ASSERT_TRUE(XKeys("super+t"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("shift+Tab"));
    ASSERT_TRUE(XKeys("Tab"));
    ASSERT_TRUE(XKeys("Return"));
    EXPECT_TRUE(WaitUntil([&] { return Foreground() == a_; }, 10000))
        << "Tab from the start button reaches the first task button";
}

// The menu key on a task button opens the task's window menu at the button,
// not at the pointer.
TEST_F(DeskBarKeys, AWindowMenuAskedForFromTheKeyboardOpensAtItsButton) {
    OpenThree();
    ASSERT_TRUE(XMove({900, 700}));
    ASSERT_TRUE(XKeys("super+t"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("Menu"));
    const RECT button = RectOf(Button("Charlie"));
    std::string request;
    EXPECT_TRUE(WaitUntil(
        [&] {
            request = programs_.Command("menurequest " + TextFor(c_));
            return request != "0 0 0";
        },
        10000));
    const long at = static_cast<long>(MAKELONG(button.left, button.bottom));
    EXPECT_EQ("787 0 " + std::to_string(at), request) << "at the button's lower left corner";
}

// The keyboard on the clock shows as a focus mark around it, gone again
// once the keys moved on to an icon.
TEST_F(DeskBarKeys, TheClockShowsWhenTheKeyboardIsOnIt) {
    PlaceIcons({{"Old", 0}});
    HWND clock = FindWindowExA(FindWindowExA(bar_, nullptr, "MoskinTray", nullptr), nullptr,
                               "MoskinClock", nullptr);
    ASSERT_NE(nullptr, clock);
    const RECT rect = RectOf(clock);
    // The clock's rim, where only a mark is drawn, never its text.
    auto rimDiffers = [&](const ScreenShot& one, const ScreenShot& other) {
        int count = 0;
        for (LONG x = rect.left + 1; x < rect.right - 1; ++x)
            for (LONG y : {rect.top + 1, rect.bottom - 2})
                if (one.At(x, y) != other.At(x, y)) ++count;
        return count;
    };
    PumpMessagesFor(300);
    ScreenShot plain, shot;
    ASSERT_TRUE(plain.Take());
    ASSERT_TRUE(XKeys("super+b"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("End"));
    EXPECT_TRUE(WaitUntil([&] { return shot.Take() && rimDiffers(plain, shot) > 10; }, 5000))
        << "no mark on the clock";
    ASSERT_TRUE(XKeys("Home"));
    EXPECT_TRUE(WaitUntil([&] { return shot.Take() && rimDiffers(plain, shot) == 0; }, 5000))
        << "the mark stayed";
    ASSERT_TRUE(XKeys("Escape"));
}

// The menu key on the clock opens the bar's own menu there; with the
// desktop in front it opens the desktop's menu.
TEST_F(DeskBarKeys, TheMenuKeyOpensTheBarsMenuAtTheClockAndTheDesktopsMenu) {
    PlaceIcons({{"Old", 0}});
    ASSERT_TRUE(XKeys("super+b"));
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("End"));
    ASSERT_TRUE(XKeys("Menu"));
    HWND menu = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (menu = ShellMenu()) != nullptr; }, 10000))
        << "the bar's menu";
    HWND clock = FindWindowExA(FindWindowExA(bar_, nullptr, "MoskinTray", nullptr), nullptr,
                               "MoskinClock", nullptr);
    ASSERT_NE(nullptr, clock);
    if (menu != nullptr) {
        EXPECT_EQ(RectOf(bar_).bottom, RectOf(menu).top) << "below the bar";
        // At the clock at the right end, not at the bar's grip at the left.
        EXPECT_GT(RectOf(menu).right, RectOf(clock).left);
        EXPECT_GT(RectOf(menu).left, GetSystemMetrics(SM_CXSCREEN) / 2);
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(WaitUntil([&] { return ShellMenu() == nullptr; }, 10000));
    }

    ASSERT_TRUE(XClick({500, 500}));  // the desktop
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("Menu"));
    EXPECT_TRUE(WaitUntil([&] { return (menu = ShellMenu()) != nullptr; }, 10000))
        << "the desktop's menu";
    if (menu != nullptr) {
        EXPECT_EQ(RectOf(bar_).bottom, RectOf(menu).top) << "at the work area's corner";
        EXPECT_EQ(0, RectOf(menu).left);
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

}  // namespace

namespace {

// A tooltip never stays over a window the user has just opened: the tip of
// the task button under the pointer goes when a program opens a window, and
// stays away while the pointer stays; over another button tips show again.
TEST_F(DeskBarKeys, ATooltipGoesWhenAWindowOpensAndStaysAwayUntilThePointerMovesOn) {
    OpenThree();
    const DWORD id = shell_.Id();
    auto tip = [id] {
        return FindTopLevelWindow([id](HWND window, DWORD process, const std::string& name) {
            return process == id && name == "tooltips_class32" && IsWindowVisible(window);
        });
    };
    ASSERT_TRUE(XMove(CentreOf(Button("Bravo"))));
    ASSERT_TRUE(WaitUntil([&] { return tip() != nullptr; }, 10000)) << "the button's tip shows";
    const std::string opened = programs_.Command("open Delta 600 400 220 160");
    ASSERT_NE(0ul, strtoul(opened.c_str(), nullptr, 10));
    EXPECT_TRUE(WaitUntil([&] { return tip() == nullptr; }, 3000)) << "the tip goes";
    bool shownAgain = false;
    for (int i = 0; i < 15 && !shownAgain; ++i) {
        PumpMessagesFor(100);
        shownAgain = tip() != nullptr;
    }
    EXPECT_FALSE(shownAgain) << "it stays away while the pointer stays over the button";
    ASSERT_TRUE(XMove(CentreOf(Button("Alpha"))));
    EXPECT_TRUE(WaitUntil([&] { return tip() != nullptr; }, 10000)) << "over another button it shows";
}

}  // namespace
