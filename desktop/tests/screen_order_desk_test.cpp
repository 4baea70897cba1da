// The whole shell in the session a user has (a Wine virtual desktop), where
// the screen can show another order than the window list: worked with the X
// server's own pointer and keys, and judged by the display's pixels and by
// the window list as this second process reads it. The desktop stays below
// the programs when clicked, the bar and its menus stay in front of them,
// Show Desktop gives back the order, the front window and the keyboard it
// took, and a minimize hands the keyboard on.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kStartClass[] = "MoskinStartButton";
const char kTaskBandClass[] = "MoskinTaskBand";
const char kTaskButtonClass[] = "MoskinTaskButton";
const char kShowDesktopClass[] = "MoskinShowDesktopButton";
const char kDesktopClass[] = "DesktopBackgroundClass";
const char kMenuClass[] = "#32768";

// The colours of the test's windows; none is the desktop's or the bar's.
const COLORREF kRed = RGB(200, 30, 40);
const COLORREF kGreen = RGB(30, 170, 60);
const COLORREF kBlue = RGB(40, 60, 210);

struct Search {
    const char* className;
    const char* text;
    HWND found;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    char name[64] = "", text[256] = "";
    GetClassNameA(child, name, sizeof(name));
    GetWindowTextA(child, text, sizeof(text));
    if (lstrcmpA(name, search->className) != 0) return TRUE;
    if (search->text != nullptr && lstrcmpA(text, search->text) != 0) return TRUE;
    search->found = child;
    return FALSE;
}

HWND Descendant(HWND parent, const char* className, const char* text = nullptr) {
    Search search = {className, text, nullptr};
    if (parent != nullptr) EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

RECT RectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

POINT CentreOf(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

HWND ParseHandle(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(text.c_str(), nullptr, 10)));
}

// The windows among these in the order of the window list, top first.
std::vector<HWND> ListOrder(const std::vector<HWND>& windows) {
    std::vector<HWND> order;
    for (HWND window = GetTopWindow(nullptr); window != nullptr;
         window = GetWindow(window, GW_HWNDNEXT))
        for (HWND wanted : windows)
            if (window == wanted) order.push_back(window);
    return order;
}

bool ListedAbove(HWND upper, HWND lower) {
    std::vector<HWND> order = ListOrder({upper, lower});
    return order.size() == 2 && order[0] == upper;
}

std::string Hex(COLORREF colour) {
    char text[16];
    snprintf(text, sizeof(text), "%06lX", static_cast<unsigned long>(colour));
    return text;
}

