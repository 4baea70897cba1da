// A tray fuller than the bar: the clock keeps its place, the icons that do
// not fit sit behind the overflow button, whose popup lists them in order
// and passes clicks and keys on to their programs. The icons are placed by
// a second program; the test reads the bar and the popup as any other
// program would, and works them with real input.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "moskin/tests/stage.h"
#include "moskin/tests/tray_fixture.h"
#include "tests/support/keys.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kChevronClass[] = "MoskinTrayChevron";
const char kOverflowClass[] = "MoskinTrayOverflow";
// What the client's "timed" command gives every icon it adds.
const UINT kCallback = WM_USER + 1;
// More icons than a bar of the screen's width holds.
const int kIcons = 80;

std::string TipOf(int id) { return "Icon " + std::to_string(id); }

class TrayOverflowTest : public TrayFixture {
protected:
    TrayOverflowTest() : TrayFixture(3) {}

    // Icons 0 to count - 1, each with its tip and an image, in that order.
    void AddIcons(int count) {
        std::string reply = client.Ask("timed 0 0 " + std::to_string(count) + " platform");
        ASSERT_NE(std::string::npos, reply.find("failures 0")) << reply;
        ASSERT_TRUE(WaitUntil([&] { return Chevron() != nullptr; }, 5000)) << "no overflow button";
        PumpMessagesFor(200);
    }
    // "platform" for the client's first window: code, id, flags, the rest.
    std::string Platform(int code, int id, UINT flags, const std::string& rest = "") {
        return client.Ask("platform " + std::to_string(code) + " " + owner_ + " " +
                          std::to_string(id) + " " + std::to_string(flags) + " " + rest);
    }
    HWND Chevron() {
        std::vector<ChildWindow> shown = ShownChildrenOf(area, kChevronClass);
        return shown.empty() ? nullptr : shown[0].window;
    }
    // The popup of this program, while it shows.
    static HWND Popup() {
        HWND popup = FindTopLevelWindow([](HWND window, DWORD process, const std::string& name) {
            return process == GetCurrentProcessId() && name == kOverflowClass && IsWindowVisible(window);
        });
        return popup;
    }
    // The popup's icons in order: row by row, left to right.
    static std::vector<ChildWindow> PopupIcons(HWND popup) {
        std::vector<ChildWindow> icons;
        for (const ChildWindow& child : ChildrenOf(popup, kIconClass))
            if (child.visible) icons.push_back(child);
        std::sort(icons.begin(), icons.end(), [](const ChildWindow& a, const ChildWindow& b) {
            return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
        });
        return icons;
    }
    HWND OpenWithClick() {
        HWND chevron = Chevron();
        if (chevron == nullptr) return nullptr;
        RECT rect;
        GetWindowRect(chevron, &rect);
        Click(CenterOf(rect));
        HWND popup = nullptr;
        WaitUntil([&] { return (popup = Popup()) != nullptr; }, 5000);
        return popup;
    }
    // What the bar and the popup show together, in order.
    std::vector<std::string> Everything(HWND popup) {
        std::vector<std::string> all = Texts(Icons());
        for (const std::string& tip : Texts(PopupIcons(popup))) all.push_back(tip);
        return all;
    }
    // The callbacks the client heard since it was last asked, without moves.
    std::vector<std::string> Heard() {
        std::vector<std::string> heard;
        std::istringstream words(client.Ask("received"));
        std::string word;
        const std::string prefix = std::to_string(kCallback) + ":";
        while (words >> word) {
            if (word.rfind(prefix, 0) != 0) continue;
            const std::string rest = word.substr(prefix.size());
            if (rest.size() > 4 && rest.substr(rest.size() - 4) == ":512") continue;  // a move
            heard.push_back(rest);
        }
        return heard;
    }
    ::testing::AssertionResult Hears(const std::vector<std::string>& expected) {
        std::vector<std::string> heard;
        WaitUntil([&] {
            for (const std::string& one : Heard()) heard.push_back(one);
            return heard.size() >= expected.size();
        }, 5000);
        if (heard == expected) return ::testing::AssertionSuccess();
        std::string all;
        for (const std::string& one : heard) all += "[" + one + "]";
        return ::testing::AssertionFailure() << "heard " << all;
    }
    static std::string Callback(UINT id, UINT message) {
        return std::to_string(id) + ":" + std::to_string(message);
    }
    // The keys as the bar's keyboard route gives them: the bar in front,
    // the overflow button focused. (A window of another program that just
    // went can take the front back once under Wine: asked again then.)
    bool KeysOnTheButton() {
        return WaitUntil([&] {
            SetForegroundWindow(stage.Bar());
            SetFocus(Chevron());
            PumpMessagesFor(50);
            return GetForegroundWindow() == stage.Bar() && GetFocus() == Chevron();
        }, 5000);
    }
    static std::string FocusedText() {
        char text[64] = "";
        GetWindowTextA(GetFocus(), text, sizeof(text));
        return text;
    }
};

