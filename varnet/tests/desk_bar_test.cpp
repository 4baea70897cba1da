// The whole shell in the desk session, worked as a user works it: the X
// display's pointer and keys on the bar's own menu and its gaps move
// plugins along the bar, a drag of the bar's inner edge makes it two rows
// tall, and the screen's pixels show forty task buttons whose titles can be
// read. What the bar saves comes back at the next start.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "shell/configuration.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kBarClass[] = "VarnetBar";
const char kLabelClass[] = "CorvaneLabelPlugin";

RECT RectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                        SMTO_NORMAL, 5000, &copied);
    return text;
}

std::vector<HWND> ChildrenOf(HWND parent, const char* className) {
    std::vector<HWND> found;
    for (HWND child = FindWindowExA(parent, nullptr, className, nullptr); child != nullptr;
         child = FindWindowExA(parent, child, className, nullptr))
        found.push_back(child);
    return found;
}

class DeskBar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_EQ(S_OK, DllRegisterServer());
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDefaultHostPath));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, 1));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, 0));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, 0));
    }
    void TearDown() override {
        EndShell();
        for (HWND window : tasks_) DestroyWindow(window);
    }
    void Configure(const std::vector<std::string>& plugins) {
        for (size_t i = 0; i < plugins.size(); ++i)
            ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kDefaultHostPath,
                                          std::to_string(i).c_str(), plugins[i].c_str(), false));
    }
    // Starts the shell and waits for its bar with count windows of className.
    void StartShell(const char* className, size_t count) {
        ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            std::vector<HWND> bars = WindowsOf(shell_.Id(), kBarClass);
            bar_ = bars.empty() ? nullptr : bars[0];
            return (bar_ != nullptr && IsWindowVisible(bar_) &&
                    ChildrenOf(bar_, className).size() == count) ||
                   shell_.Wait(0);
        }, 20000)) << "the shell shows its bar";
        ASSERT_FALSE(shell_.Wait(0));
    }
    void EndShell() {
        if (shell_.Id() == 0 || shell_.Wait(0)) return;
        HWND desktop = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& name) {
            return owner == shell_.Id() && name == "DesktopBackgroundClass";
        });
        DWORD_PTR answer = 0;
        if (desktop != nullptr)
            SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
        if (!shell_.Wait(30000)) shell_.Kill();
    }
    // The labels' texts from left to right.
    std::vector<std::string> Order() {
        std::vector<HWND> labels = ChildrenOf(bar_, kLabelClass);
        std::sort(labels.begin(), labels.end(),
                  [](HWND a, HWND b) { return RectOf(a).left < RectOf(b).left; });
        std::vector<std::string> texts;
        for (HWND label : labels) texts.push_back(TextOf(label));
        return texts;
    }
    HWND Label(const std::string& text) {
        for (HWND label : ChildrenOf(bar_, kLabelClass))
            if (TextOf(label) == text) return label;
        return nullptr;
    }
    HWND OpenTask(const std::string& title, int index) {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        cls.lpszClassName = "DeskBarTask";
        RegisterClassA(&cls);
        HWND window = CreateWindowExA(0, cls.lpszClassName, title.c_str(),
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200 + (index % 10) * 20,
                                      250 + (index / 10) * 20, 300, 200, nullptr, nullptr,
                                      cls.hInstance, nullptr);
        if (window != nullptr) tasks_.push_back(window);
        return window;
    }
    // The shell's popup menu, open.
    bool MenuOpen() {
        return WaitUntil([&] { return !WindowsOf(shell_.Id(), "#32768").empty(); }, 5000);
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    HWND bar_ = nullptr;
    std::vector<HWND> tasks_;
};

// Move Plugin Right from the bar's menu, then a drag by the gap at a
// plugin's left, both by the display's own pointer and keys; the order and
// each plugin's own key come back at the next start.
TEST_F(DeskBar, PluginsMoveAlongTheBarByItsMenuAndByADrag) {
    Configure({"LabelPlugin.dll,0,Alpha", "LabelPlugin.dll,0,Bravo", "LabelPlugin.dll,0,Charlie"});
    StartShell(kLabelClass, 3);
    ASSERT_EQ((std::vector<std::string>{"Alpha", "Bravo", "Charlie"}), Order());
    RECT bar = RectOf(bar_);
    const POINT gripper = {bar.left + 3, (bar.top + bar.bottom) / 2};

    // The menu: Add Plugin, Remove Plugin, Move Plugin Left, Move Plugin
    // Right; its first plugin.
    ASSERT_TRUE(XClick(gripper, 3));
    ASSERT_TRUE(MenuOpen()) << "a right-click on the gripper opens the bar's menu";
    ASSERT_TRUE(XKeys("Down Down Down Down Right Return"));
    EXPECT_TRUE(WaitUntil([&] {
        return Order() == std::vector<std::string>{"Bravo", "Alpha", "Charlie"};
    }, 5000)) << "Alpha moved right";

    // Alpha dragged by the gap at its left past the middle of Charlie.
    RECT bravo = RectOf(Label("Bravo")), alpha = RectOf(Label("Alpha")),
         charlie = RectOf(Label("Charlie"));
    ASSERT_LT(bravo.right, alpha.left) << "a gap between them";
    const POINT gap = {(bravo.right + alpha.left) / 2, (alpha.top + alpha.bottom) / 2};
    ASSERT_TRUE(XDrag(gap, POINT{charlie.right - 2, gap.y}));
    EXPECT_TRUE(WaitUntil([&] {
        return Order() == std::vector<std::string>{"Bravo", "Charlie", "Alpha"};
    }, 5000)) << "Alpha dragged to the right end";
    EXPECT_EQ(bar.top, RectOf(bar_).top) << "the bar stayed where it was";

    EndShell();
    // Each plugin's key number went along with it: Alpha's was 1, Bravo's 2,
    // Charlie's 3.
    DWORD instance = 0;
    const DWORD expected[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        std::string name = "Instance " + std::to_string(i);
        EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, name, &instance));
        EXPECT_EQ(expected[i], instance) << name;
    }
    StartShell(kLabelClass, 3);
    EXPECT_TRUE(WaitUntil([&] {
        return Order() == std::vector<std::string>{"Bravo", "Charlie", "Alpha"};
    }, 5000)) << "the new order came back";
}