class ScreenOrder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
                bar_ = bars.empty() ? nullptr : bars[0];
                start_ = Descendant(bar_, kStartClass);
                showDesktop_ = Descendant(bar_, kShowDesktopClass);
                return (start_ != nullptr && showDesktop_ != nullptr &&
                        IsWindowVisible(showDesktop_)) ||
                       shell_.Wait(0);
            },
            30000));
        ASSERT_NE(nullptr, showDesktop_) << "the shell shows its default bar";
        const DWORD id = shell_.Id();
        desktop_ = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == kDesktopClass;
        });
        ASSERT_NE(nullptr, desktop_);
        // The start button as it shows with nothing over it, once painted.
        startArea_ = RectOf(start_);
        ScreenShot earlier;
        ASSERT_TRUE(WaitUntil([&] {
            PumpMessagesFor(100);
            const bool steady = earlier.Width() != 0 && clean_.Take() &&
                                earlier.Differing(clean_, startArea_) == 0 &&
                                clean_.At(CentreOf(startArea_)) != clean_.At(700, 500);
            if (!steady) earlier.Take();
            return steady;
        }));
    }
    void TearDown() override {
        for (ChildProcess& program : programs_)
            if (program.Id() != 0) program.Command("exit", 10000);
        DWORD_PTR answer = 0;
        if (desktop_ != nullptr)
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell_.Wait(30000)) shell_.Kill();
        if (HasFailure() && last_.Width() != 0) {
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            for (char& c : name)
                if (c == '/') c = '-';
            const std::string file = "/tmp/corvane-screen-order-" + name + ".png";
            if (last_.SavePng(file)) printf("the last screen: %s\n", file.c_str());
        }
    }

    // A window of a program of the tests' own (the first one unless told)
    // filled with colour, in front once its task button shows.
    HWND Open(const char* title, int x, int y, int width, int height, COLORREF colour,
              int program = 0) {
        ChildProcess& other = programs_[program];
        if (other.Id() == 0) {
            EXPECT_TRUE(other.Start(ProgramPath("task_windows.exe")));
            EXPECT_EQ("pong", other.Command("ping"));
        }
        const std::string reply = other.Command(
            std::string("opencolour ") + title + " " + std::to_string(x) + " " +
            std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height) + " " +
            std::to_string(GetRValue(colour)) + " " + std::to_string(GetGValue(colour)) + " " +
            std::to_string(GetBValue(colour)));
        HWND window = ParseHandle(reply);
        EXPECT_TRUE(IsWindow(window)) << reply;
        opened_.push_back({window, &other});
        EXPECT_TRUE(WaitUntil([&] { return TaskButton(title) != nullptr; }, 10000))
            << "no task button for " << title;
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == window; }, 5000));
        return window;
    }
    // Asks the program of a window opened with Open about it ("typed", "hang").
    std::string Ask(const std::string& verb, HWND window, const std::string& more = "") {
        for (const Opened& opened : opened_)
            if (opened.window == window)
                return opened.program->Command(verb + " " +
                                               std::to_string(reinterpret_cast<UINT_PTR>(window)) +
                                               (more.empty() ? "" : " " + more));
        return "error unknown window";
    }
    // The plugins' windows of the first bar.
    std::vector<HWND> ChildrenOfBar() {
        std::vector<HWND> children;
        for (HWND child = FindWindowExA(bar_, nullptr, nullptr, nullptr); child != nullptr;
             child = FindWindowExA(bar_, child, nullptr, nullptr))
            children.push_back(child);
        return children;
    }
    HWND TaskButton(const char* title) {
        return Descendant(Descendant(bar_, kTaskBandClass), kTaskButtonClass, title);
    }
    bool Pressed(HWND button) {
        return button != nullptr && (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
    }
    // A point well inside the window's client area, at the fractions given.
    POINT Inside(HWND window, double across = 0.5, double down = 0.5) {
        RECT client = {};
        GetClientRect(window, &client);
        POINT at = {static_cast<LONG>(client.right * across), static_cast<LONG>(client.bottom * down)};
        ClientToScreen(window, &at);
        return at;
    }
    std::string Typed(HWND window) { return Ask("typed", window); }
    bool ShellInFront() {
        DWORD process = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &process);
        return process == shell_.Id();
    }
    std::vector<HWND> ShellMenus() { return WindowsOf(shell_.Id(), kMenuClass); }
    // Waits for the shell to show count menus at least; the last one opened.
    HWND MenuOpens(size_t count = 1) {
        HWND menu = nullptr;
        WaitUntil(
            [&] {
                std::vector<HWND> menus = ShellMenus();
                menu = menus.size() >= count ? menus[0] : nullptr;
                return menu != nullptr;
            },
            5000);
        return menu;
    }
    bool MenusClose() {
        return WaitUntil([&] { return ShellMenus().empty(); }, 5000);
    }
    std::vector<HWND> Bars() { return WindowsOf(shell_.Id(), kBarClass); }
    // A point of a bar's own area, the gripper at its left end.
    POINT OwnAreaOf(HWND bar) {
        const RECT rect = RectOf(bar);
        return {rect.left + 3, (rect.top + rect.bottom) / 2};
    }
    bool NoneOf(const ScreenShot& shot, const RECT& area, COLORREF colour) {
        return shot.Count(area, colour) == 0;
    }

    // Waits for check to hold on two shots a quarter second apart, after the
    // screen had a moment to settle; the last shot is kept for a failure.
    bool ShowsSteadily(const std::function<bool(const ScreenShot&)>& check) {
        PumpMessagesFor(300);
        int held = 0;
        return WaitUntil(
            [&] {
                if (!last_.Take()) return false;
                held = check(last_) ? held + 1 : 0;
                if (held < 2) PumpMessagesFor(250);
                return held >= 2;
            },
            6000);
    }
    bool StartButtonShows(const ScreenShot& shot) { return clean_.Differing(shot, startArea_) == 0; }

    RegistrySnapshot config_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    ChildProcess programs_[3];
    struct Opened {
        HWND window;
        ChildProcess* program;
    };
    std::vector<Opened> opened_;
    HWND bar_ = nullptr;
    HWND start_ = nullptr;
    HWND showDesktop_ = nullptr;
    HWND desktop_ = nullptr;
    RECT startArea_ = {};
    ScreenShot clean_;  // the screen with the bar and nothing else
    ScreenShot last_;
};