TEST_F(TrayOverflowTest, AFullTrayKeepsTheClockOnTheBarAndTheRestBehindTheButton) {
    std::vector<ChildWindow> before = ShownChildrenOf(area, "MoskinClock");
    ASSERT_EQ(1u, before.size());
    const LONG width = before[0].rect.right - before[0].rect.left;
    AddIcons(kIcons);
    RECT bar, whole;
    GetWindowRect(stage.Bar(), &bar);
    GetWindowRect(area, &whole);
    std::vector<ChildWindow> clocks = ShownChildrenOf(area, "MoskinClock");
    ASSERT_EQ(1u, clocks.size());
    const RECT clock = clocks[0].rect;
    // The clock keeps its width inside the bar and the area, and nothing
    // covers it.
    EXPECT_EQ(width, clock.right - clock.left);
    EXPECT_GE(clock.left, bar.left);
    EXPECT_LE(clock.right, bar.right);
    EXPECT_LE(clock.right, whole.right);
    EXPECT_GE(clock.top, bar.top);
    EXPECT_LE(clock.bottom, bar.bottom);
    EXPECT_EQ(clocks[0].window, WindowFromPoint(CenterOf(clock)));

    // The bar shows the first icons in order, then the rest wait behind
    // the button at the left end; none reaches the clock.
    std::vector<ChildWindow> icons = Icons();
    ASSERT_GT(icons.size(), 0u);
    ASSERT_LT(icons.size(), static_cast<size_t>(kIcons));
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(TipOf(static_cast<int>(i)), icons[i].text);
        EXPECT_LE(icons[i].rect.right, clock.left) << icons[i].text;
        EXPECT_GE(icons[i].rect.left, whole.left);
    }
    std::vector<ChildWindow> chevrons = ShownChildrenOf(area, kChevronClass);
    ASSERT_EQ(1u, chevrons.size());
    EXPECT_EQ("Show hidden icons", chevrons[0].text);
    EXPECT_GE(chevrons[0].rect.left, whole.left);
    EXPECT_LE(chevrons[0].rect.right, icons[0].rect.left);
}

TEST_F(TrayOverflowTest, TheButtonListsTheIconsThatDoNotFitAndClicksReachTheirProgram) {
    AddIcons(kIcons);
    const size_t onBar = Icons().size();
    HWND popup = OpenWithClick();
    ASSERT_NE(nullptr, popup);
    std::vector<ChildWindow> icons = PopupIcons(popup);
    ASSERT_EQ(static_cast<size_t>(kIcons) - onBar, icons.size());
    for (size_t i = 0; i < icons.size(); ++i)
        EXPECT_EQ(TipOf(static_cast<int>(onBar + i)), icons[i].text);
    // Below the bar at the top, on the screen.
    RECT bar, rect;
    GetWindowRect(stage.Bar(), &bar);
    GetWindowRect(popup, &rect);
    EXPECT_GE(rect.top, bar.bottom);
    EXPECT_LE(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(popup, GetForegroundWindow());

    // Clicks, as on the bar, with the icon's id.
    const UINT third = static_cast<UINT>(onBar + 2);
    const ChildWindow& target = icons[2];
    Heard();
    Click(CenterOf(target.rect));
    EXPECT_TRUE(Hears({Callback(third, WM_LBUTTONDOWN), Callback(third, WM_LBUTTONUP)}));
    Click(CenterOf(icons[5].rect), true);
    const UINT sixth = static_cast<UINT>(onBar + 5);
    EXPECT_TRUE(Hears({Callback(sixth, WM_RBUTTONDOWN), Callback(sixth, WM_RBUTTONUP)}));
    // Its tip, as its tooltip.
    EXPECT_EQ(TipOf(static_cast<int>(onBar + 7)), TooltipAt(CenterOf(icons[7].rect)));

    // Changes show in the open popup: a new tip, a new icon at the end.
    ASSERT_EQ("answer 1", Platform(NIM_MODIFY, static_cast<int>(onBar), NIF_TIP, "tip=Changed"));
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::string> tips = Texts(PopupIcons(popup));
        return !tips.empty() && tips.front() == "Changed";
    }, 5000));
    ASSERT_EQ("answer 1",
              Platform(NIM_ADD, 500, NIF_TIP | NIF_MESSAGE, "tip=Newest callback=" + std::to_string(kCallback)));
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<std::string> tips = Texts(PopupIcons(popup));
        return tips.size() == static_cast<size_t>(kIcons) - onBar + 1 && tips.back() == "Newest";
    }, 5000));

    // The button again closes it.
    RECT button;
    GetWindowRect(Chevron(), &button);
    Click(CenterOf(button));
    EXPECT_TRUE(WaitUntil([&] { return Popup() == nullptr; }, 5000));
}

