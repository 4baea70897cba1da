// Alt+Tab, Alt+Shift+Tab and Alt+Esc in the session a user has (a Wine
// virtual desktop, where the platform gives no switcher), pressed on the X
// server's own keyboard against the real shell, with the windows of a second
// program as the tasks: the row shows the tasks in the z-order with the
// window behind the front one chosen, and Alt's release switches to the
// chosen one through the shell's own restore.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "tasks/task_switcher.h"
#include "tasks/tests/task_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// Set in HolderProc and read by the last test on the same thread, so a plain bool is enough. The
// wait that reads it has to pump messages, because WM_HOTKEY is posted to the queue of the thread
// that registered the key.
bool g_heardHotkey = false;

LRESULT CALLBACK HolderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HOTKEY) g_heardHotkey = true;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Reads at most 255 characters in the ANSI code page. The buffer starts empty, so a window that is
// gone or has no title gives an empty string.
std::string TextOf(HWND window) {
    char text[256] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// Runs the shell and the task windows as two child processes and drives them only from outside,
// through keys, window queries and messages. A test calls StartShell before it opens windows. What
// it checks comes about in other processes, so results are polled and not read once.
class DeskSwitcher : public ::testing::Test {
protected:
    void TearDown() override {
        // A failed ASSERT between XKeyDown and XKeyUp leaves the test with the key still held on
        // the X server, where it would colour the keys of the next test. So the release comes
        // first, whatever the test did.
        XKeyUp("alt shift");
        DWORD_PTR answer = 0;
        // desktop_ is still null if the shell never got as far as its desktop window. Otherwise
        // the shell is asked to close, with a limit on the wait, and killed only if it has not
        // ended by itself.
        if (desktop_ != nullptr)
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (shell_.Id() != 0 && !shell_.Wait(30000)) shell_.Kill();
        programs_.Exit();
    }
    void StartShell() {
        // Must come before the start, so that the shell finds no stored settings.
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ShellProgramPath(), "-noauto", false));
        const DWORD id = shell_.Id();
        ASSERT_TRUE(WaitUntil([&] {
            // Assigned inside the condition, so TearDown can close the shell even when the window
            // was found but never became visible. The process id keeps out a window of the same
            // class from another process.
            desktop_ = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
                return process == id && name == "DesktopBackgroundClass";
            });
            return desktop_ != nullptr && IsWindowVisible(desktop_);
        }));
        DWORD_PTR answer = 0;
        // WM_NULL does nothing, but its answer comes only once the window's thread handles
        // messages, so keys are not pressed before the shell can react.
        ASSERT_TRUE(SendMessageTimeoutA(desktop_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));
    }
    // Three windows of the second program, one beside the other, C in front.
    void OpenThree() {
        ASSERT_TRUE(programs_.Start());
        // The opening order makes the z-order the tests count on: each new window comes in front,
        // which gives Charlie, Bravo, Alpha from the top.
        a_ = programs_.Open("Alpha", true, 60, 120, 260, 200);
        b_ = programs_.Open("Bravo", true, 360, 120, 260, 200);
        c_ = programs_.Open("Charlie", true, 660, 120, 260, 200);
        ASSERT_TRUE(a_ && b_ && c_);
        ASSERT_TRUE(WaitUntil([&] { return Foreground() == c_; }));
        // The shell has them as tasks once a tick has run.
        PumpMessagesFor(600);
    }
    // The second program answers with the handle as decimal text. Text that is no number becomes 0
    // and so a null handle, which equals none of the opened windows.
    HWND Foreground() {
        const std::string answer = programs_.Ask("foreground");
        return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(answer.c_str(), nullptr, 10)));
    }
    bool ForegroundBecomes(HWND window) {
        return WaitUntil([&] { return Foreground() == window; }, 10000);
    }
    // The shell's switcher while it shows, or null.
    HWND Row() {
        const DWORD id = shell_.Id();
        HWND row = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == kTaskSwitchClass;
        });
        // A hidden switcher counts as none, so RowGoes holds whether the shell hides the window or
        // destroys it.
        return row != nullptr && IsWindowVisible(row) ? row : nullptr;
    }
    bool RowShows(HWND* row) {
        // Each try stores its result, so after a timeout the caller's handle is null.
        return WaitUntil([&] { return (*row = Row()) != nullptr; }, 10000);
    }
    bool RowGoes() {
        return WaitUntil([&] { return Row() == nullptr; }, 10000);
    }
    // The row's items from left to right, by their texts.
    static std::vector<std::string> Items(HWND row) {
        std::vector<std::pair<LONG, std::string>> items;
        // FindWindowExA walks the children in z-order, which need not be their order on the
        // screen. Hence the left edge goes first in each pair and the sort puts them from left to
        // right.
        for (HWND item = FindWindowExA(row, nullptr, kTaskSwitchItemClass, nullptr);
             item != nullptr; item = FindWindowExA(row, item, kTaskSwitchItemClass, nullptr)) {
            RECT rect;
            GetWindowRect(item, &rect);
            items.push_back({rect.left, TextOf(item)});
        }
        std::sort(items.begin(), items.end());
        std::vector<std::string> texts;
        for (const auto& item : items) texts.push_back(item.second);
        return texts;
    }
    // The row's text (the chosen task's title) becomes title.
    bool Chosen(HWND row, const std::string& title) {
        return WaitUntil([&] { return TextOf(row) == title; }, 5000);
    }

    // Declared first, so it is built before the child processes and destroyed after them.
    RegistrySnapshot config_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    TaskWindows programs_;
    HWND desktop_ = nullptr;
    HWND a_ = nullptr, b_ = nullptr, c_ = nullptr;
};