// A click on the empty desktop deactivates the front window and takes the
// keyboard, but the desktop stays below it on the screen and in the list.
TEST_F(ScreenOrder, ADesktopClickLeavesTheWindowsInFrontAndTakesTheKeyboard) {
    HWND red = Open("Red", 100, 150, 360, 300, kRed);
    const POINT inside = Inside(red);
    ASSERT_TRUE(Pressed(TaskButton("Red")));

    ASSERT_TRUE(XClick({800, 550}));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() != red; }, 5000))
        << "the click did not take the front";
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return shot.At(inside) == kRed && StartButtonShows(shot);
    })) << "at the window's middle the screen shows " << Hex(last_.At(inside));
    EXPECT_TRUE(ListedAbove(red, desktop_)) << "the desktop went over the window in the list";
    EXPECT_TRUE(ShellInFront());
    EXPECT_TRUE(WaitUntil([&] { return !Pressed(TaskButton("Red")); }, 5000));
    ASSERT_TRUE(XType("q"));
    PumpMessagesFor(500);
    EXPECT_EQ(":", Typed(red)) << "the keys went to the window the click left";
}

// The desktop's menu opens over the programs' windows, not over a desktop
// that took their place.
TEST_F(ScreenOrder, TheDesktopMenuOpensOverTheWindows) {
    HWND red = Open("Red", 100, 150, 360, 300, kRed);
    const POINT inside = Inside(red);
    ASSERT_TRUE(XClick({800, 300}, 3));
    HWND menu = MenuOpens();
    ASSERT_NE(nullptr, menu) << "no desktop menu";
    const RECT menuArea = RectOf(menu);
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return shot.At(inside) == kRed && shot.Count(menuArea, clean_.At(CentreOf(menuArea))) <
                                               (menuArea.right - menuArea.left) *
                                                   (menuArea.bottom - menuArea.top) / 2;
    })) << "at the window's middle the screen shows " << Hex(last_.At(inside));
    EXPECT_TRUE(ListedAbove(red, desktop_));
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(MenusClose());
}

// With every window minimized, a click on the desktop leaves the bar on the
// screen.
TEST_F(ScreenOrder, ADesktopClickAfterWinMLeavesTheBarInFront) {
    HWND red = Open("Red", 100, 150, 360, 300, kRed);
    ASSERT_TRUE(XKeys("super+m"));
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(red) != FALSE; }, 5000));
    // Whatever the shell does after a window opened is over by then.
    PumpMessagesFor(2000);
    ASSERT_TRUE(XClick({800, 550}));
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) { return StartButtonShows(shot); }))
        << "the start button is not on the screen";
    EXPECT_TRUE(ListedAbove(bar_, desktop_));
}

// A window that lies under the bar's strip, minimized and brought back from
// its button, takes the keys and shows below the bar; the start button there
// takes the click and its menu opens in front of the window.
TEST_F(ScreenOrder, AWindowBroughtBackFromItsButtonTakesTheKeysBelowTheBarAndTheStartMenu) {
    HWND red = Open("Red", 0, 0, 420, 320, kRed);
    ASSERT_TRUE(ShowsSteadily([&](const ScreenShot& shot) { return StartButtonShows(shot); }))
        << "the window opened over the bar";
    ASSERT_TRUE(XClick(CentreOf(RectOf(TaskButton("Red")))));
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(red) != FALSE; }, 5000)) << "not minimized";
    PumpMessagesFor(600);  // not a double click
    ASSERT_TRUE(XClick(CentreOf(RectOf(TaskButton("Red")))));
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(red) && GetForegroundWindow() == red; }, 5000))
        << "not brought back";
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return StartButtonShows(shot) && shot.At(Inside(red)) == kRed;
    })) << "the window covers the bar";
    ASSERT_TRUE(XType("r"));
    EXPECT_TRUE(WaitUntil([&] { return Typed(red) == ":r"; }, 5000))
        << "the keys did not follow the window brought back: " << Typed(red);

    ASSERT_TRUE(XClick(CentreOf(startArea_)));
    HWND menu = MenuOpens();
    ASSERT_NE(nullptr, menu) << "the click did not reach the start button";
    const RECT menuArea = RectOf(menu);
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) { return shot.Count(menuArea, kRed) == 0; }))
        << "the window shows over the start menu";
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(MenusClose());
}