TEST_F(TrayOverflowTest, TheKeysOpenWalkAndCloseThePopup) {
    AddIcons(kIcons);
    const int onBar = static_cast<int>(Icons().size());
    // The second icon behind the button speaks version 4.
    ASSERT_EQ("answer 1", client.Ask("setversion " + owner_ + " " + std::to_string(onBar + 1) + " 4"));

    // The pointer away from where the popup opens.
    MoveMouse({GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2});
    ASSERT_TRUE(KeysOnTheButton());
    PressKeys({VK_RETURN});
    HWND popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (popup = Popup()) != nullptr; }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return FocusedText() == TipOf(onBar); }, 3000)) << FocusedText();
    const std::vector<ChildWindow> icons = PopupIcons(popup);
    ASSERT_GE(icons.size(), 2u);
    // How many icons a row holds, from the popup's own layout.
    size_t columns = 1;
    while (columns < icons.size() && icons[columns].rect.top == icons[0].rect.top) ++columns;

    struct Step {
        WORD key;
        int focused;  // the icon that has the keys after it, as its id
    } steps[] = {
        {VK_RIGHT, onBar + 1},
        {VK_DOWN, onBar + 1 + static_cast<int>(columns)},
        {VK_UP, onBar + 1},
        {VK_LEFT, onBar},
        {VK_LEFT, onBar},  // the first stays first
        {VK_END, kIcons - 1},
        {VK_HOME, onBar},
    };
    for (const Step& step : steps) {
        PressKeys({step.key});
        EXPECT_TRUE(WaitUntil([&] { return FocusedText() == TipOf(step.focused); }, 3000))
            << "after key " << step.key << " the keys are on " << FocusedText();
    }

    // Enter selects: a program of the first version hears the right button
    // (as the platform tells it), one of version 4 NIN_KEYSELECT with the
    // icon's id.
    Heard();
    PressKeys({VK_RETURN});
    const UINT first = static_cast<UINT>(onBar);
    EXPECT_TRUE(Hears({Callback(first, WM_RBUTTONDOWN), Callback(first, WM_RBUTTONUP)}));
    PressKeys({VK_RIGHT});
    ASSERT_TRUE(WaitUntil([&] { return FocusedText() == TipOf(onBar + 1); }, 3000));
    PressKeys({VK_SPACE});
    std::vector<std::string> heard;
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& one : Heard()) heard.push_back(one);
        return !heard.empty();
    }, 5000));
    // Version 4: wParam the icon's point, lParam the message and the id.
    const LPARAM selected = MAKELPARAM(NIN_KEYSELECT, onBar + 1);
    const std::string ending = ":" + std::to_string(static_cast<long>(selected));
    EXPECT_EQ(1u, heard.size());
    EXPECT_TRUE(heard[0].size() > ending.size() &&
                heard[0].compare(heard[0].size() - ending.size(), ending.size(), ending) == 0)
        << heard[0];
    // The point is on the icon.
    const DWORD point = static_cast<DWORD>(strtoul(heard[0].c_str(), nullptr, 10));
    RECT second;
    GetWindowRect(GetFocus(), &second);
    POINT at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    EXPECT_TRUE(PtInRect(&second, at)) << at.x << "," << at.y;

    // Escape closes it, and the button has the keys again.
    PressKeys({VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return Popup() == nullptr; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return GetFocus() == Chevron(); }, 3000));
    // Space opens it as well.
    PressKeys({VK_SPACE});
    EXPECT_TRUE(WaitUntil([&] { return Popup() != nullptr; }, 5000));
    PressKeys({VK_ESCAPE});
    EXPECT_TRUE(WaitUntil([&] { return Popup() == nullptr; }, 5000));
}