// The bar's inner edge dragged down one row: the bar is twice as tall,
// forty task buttons fill its two rows, each showing its title rather than
// its icon and an ellipsis; the height comes back at the next start.
TEST_F(DeskBar, ABarTwoRowsTallShowsFortyReadableTaskButtons) {
    Configure({"Moskin.dll,2"});
    StartShell("MoskinTaskBand", 1);
    HWND band = ChildrenOf(bar_, "MoskinTaskBand").at(0);
    const int kTasks = 40;
    // Short titles, A0 to D9, which a button of a row of twenty can show whole.
    for (int i = 0; i < kTasks; ++i) {
        const std::string title = {static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10)};
        ASSERT_NE(nullptr, OpenTask(title, i));
    }
    auto shownButtons = [&] {
        std::vector<RECT> shown;
        for (HWND button : ChildrenOf(band, "MoskinTaskButton")) {
            RECT rect = RectOf(button);
            if (IsWindowVisible(button) && rect.right > rect.left && TextOf(button) != "More windows")
                shown.push_back(rect);
        }
        return shown;
    };
    ASSERT_TRUE(WaitUntil([&] { return ChildrenOf(band, "MoskinTaskButton").size() >= kTasks; },
                          20000));
    RECT one = RectOf(bar_);
    const LONG height = one.bottom - one.top;
    EXPECT_LT(shownButtons().size(), static_cast<size_t>(kTasks)) << "one row holds fewer";

    // The inner edge, the bar's bottom strip, dragged one row down.
    const POINT edge = {500, one.bottom - 2};
    ASSERT_TRUE(XDrag(edge, POINT{500, one.bottom + height - 2}));
    ASSERT_TRUE(WaitUntil([&] {
        RECT now = RectOf(bar_);
        return now.bottom - now.top == 2 * height;
    }, 5000)) << "the bar is two rows tall: " << RectOf(bar_).bottom - RectOf(bar_).top;
    std::vector<RECT> shown;
    ASSERT_TRUE(WaitUntil([&] {
        shown = shownButtons();
        return shown.size() == static_cast<size_t>(kTasks);
    }, 10000)) << "all forty shown, " << shownButtons().size();
    std::vector<LONG> tops;
    for (const RECT& rect : shown) tops.push_back(rect.top);
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    EXPECT_EQ(2u, tops.size()) << "in two rows";

    // On the screen each button's title drawn whole: ink beyond the icon,
    // and none in the last pixels before the padding, where a title cut
    // with an ellipsis ends.
    // The pointer leaves the bar, so that no tooltip lies over the buttons,
    // which may still be painting: the screen is read again until they all
    // show or the wait ends.
    ASSERT_TRUE(XMove(POINT{500, 600}));
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    int readable = 0;
    std::string unread;
    ScreenShot shot;
    WaitUntil([&] {
        readable = 0;
        unread.clear();
        // The buttons as they lie now: the bar may still lay them out again
        // after the drag, so places read before may be stale.
        shown = shownButtons();
        if (!shot.Take()) return false;
        for (const RECT& rect : shown) {
            // Past the padding, the 16-pixel icon and the space after it.
            const LONG from = rect.left + 4 + 16 + 4;
            LONG first = -1, last = -1;
            for (LONG x = from; x < rect.right - 2; ++x) {
                for (LONG y = rect.top + 2; y < rect.bottom - 2; ++y) {
                    if (shot.At(x, y) != ink) continue;
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
            if (first >= 0 && last - first + 1 >= 8 && last < rect.right - 4 - 3)
                ++readable;
            else
                unread += " " + std::to_string(rect.left) + ":" + std::to_string(first - rect.left) +
                          "-" + std::to_string(last - rect.left) + "/" +
                          std::to_string(rect.right - rect.left);
        }
        return readable == kTasks;
    }, 10000);
    EXPECT_EQ(kTasks, readable) << "titles shown whole; not:" << unread;

    EndShell();
    DWORD rows = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER,
                                  std::string(kDefaultHostPath) + "\\" + kBarOwnKey, kBarRowsValue,
                                  &rows));
    EXPECT_EQ(2u, rows);
    StartShell("MoskinTaskBand", 1);
    EXPECT_TRUE(WaitUntil([&] {
        RECT now = RectOf(bar_);
        return now.bottom - now.top == 2 * height;
    }, 5000)) << "the bar opens two rows tall again";
}

}  // namespace
