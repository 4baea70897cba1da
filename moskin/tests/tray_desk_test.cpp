// The whole shell's default bar in the session a user has (a Wine virtual
// desktop), filled with more icons than it holds by a second program: the
// clock stays where it was and shows as it did, and the overflow button
// opens a popup with the rest, whose icons pass the X server's own clicks
// and keys on to their program. Read from this third process and from the
// screen.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/screen.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tray/tests/support/ask.h"

namespace {

const UINT kCallback = WM_USER + 1;  // what the client's "timed" adds give
const int kIcons = 120;

struct Found {
    HWND window;
    std::string text;
    RECT rect;
};

// The shown children of parent of a class, row by row, left to right.
std::vector<Found> Shown(HWND parent, const char* className) {
    std::vector<Found> found;
    for (HWND child = FindWindowExA(parent, nullptr, className, nullptr); child != nullptr;
         child = FindWindowExA(parent, child, className, nullptr)) {
        if (!IsWindowVisible(child)) continue;
        Found one = {child, "", {}};
        char text[160] = "";
        GetWindowTextA(child, text, sizeof(text));
        one.text = text;
        GetWindowRect(child, &one.rect);
        found.push_back(one);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    return found;
}

POINT CentreOf(const RECT& rect) {
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::string TipOf(int id) { return "Icon " + std::to_string(id); }

class DeskTray : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::vector<HWND> bars = WindowsOf(shell_.Id(), "VarnetBar");
                bar_ = bars.empty() ? nullptr : bars[0];
                area_ = bar_ ? FindWindowExA(bar_, nullptr, "MoskinTray", nullptr) : nullptr;
                clock_ = area_ ? FindWindowExA(area_, nullptr, "MoskinClock", nullptr) : nullptr;
                return (clock_ != nullptr && IsWindowVisible(clock_)) || shell_.Wait(0);
            },
            30000));
        ASSERT_NE(nullptr, clock_) << "the shell shows its bar with the clock";
        const DWORD id = shell_.Id();
        desktop_ = FindTopLevelWindow([id](HWND, DWORD process, const std::string& name) {
            return process == id && name == "DesktopBackgroundClass";
        });
        ASSERT_TRUE(client_.Start("tray_client.exe"));
        std::string windows = Ask(client_, "windows");
        char owner[32] = "";
        ASSERT_EQ(1, sscanf(windows.c_str(), "windows %31s", owner)) << windows;
        owner_ = owner;
    }
    void TearDown() override {
        client_.Command("exit");
        client_.Wait(10000);
        DWORD_PTR answer = 0;
        if (desktop_ != nullptr)
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell_.Wait(30000)) shell_.Kill();
    }
    HWND Chevron() {
        std::vector<Found> shown = Shown(area_, "MoskinTrayChevron");
        return shown.empty() ? nullptr : shown[0].window;
    }
    HWND Popup() {
        const DWORD id = shell_.Id();
        return FindTopLevelWindow([id](HWND window, DWORD process, const std::string& name) {
            return process == id && name == "MoskinTrayOverflow" && IsWindowVisible(window);
        });
    }
    // The callbacks heard since last asked, without moves (version 0).
    std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        std::istringstream words(Ask(client_, "received"));
        std::string word;
        const std::string prefix = std::to_string(kCallback) + ":";
        while (words >> word) {
            if (word.rfind(prefix, 0) != 0) continue;
            std::string rest = word.substr(prefix.size());
            if (rest.size() > 4 && rest.compare(rest.size() - 4, 4, ":512") == 0) continue;
            heard.push_back(rest);
        }
        return heard;
    }
    ::testing::AssertionResult Hears(const std::vector<std::string>& expected) {
        std::vector<std::string> heard;
        WaitUntil([&] {
            for (const std::string& one : Heard()) heard.push_back(one);
            return heard.size() >= expected.size();
        }, 10000);
        if (heard == expected) return ::testing::AssertionSuccess();
        std::string all;
        for (const std::string& one : heard) all += "[" + one + "]";
        return ::testing::AssertionFailure() << "heard " << all;
    }
    static std::string Callback(int id, UINT message) {
        return std::to_string(id) + ":" + std::to_string(message);
    }

    RegistrySnapshot config_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    ChildProcess client_;
    std::string owner_;
    HWND bar_ = nullptr;
    HWND area_ = nullptr;
    HWND clock_ = nullptr;
    HWND desktop_ = nullptr;
};

