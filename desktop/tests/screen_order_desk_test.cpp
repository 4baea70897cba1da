// The whole shell in the session a user has (a Wine virtual desktop), where
// the screen can show another order than the window list: worked with the X
// server's own pointer and keys, and judged by the display's pixels and by
// the window list as this second process reads it. The desktop stays below
// the programs when clicked, the bar and its menus stay in front of them,
// Show Desktop gives back the order, the front window and the keyboard it
// took, and a minimize hands the keyboard on.
#include <windows.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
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

// How many pixels of area differ between two shots.
int Differing(const ScreenShot& one, const ScreenShot& other, const RECT& area) {
    int count = 0;
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            if (one.At(x, y) != other.At(x, y)) ++count;
    return count;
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
                                Differing(earlier, clean_, startArea_) == 0 &&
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
        if ((HasFailure() || getenv("KEEP_SHOTS")) && last_.Width() != 0) {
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
    bool StartButtonShows(const ScreenShot& shot) { return Differing(clean_, shot, startArea_) == 0; }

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
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> menus = ShellMenus();
        menu = menus.empty() ? nullptr : menus[0];
        return menu != nullptr;
    }, 5000)) << "no desktop menu";
    const RECT menuArea = RectOf(menu);
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) {
        return shot.At(inside) == kRed && shot.Count(menuArea, clean_.At(CentreOf(menuArea))) <
                                               (menuArea.right - menuArea.left) *
                                                   (menuArea.bottom - menuArea.top) / 2;
    })) << "at the window's middle the screen shows " << Hex(last_.At(inside));
    EXPECT_TRUE(ListedAbove(red, desktop_));
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return ShellMenus().empty(); }, 5000));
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
// its button, shows below the bar; the start button there takes the click and
// its menu opens in front of the window.
TEST_F(ScreenOrder, AWindowBroughtBackFromItsButtonStaysBelowTheBarAndTheStartMenu) {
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

    ASSERT_TRUE(XClick(CentreOf(startArea_)));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        std::vector<HWND> menus = ShellMenus();
        menu = menus.empty() ? nullptr : menus[0];
        return menu != nullptr;
    }, 5000)) << "the click did not reach the start button";
    const RECT menuArea = RectOf(menu);
    EXPECT_TRUE(ShowsSteadily([&](const ScreenShot& shot) { return shot.Count(menuArea, kRed) == 0; }))
        << "the window shows over the start menu";
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return ShellMenus().empty(); }, 5000));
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
    for (HWND w : {red, green, blue}) { GUITHREADINFO g = {sizeof(g)}; GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &g); printf("DEBUG %p active %p focus %p fg %p\n", w, g.hwndActive, g.hwndFocus, GetForegroundWindow()); }
    { char d[64] = ""; GetEnvironmentVariableA("DISPLAY", d, 64); RunHostProgram(std::string("DISPLAY=") + d + " xdotool getwindowfocus getwindowname > /tmp/zo/xfocus.txt 2>&1"); }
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

// A minimize from the front window's button gives the front and the keyboard
// to the next window in the order.
TEST_F(ScreenOrder, AMinimizeFromTheButtonHandsTheKeyboardToTheNextWindow) {
    HWND red = Open("Red", 100, 100, 320, 240, kRed);
    HWND green = Open("Green", 220, 180, 320, 240, kGreen);
    ASSERT_TRUE(XClick(CentreOf(RectOf(TaskButton("Green")))));
    ASSERT_TRUE(WaitUntil([&] { return IsIconic(green) != FALSE; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == red; }, 5000))
        << "the minimized window kept the front";
    ASSERT_TRUE(XType("k"));
    EXPECT_TRUE(WaitUntil([&] { return Typed(red) == ":k"; }, 5000)) << Typed(red);
    EXPECT_EQ(":", Typed(green)) << "the keys went into the minimized window";
}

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

}  // namespace