// An icon behind the button is drawn at the button, and in the popup at
// its cell while the popup is open: the rectangle query answers so, and
// its balloon points there.
TEST_F(TrayOverflowTest, AnIconBehindTheButtonIsDrawnAtTheButtonOrAtItsCell) {
    AddIcons(kIcons);
    const int behind = static_cast<int>(Icons().size()) + 4;
    auto rectOf = [&](int id) { return client.Ask("rect 1 " + owner_ + " " + std::to_string(id)); };
    auto topLeft = [](const RECT& rect) {
        return "rect " + std::to_string(rect.left) + " " + std::to_string(rect.top);
    };
    RECT button;
    GetWindowRect(Chevron(), &button);
    EXPECT_EQ(topLeft(button), rectOf(behind));
    // An icon on the bar answers its own place still.
    EXPECT_EQ(topLeft(Icons()[1].rect), rectOf(1));

    // Its balloon hangs below the button, its stem at the button's middle.
    ASSERT_EQ("answer 1", Platform(NIM_MODIFY, behind, NIF_INFO, "title=Behind text=Over_here"));
    HWND balloon = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        balloon = FindWindowA("MoskinBalloon", nullptr);
        return balloon != nullptr && IsWindowVisible(balloon);
    }, 5000));
    RECT shape;
    GetWindowRect(balloon, &shape);
    const int middle = (button.left + button.right) / 2;
    EXPECT_LE(shape.left, middle);
    EXPECT_GE(shape.right, middle);
    EXPECT_EQ(button.bottom, shape.top);
    ASSERT_EQ("answer 1", Platform(NIM_MODIFY, behind, NIF_INFO, "text="));

    HWND popup = OpenWithClick();
    ASSERT_NE(nullptr, popup);
    const std::vector<ChildWindow> cells = PopupIcons(popup);
    ASSERT_GT(cells.size(), 4u);
    EXPECT_EQ(TipOf(behind), cells[4].text);
    EXPECT_EQ(topLeft(cells[4].rect), rectOf(behind));
}

TEST_F(TrayOverflowTest, HiddenIconsAreNowhereAndTheOrderHoldsThroughChanges) {
    // Every fifth icon hidden; the rest shown in list order across the bar
    // and the popup.
    std::vector<int> order;
    for (int id = 0; id < kIcons; ++id) {
        const bool hidden = id % 5 == 2;
        ASSERT_EQ("answer 1", Platform(NIM_ADD, id, NIF_TIP | NIF_MESSAGE | NIF_STATE,
                                       "tip=Icon_" + std::to_string(id) +
                                           " callback=" + std::to_string(kCallback) +
                                           (hidden ? " state=1 mask=1" : "")));
        if (!hidden) order.push_back(id);
    }
    ASSERT_TRUE(WaitUntil([&] { return Chevron() != nullptr; }, 5000));
    HWND popup = OpenWithClick();
    ASSERT_NE(nullptr, popup);
    auto expected = [&] {
        std::vector<std::string> tips;
        for (int id : order) tips.push_back(TipOf(id));
        return tips;
    };
    auto shows = [&](const char* when) {
        std::vector<std::string> all;
        bool same = WaitUntil([&] { return (all = Everything(popup)) == expected(); }, 5000);
        std::string seen;
        for (const std::string& tip : all) seen += "[" + tip + "]";
        EXPECT_TRUE(same) << when << ": shows " << seen;
    };
    shows("at first");
    const int onBar = static_cast<int>(Icons().size());
    ASSERT_GT(onBar, 3);

    // Shown again, a hidden icon takes its place in the order.
    ASSERT_EQ("answer 1", Platform(NIM_MODIFY, 7, NIF_STATE, "state=0 mask=1"));
    order.insert(std::find(order.begin(), order.end(), 8), 7);
    shows("icon 7 shown");
    // Hidden, an icon on the bar goes, and the next one moves in from the popup.
    ASSERT_EQ("answer 1", Platform(NIM_MODIFY, order[1], NIF_STATE, "state=1 mask=1"));
    order.erase(order.begin() + 1);
    shows("the second hidden");
    // Deleted from the bar and from behind the button.
    ASSERT_EQ("answer 1", Platform(NIM_DELETE, order[0], 0));
    order.erase(order.begin());
    const int behind = order[static_cast<size_t>(onBar) + 3];
    ASSERT_EQ("answer 1", Platform(NIM_DELETE, behind, 0));
    order.erase(std::find(order.begin(), order.end(), behind));
    shows("two deleted");
    // A hidden icon stays out of sight through a change of its tip.
    ASSERT_EQ("answer 1", Platform(NIM_MODIFY, 12, NIF_TIP, "tip=Still_hidden"));
    shows("a hidden icon changed");
}

}  // namespace