TEST_F(DeskSwitcher, AltTabShowsTheTasksInZOrderAndReleaseSwitchesToTheWindowBehind) {
    StartShell();
    OpenThree();
    ScreenShot before;
    ASSERT_TRUE(before.Take());
    ASSERT_TRUE(XKeyDown("alt"));
    ASSERT_TRUE(XKeys("Tab"));
    HWND row = nullptr;
    ASSERT_TRUE(RowShows(&row)) << "Alt+Tab shows the shell's switcher";
    // The front window first, then the ones behind it; the one behind is chosen.
    std::vector<std::string> expected = {"Charlie", "Bravo", "Alpha"};
    EXPECT_EQ(expected, Items(row));
    EXPECT_TRUE(Chosen(row, "Bravo"));
    // It is on the screen, over what lay there.
    RECT at;
    GetWindowRect(row, &at);
    ScreenShot shown;
    const int area = (at.right - at.left) * (at.bottom - at.top);
    EXPECT_TRUE(WaitUntil([&] {
        // A window can be visible before it has painted, so each try takes a new picture. More
        // than half of the row must have the face colour: for 400 by 100 pixels, over 20000 of
        // 40000.
        return shown.Take() && shown.Count(at, GetSysColor(COLOR_3DFACE)) > area / 2;
    }));
    // Only the two windows behind are ruled out, so the check also holds if the row itself has
    // taken the foreground.
    EXPECT_NE(b_, Foreground()) << "nothing switches while Alt is held";
    EXPECT_NE(a_, Foreground());
    ASSERT_TRUE(XKeyUp("alt"));
    EXPECT_TRUE(RowGoes());
    EXPECT_TRUE(ForegroundBecomes(b_)) << "the release switches to the chosen window";
}