// After a new bar opened or a plugin was added, the desktop is still below the
// programs and the bars, also once it is clicked.
struct BarChangeCase {
    const char* name;
    const char* menuKeys;  // typed in the first bar's menu; Win+H when null
};

void PrintTo(const BarChangeCase& row, std::ostream* os) {
    *os << row.name;
}

class AfterABarChange : public ScreenOrder, public ::testing::WithParamInterface<BarChangeCase> {};

TEST_P(AfterABarChange, TheDesktopStaysBelowTheWindowsAndTheBars) {
    HWND red = Open("Red", 100, 150, 360, 300, kRed);
    const POINT inside = Inside(red);
    const size_t plugins = ChildrenOfBar().size();
    if (GetParam().menuKeys == nullptr) {
        ASSERT_TRUE(XKeys("super+h"));
    } else {
        ASSERT_TRUE(XClick(OwnAreaOf(bar_), 3));
        ASSERT_NE(nullptr, MenuOpens()) << "no bar menu";
        ASSERT_TRUE(XKeys(GetParam().menuKeys));
    }
    ASSERT_TRUE(WaitUntil([&] { return Bars().size() == 2 || ChildrenOfBar().size() > plugins; }, 10000))
        << "no new bar nor plugin";
    ASSERT_TRUE(MenusClose());
    auto shown = [&](const ScreenShot& shot) {
        return shot.At(inside) == kRed && StartButtonShows(shot);
    };
    EXPECT_TRUE(ShowsSteadily(shown)) << "at the window's middle the screen shows " << Hex(last_.At(inside));
    ASSERT_TRUE(XClick({800, 550}));
    EXPECT_TRUE(ShowsSteadily(shown)) << "after a click on the desktop the window's middle shows "
                                      << Hex(last_.At(inside));
    EXPECT_TRUE(ListedAbove(red, desktop_));
    for (HWND bar : Bars()) EXPECT_TRUE(ListedAbove(bar, desktop_));
}

INSTANTIATE_TEST_SUITE_P(Cases, AfterABarChange,
                         ::testing::Values(BarChangeCase{"NewBarByWinH", nullptr},
                                           BarChangeCase{"AddPluginFromTheBarsMenu", "a Return"}),
                         [](const ::testing::TestParamInfo<BarChangeCase>& info) {
                             return std::string(info.param.name);
                         });

// A program that docks a window at the top edge and takes it away again: a
// click on the desktop afterwards leaves the bar on the screen.
TEST_F(ScreenOrder, ADesktopClickAfterAnAppbarCameAndWentLeavesTheBar) {
    ChildProcess appbars;
    ASSERT_TRUE(appbars.Start(ProgramPath("appbar_client.exe")));
    const std::string window = appbars.Command("window 0 30 1024 70").substr(7);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    auto send = [&](DWORD message, UINT edge, const RECT& rect) {
        return appbars.Command("send 64 " + std::to_string(message) + " " + window + " " +
                               std::to_string(edge) + " " + std::to_string(rect.left) + " " +
                               std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
                               std::to_string(rect.bottom) + " 0 own");
    };
    ASSERT_EQ("answer 1", send(ABM_NEW, 0, RECT{}).substr(0, 8));
    ASSERT_EQ("answer 1", send(ABM_SETPOS, ABE_TOP, RECT{0, 0, width, 40}).substr(0, 8));
    PumpMessagesFor(500);
    ASSERT_EQ("answer 1", send(ABM_REMOVE, 0, RECT{}).substr(0, 8));
    ASSERT_EQ("ok", appbars.Command("close " + window));
    startArea_ = RectOf(start_);
    ASSERT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return clean_.Differing(shot, startArea_) == 0 ||
               (clean_ = shot, false);  // the bar went back where it was
    }));
    ASSERT_TRUE(XClick({800, 550}));
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) { return StartButtonShows(shot); }))
        << "the bar's strip does not show the bar";
    EXPECT_TRUE(ListedAbove(bar_, desktop_));
    appbars.Command("exit", 10000);
}