TEST_F(DeskTray, AFullTrayKeepsItsClockAndItsPopupTakesTheClicksAndKeys) {
    RECT clockBefore;
    GetWindowRect(clock_, &clockBefore);
    char timeBefore[64] = "";
    GetWindowTextA(clock_, timeBefore, sizeof(timeBefore));
    // The bar as it shows once its first paint is done: two shots agree.
    ScreenShot before, again;
    ASSERT_TRUE(WaitUntil([&] {
        if (!before.Take() || !again.Take()) return false;
        for (int y = clockBefore.top; y < clockBefore.bottom; ++y)
            for (int x = clockBefore.left; x < clockBefore.right; ++x)
                if (before.At(x, y) != again.At(x, y)) return false;
        return true;
    }, 10000));

    std::string reply = Ask(client_, "timed 0 0 " + std::to_string(kIcons) + " platform");
    ASSERT_NE(std::string::npos, reply.find("failures 0")) << reply;
    // What the bar makes of them, once it has caught up.
    WaitUntil([&] { return Chevron() != nullptr; }, 10000);
    PumpMessagesFor(500);

    // The clock is where it was, and the screen shows it as it did.
    RECT clock, bar;
    GetWindowRect(clock_, &clock);
    GetWindowRect(bar_, &bar);
    EXPECT_TRUE(EqualRect(&clock, &clockBefore))
        << clock.left << "," << clock.top << "," << clock.right << "," << clock.bottom;
    EXPECT_GE(clock.left, bar.left);
    EXPECT_LE(clock.right, bar.right);
    EXPECT_EQ(clock_, WindowFromPoint(CentreOf(clock)));
    char timeAfter[64] = "";
    GetWindowTextA(clock_, timeAfter, sizeof(timeAfter));
    ScreenShot after;
    ASSERT_TRUE(after.Take());
    if (lstrcmpA(timeBefore, timeAfter) == 0) {
        int differing = 0;
        for (int y = clock.top; y < clock.bottom; ++y)
            for (int x = clock.left; x < clock.right; ++x)
                if (before.At(x, y) != after.At(x, y)) ++differing;
        EXPECT_EQ(0, differing) << "pixels of the clock changed";
    }

    // The bar holds the first icons in order; the popup the rest.
    ASSERT_NE(nullptr, Chevron()) << "no overflow button";
    std::vector<Found> onBar = Shown(area_, "MoskinTrayIcon");
    ASSERT_GT(onBar.size(), 0u);
    for (size_t i = 0; i < onBar.size(); ++i) {
        EXPECT_EQ(TipOf(static_cast<int>(i)), onBar[i].text);
        EXPECT_LE(onBar[i].rect.right, clock.left);
    }
    RECT button;
    GetWindowRect(Chevron(), &button);
    ASSERT_TRUE(XClick(CentreOf(button)));
    HWND popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (popup = Popup()) != nullptr; }, 10000));
    std::vector<Found> behind = Shown(popup, "MoskinTrayIcon");
    ASSERT_GE(behind.size(), 3u);
    for (size_t i = 0; i < behind.size(); ++i)
        EXPECT_EQ(TipOf(static_cast<int>(onBar.size() + i)), behind[i].text);
    // It shows on the screen where the window list has it.
    RECT shown;
    GetWindowRect(popup, &shown);
    EXPECT_GE(shown.top, bar.bottom);
    ScreenShot open;
    ASSERT_TRUE(WaitUntil([&] {
        return open.Take() && open.Count(shown, before.At(CentreOf(shown))) <
                                  (shown.right - shown.left) * (shown.bottom - shown.top) / 2;
    }, 10000));

    // A click on an icon in it reaches its program, as on the bar.
    const int second = static_cast<int>(onBar.size()) + 1;
    Heard();
    ASSERT_TRUE(XClick(CentreOf(behind[1].rect)));
    EXPECT_TRUE(Hears({Callback(second, WM_LBUTTONDOWN), Callback(second, WM_LBUTTONUP)}));
    ASSERT_TRUE(XClick(CentreOf(behind[2].rect), 3));
    EXPECT_TRUE(Hears({Callback(second + 1, WM_RBUTTONDOWN), Callback(second + 1, WM_RBUTTONUP)}));

    // The keys: right to the next icon, Enter selects it (a program of the
    // first version hears the right button), Escape closes the popup.
    ASSERT_TRUE(XMove({1000, 700}));
    ASSERT_TRUE(XKeys("Right"));
    ASSERT_TRUE(XKeys("Right"));
    ASSERT_TRUE(XKeys("Return"));
    const int keyed = static_cast<int>(onBar.size()) + 1;
    EXPECT_TRUE(Hears({Callback(keyed, WM_RBUTTONDOWN), Callback(keyed, WM_RBUTTONUP)}));
    ASSERT_TRUE(XKeys("Escape"));
    EXPECT_TRUE(WaitUntil([&] { return Popup() == nullptr; }, 10000));
}

}  // namespace