// A title in any script is shown and told in its own letters, whole.
TEST_F(DeskSwitcher, ATitleInAnyScriptIsShownInItsOwnLetters) {
    StartShell();
    ASSERT_TRUE(programs_.Start());
    // "Программа один" and then more than a hundred and twenty-eight letters.
    std::string utf8 = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0_"
                       "\xD0\xBE\xD0\xB4\xD0\xB8\xD0\xBD";
    // Each round adds a space and eight letters, so 14 + 15 * 9 makes 149 characters, above the
    // 128 checked below.
    for (int i = 0; i < 15; ++i) utf8 += "_\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6\xCE\xB7\xCE\xB8";
    std::string spaced = utf8;
    // The helper's command is split at spaces, so the title travels with underscores and is
    // expected back with spaces.
    for (char& c : spaced)
        if (c == '_') c = ' ';
    WCHAR expected[512] = L"";
    ASSERT_NE(0, MultiByteToWideChar(CP_UTF8, 0, spaced.c_str(), -1, expected, 512));
    ASSERT_GT(lstrlenW(expected), 128);
    HWND named = reinterpret_cast<HWND>(static_cast<UINT_PTR>(
        strtoul(programs_.Ask("openw " + utf8 + " 60 120 300 200").c_str(), nullptr, 10)));
    ASSERT_NE(nullptr, named);
    // Opened second and so in front, which leaves the long title behind it as the first choice.
    a_ = programs_.Open("Alpha", true, 400, 120, 260, 200);
    ASSERT_TRUE(WaitUntil([&] { return Foreground() == a_; }));
    PumpMessagesFor(600);
    ASSERT_TRUE(XKeyDown("alt"));
    ASSERT_TRUE(XKeys("Tab"));
    HWND row = nullptr;
    ASSERT_TRUE(RowShows(&row));
    // Read through the wide call, since the ANSI one would lose letters that the code page lacks.
    // TextOf is of no use here.
    auto wideText = [](HWND window) {
        WCHAR text[512] = L"";
        GetWindowTextW(window, text, 512);
        return std::wstring(text);
    };
    EXPECT_TRUE(WaitUntil([&] { return wideText(row) == expected; }, 5000))
        << "the row tells the chosen title otherwise";
    bool listed = false;
    for (HWND item = FindWindowExA(row, nullptr, kTaskSwitchItemClass, nullptr); item != nullptr;
         item = FindWindowExA(row, item, kTaskSwitchItemClass, nullptr))
        listed = listed || wideText(item) == expected;
    EXPECT_TRUE(listed) << "no item holds the title";
    ASSERT_TRUE(XKeyUp("alt"));
    EXPECT_TRUE(ForegroundBecomes(named));
}

TEST_F(DeskSwitcher, TabAndShiftTabMoveTheChoiceWhileAltIsHeld) {
    StartShell();
    OpenThree();
    ASSERT_TRUE(XKeyDown("alt"));
    ASSERT_TRUE(XKeys("Tab"));
    HWND row = nullptr;
    ASSERT_TRUE(RowShows(&row));
    ASSERT_TRUE(Chosen(row, "Bravo"));
    // Counting the row from 0, the choice goes from 1 to 2, then round to 0, and Shift+Tab takes
    // it back to 2. Waiting for each title makes sure one key has taken effect before the next is
    // pressed.
    ASSERT_TRUE(XKeys("Tab"));
    EXPECT_TRUE(Chosen(row, "Alpha"));
    ASSERT_TRUE(XKeys("Tab"));
    EXPECT_TRUE(Chosen(row, "Charlie")) << "past the last the choice goes round";
    ASSERT_TRUE(XKeys("shift+Tab"));
    EXPECT_TRUE(Chosen(row, "Alpha"));
    ASSERT_TRUE(XKeyUp("alt"));
    EXPECT_TRUE(RowGoes());
    EXPECT_TRUE(ForegroundBecomes(a_));
}