// The start menu stays in front of a window that opens while it is open.
TEST_F(ScreenOrder, TheStartMenuStaysInFrontOfAWindowThatOpensOverIt) {
    ASSERT_TRUE(XClick(CentreOf(startArea_)));
    HWND menu = MenuOpens();
    ASSERT_NE(nullptr, menu) << "no start menu";
    const RECT menuArea = RectOf(menu);
    ChildProcess& other = programs_[0];
    ASSERT_TRUE(other.Start(ProgramPath("task_windows.exe")));
    HWND late = ParseHandle(other.Command("opencolour Late " + std::to_string(menuArea.left) + " " +
                                          std::to_string(menuArea.top) + " 400 400 200 30 40"));
    ASSERT_TRUE(IsWindow(late));
    ASSERT_FALSE(ShellMenus().empty()) << "the menu closed";
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) { return NoneOf(shot, menuArea, kRed); }))
        << "the new window shows over the start menu";
    // The new window took the keyboard; a click elsewhere closes the menu.
    ASSERT_TRUE(XClick({800, 550}));
    EXPECT_TRUE(MenusClose());
}

// Three programs' windows in an order that is not the one they opened in, the
// user in the one that opened first: showing the desktop and then the windows
// again gives back the order, the front and the keyboard, also when the
// program of the lowest window is busy for a moment as they come back.
struct ToggleCase {
    const char* name;
    bool button;  // the bar's Show Desktop button, else Win+D
};

void PrintTo(const ToggleCase& row, std::ostream* os) {
    *os << row.name;
}

class ShowDesktopTwice : public ScreenOrder, public ::testing::WithParamInterface<ToggleCase> {
protected:
    bool Toggle() {
        if (GetParam().button) return XClick(CentreOf(RectOf(showDesktop_)));
        return XKeys("super+d");
    }
};

TEST_P(ShowDesktopTwice, GivesBackTheOrderTheFrontAndTheKeyboard) {
    HWND red = Open("Red", 100, 100, 320, 240, kRed, 0);
    HWND green = Open("Green", 220, 180, 320, 240, kGreen, 1);
    HWND blue = Open("Blue", 340, 260, 320, 240, kBlue, 2);
    // Red to the front, as the user clicks it.
    ASSERT_TRUE(XClick(Inside(red, 0.3, 0.5)));
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == red; }, 5000));
    const std::vector<HWND> order = {red, blue, green};
    ASSERT_TRUE(WaitUntil([&] { return ListOrder(order) == order; }, 5000));
    // Where they overlap: red over blue over green.
    const POINT redOverAll = {390, 310}, blueOverGreen = {480, 390}, greenAlone = {260, 400};
    ASSERT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return shot.At(redOverAll) == kRed && shot.At(blueOverGreen) == kBlue &&
               shot.At(greenAlone) == kGreen;
    }));

    ASSERT_TRUE(Toggle());
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(red) && IsIconic(green) && IsIconic(blue); }, 5000));
    PumpMessagesFor(600);
    ASSERT_EQ("ok", Ask("hang", green, "800"));
    ASSERT_TRUE(Toggle());
    ASSERT_TRUE(WaitUntil([&] { return !IsIconic(red) && !IsIconic(green) && !IsIconic(blue); }, 5000));

    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return shot.At(redOverAll) == kRed && shot.At(blueOverGreen) == kBlue &&
               shot.At(greenAlone) == kGreen;
    })) << "the screen shows " << Hex(last_.At(redOverAll)) << " " << Hex(last_.At(blueOverGreen))
        << " " << Hex(last_.At(greenAlone));
    EXPECT_TRUE(WaitUntil([&] { return ListOrder(order) == order; }, 3000))
        << "the window list has another order";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == red; }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return Pressed(TaskButton("Red")); }, 3000));
    ASSERT_TRUE(XType("z"));
    EXPECT_TRUE(WaitUntil([&] { return Typed(red) == ":z"; }, 5000)) << Typed(red);
    EXPECT_EQ(":", Typed(green));
    EXPECT_EQ(":", Typed(blue));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowDesktopTwice,
                         ::testing::Values(ToggleCase{"WinD", false},
                                           ToggleCase{"ShowDesktopButton", true}),
                         [](const ::testing::TestParamInfo<ToggleCase>& info) {
                             return std::string(info.param.name);
                         });

// A minimize of the front window, from its button or by its program (as its
// minimize box does), gives the front and the keyboard to the next window in
// the order.
struct MinimizeCase {
    const char* name;
    bool button;  // the task button, else the program itself
};

void PrintTo(const MinimizeCase& row, std::ostream* os) {
    *os << row.name;
}