TEST_F(DeskSwitcher, AltShiftTabChoosesTheLastAndEscClosesWithoutASwitch) {
    StartShell();
    OpenThree();
    ASSERT_TRUE(XKeyDown("alt"));
    ASSERT_TRUE(XKeys("shift+Tab"));
    HWND row = nullptr;
    ASSERT_TRUE(RowShows(&row));
    // Backwards from the front window, the choice goes round to the far end of the row.
    EXPECT_TRUE(Chosen(row, "Alpha"));
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(RowGoes());
    ASSERT_TRUE(XKeyUp("alt"));
    // Charlie is in front already, so the check below could pass at once. The pause gives a wrong
    // switch on Alt's release time to show.
    PumpMessagesFor(500);
    EXPECT_TRUE(ForegroundBecomes(c_)) << "the window in front before keeps the front";
}

TEST_F(DeskSwitcher, AMinimizedWindowChosenComesBackWhereItWas) {
    StartShell();
    OpenThree();
    // Taken before the minimize, as the window is moved away afterwards.
    const RECT place = programs_.Rect(a_);
    ASSERT_TRUE(programs_.Do("minimize", a_));
    ASSERT_TRUE(WaitUntil([&] { return programs_.Iconic(a_); }, 10000));
    // The shell's ticks move it out of sight.
    PumpMessagesFor(1000);
    ASSERT_TRUE(XKeyDown("alt"));
    ASSERT_TRUE(XKeys("Tab"));
    HWND row = nullptr;
    ASSERT_TRUE(RowShows(&row));
    // Where a minimized window stands in the row is not assumed. Three tasks need at most two
    // steps from any first choice, and the pause lets the row's text follow each key.
    for (int i = 0; i < 3 && TextOf(row) != "Alpha"; ++i) {
        ASSERT_TRUE(XKeys("Tab"));
        PumpMessagesFor(200);
    }
    ASSERT_EQ("Alpha", TextOf(row)) << "a minimized task is in the row";
    ASSERT_TRUE(XKeyUp("alt"));
    EXPECT_TRUE(ForegroundBecomes(a_));
    EXPECT_TRUE(WaitUntil([&] { return !programs_.Iconic(a_); }, 10000));
    // The foreground can change before the restore is finished, so the position is polled too.
    EXPECT_TRUE(WaitUntil(
        [&] {
            const RECT now = programs_.Rect(a_);
            return now.left == place.left && now.top == place.top;
        },
        10000))
        << "restored where it was, not left out of sight";
}

TEST_F(DeskSwitcher, AltEscSendsTheFrontWindowBackAndActivatesTheNext) {
    StartShell();
    OpenThree();
    ASSERT_TRUE(XKeys("alt+Escape"));
    EXPECT_TRUE(ForegroundBecomes(b_));
    // Charlie now lies below the other two.
    auto place = [](HWND window) {
        UINT n = 0;
        for (HWND at = GetTopWindow(nullptr); at != nullptr; at = GetWindow(at, GW_HWNDNEXT), ++n)
            if (at == window) return n;
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return place(c_) > place(a_) && place(c_) > place(b_); }));
    EXPECT_EQ(nullptr, Row()) << "Alt+Esc shows no row";
}

TEST_F(DeskSwitcher, AnotherProgramHoldingAltTabKeepsItAndTheShellShowsNoRow) {
    HWND holder = MakeTestWindow("SwitcherHotkeyHolder", HolderProc);
    ASSERT_NE(nullptr, holder);
    // Must come before StartShell: a key combination has one holder at a time, so the shell's own
    // attempt then finds it taken.
    ASSERT_TRUE(RegisterHotKey(holder, 1, MOD_ALT, VK_TAB));
    StartShell();
    OpenThree();
    ASSERT_TRUE(XKeys("alt+Tab"));
    EXPECT_TRUE(WaitUntil([&] { return g_heardHotkey; })) << "the program holding it hears it";
    // An absent row proves little right after the key, so a late one gets time to appear.
    PumpMessagesFor(500);
    EXPECT_EQ(nullptr, Row());
    UnregisterHotKey(holder, 1);
    DestroyWindow(holder);
}

}  // namespace