class AMinimize : public ScreenOrder, public ::testing::WithParamInterface<MinimizeCase> {};

TEST_P(AMinimize, HandsTheKeyboardToTheNextWindow) {
    HWND red = Open("Red", 100, 100, 320, 240, kRed);
    HWND green = Open("Green", 220, 180, 320, 240, kGreen);
    if (GetParam().button)
        ASSERT_TRUE(XClick(CentreOf(RectOf(TaskButton("Green")))));
    else
        ASSERT_EQ("ok", Ask("minimize", green));
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(green) != FALSE; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == red; }, 5000))
        << "the minimized window kept the front";
    ASSERT_TRUE(XType("k"));
    EXPECT_TRUE(WaitUntil([&] { return Typed(red) == ":k"; }, 5000)) << Typed(red);
    EXPECT_EQ(":", Typed(green)) << "the keys went into the minimized window";
}

INSTANTIATE_TEST_SUITE_P(Cases, AMinimize,
                         ::testing::Values(MinimizeCase{"FromItsButton", true},
                                           MinimizeCase{"ByItsProgram", false}),
                         [](const ::testing::TestParamInfo<MinimizeCase>& info) {
                             return std::string(info.param.name);
                         });

// Win+M leaves the keyboard to the desktop; Win+Shift+M brings the windows
// back as they were.
TEST_F(ScreenOrder, WinMGivesTheKeyboardToTheDesktopAndWinShiftMUndoesIt) {
    HWND red = Open("Red", 100, 100, 320, 240, kRed);
    HWND green = Open("Green", 220, 180, 320, 240, kGreen);
    ASSERT_TRUE(XKeys("super+m"));
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(red) && IsIconic(green); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ShellInFront(); }, 5000))
        << "a minimized window kept the front";
    ASSERT_TRUE(XType("k"));
    PumpMessagesFor(500);
    EXPECT_EQ(":", Typed(red));
    EXPECT_EQ(":", Typed(green)) << "the keys went into a minimized window";

    ASSERT_TRUE(XKeys("super+shift+m"));
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(red) && !IsIconic(green); }, 5000))
        << "Win+Shift+M did not bring the windows back";
    const std::vector<HWND> order = {green, red};
    EXPECT_TRUE(WaitUntil([&] { return ListOrder(order) == order; }, 3000));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == green; }, 3000));
    PumpMessagesFor(300);
    EXPECT_EQ(":", Typed(green)) << "Win+Shift+M was typed";
    EXPECT_EQ(":", Typed(red));
}

// With the desktop in front, Alt+F4 asks to shut down, as the platform's
// desktop does; No leaves the shell and the windows as they were.
TEST_F(ScreenOrder, AltF4OnTheDesktopAsksToShutDownAndNoKeepsTheShell) {
    HWND red = Open("Red", 100, 150, 360, 300, kRed);
    ASSERT_TRUE(XClick({800, 550}));
    ASSERT_TRUE(WaitUntil([&] { return ShellInFront(); }, 5000)) << "the click did not take the front";
    // As a user's hand would, not within the click's own moment. Now and
    // then, in long runs, the first keys after the click reach no window; a
    // second click and press, as a user would try again.
    HWND box = nullptr;
    for (int attempt = 0; attempt < 2 && box == nullptr; ++attempt) {
        if (attempt > 0) ASSERT_TRUE(XClick({800, 550}));
        PumpMessagesFor(500);
        ASSERT_TRUE(XKeys("alt+F4"));
        box = WaitForMessageBox(shell_.Id(), 5000);
    }
    ASSERT_NE(nullptr, box) << "no shut-down question";
    EXPECT_EQ(desktop_, ReadMessageBox(box).owner);
    PressMessageBoxButton(box, IDNO);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 5000));
    PumpMessagesFor(500);
    EXPECT_TRUE(IsWindow(desktop_)) << "the shell ended";
    EXPECT_TRUE(IsWindow(red));
    EXPECT_TRUE(ListedAbove(red, desktop_));
}

// The text of an edit field of another thread.
std::string TextOf(HWND edit) {
    char text[64] = "";
    SendMessageTimeoutA(edit, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                        2000, nullptr);
    return text;
}

// The Run dialog, opened while a program has the keys, takes them; the
// program started from it then takes the front and the keys typed next, not
// the window of the program that was open before.
TEST_F(ScreenOrder, TheProgramStartedFromRunTakesTheFrontNotAWindowOpenBefore) {
    // Without earlier commands the dialog's field starts empty and offers no
    // suggestions that would take the Return.
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER,
                                   "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\RunMRU"));
    HWND red = Open("Red", 500, 350, 300, 200, kRed);
    ASSERT_TRUE(XKeys("super+r"));
    HWND run = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        run = FindWindowA("#32770", "Run");
        return run != nullptr && GetForegroundWindow() == run;
    })) << "the Run dialog is not in front";
    HWND edit = Descendant(run, "Edit");
    ASSERT_NE(nullptr, edit);
    // A user looks at the dialog before typing: keys typed before it has
    // the keyboard go to the program, as they would anywhere.
    PumpMessagesFor(500);
    ASSERT_TRUE(XType("notepad"));
    ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == "notepad"; }, 5000))
        << "the keys did not reach the Run dialog: it holds \"" << TextOf(edit) << "\"";
    ASSERT_TRUE(XKeys("Return"));
    // From here on the window open before never takes the front, not even
    // until the program's window shows.
    bool redInFront = false;
    auto watch = [&](const std::function<bool()>& condition, DWORD ms) {
        return WaitUntil([&] {
            redInFront |= GetForegroundWindow() == red;
            return condition();
        }, ms);
    };
    ASSERT_TRUE(watch([&] { return !IsWindow(run); }, 5000)) << "Return did not run it";
    HWND notepad = nullptr;
    ASSERT_TRUE(watch([&] {
        return (notepad = FindWindowA("Notepad", nullptr)) != nullptr && IsWindowVisible(notepad);
    }, 10000)) << "nothing started";
    DWORD notepadProcess = 0;
    GetWindowThreadProcessId(notepad, &notepadProcess);
    EXPECT_TRUE(watch([&] { return GetForegroundWindow() == notepad; }, 5000));
    // Time for the shell to hand the front elsewhere, as it once did.
    watch([] { return false; }, 1500);
    EXPECT_EQ(notepad, GetForegroundWindow());
    EXPECT_FALSE(redInFront) << "the window open before took the front";
    ASSERT_TRUE(XType("qz"));
    HWND text = FindWindowExA(notepad, nullptr, "Edit", nullptr);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(text) == "qz"; }, 5000))
        << "Notepad holds \"" << TextOf(text) << "\"";
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, notepadProcess)) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

// A question the desktop asks from a hotkey (shut down, log off) takes the
// keys, whether a program or the desktop had them: N answers No.
struct HotkeyQuestionCase {
    const char* name;
    const char* keys;
    bool desktopFirst;  // a click on the desktop first, else a program in front
};

void PrintTo(const HotkeyQuestionCase& row, std::ostream* os) {
    *os << row.name;
}

class AHotkeyQuestion : public ScreenOrder,
                        public ::testing::WithParamInterface<HotkeyQuestionCase> {};

TEST_P(AHotkeyQuestion, TakesTheKeys) {
    HWND red = Open("Red", 500, 350, 300, 200, kRed);
    if (GetParam().desktopFirst) {
        ASSERT_TRUE(XClick({200, 600}));
        ASSERT_TRUE(WaitUntil([&] { return ShellInFront(); }, 5000));
    }
    ASSERT_TRUE(XKeys(GetParam().keys));
    HWND box = WaitForMessageBox(shell_.Id(), 10000);
    ASSERT_NE(nullptr, box) << "no question";
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box; }, 5000));
    // A user reads the question before answering it.
    PumpMessagesFor(500);
    ASSERT_TRUE(XKeys("n"));
    const bool answered = WaitUntil([&] { return !IsWindow(box); }, 5000);
    if (!answered) PressMessageBoxButton(box, IDNO);
    EXPECT_TRUE(answered) << "the key did not reach the question";
    EXPECT_EQ(":", Typed(red)) << "the key went into the program";
    PumpMessagesFor(300);
    EXPECT_TRUE(IsWindow(desktop_)) << "the shell ended";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AHotkeyQuestion,
    ::testing::Values(HotkeyQuestionCase{"ShutDownOverAProgram", "super+q", false},
                      HotkeyQuestionCase{"LogOffOverAProgram", "super+l", false},
                      HotkeyQuestionCase{"ShutDownOverTheDesktop", "super+q", true},
                      HotkeyQuestionCase{"LogOffOverTheDesktop", "super+l", true}),
    [](const ::testing::TestParamInfo<HotkeyQuestionCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
