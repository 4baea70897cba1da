// The tray area in a real bar, with icons placed by a second program that
// speaks the platform's tray protocol.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "moskin/tests/stage.h"
#include "moskin/tests/tray_fixture.h"
#include "tests/support/wait.h"
#include "tray/tests/support/ask.h"

namespace {

// Sends tray commands through a client process and checks both directions: the icons that appear
// in the bar, and the mouse callbacks that come back to the icon's owner. Send builds the command
// and the client's answer says whether it was accepted; ShowsTips then waits until the icon
// windows carry the expected tips, and only after that do the tests take rectangles or click. The
// callback tests first empty the client's record of received messages, so that what they read next
// stems from their own input.
const UINT kCallback = WM_USER + 7;

// The tray with its clock.
class TrayAreaTest : public TrayFixture {
protected:
    TrayAreaTest() : TrayFixture(3) {}

    // "send" with the platform's NIM_ code for the client's first window.
    std::string Send(int code, int id, UINT flags, const std::string& tip) {
        // The fields go by position with the tip last: adding icon 1 with all three flags gives
        // "send 1 0 <owner> 1 7 1031 0 Volume". The callback number is always sent, but flags says
        // which fields count, so a delete passes 0 and a mere "-" as its tip.
        return client.Ask("send 1 " + std::to_string(code) + " " + owner_ + " " +
                          std::to_string(id) + " " + std::to_string(flags) + " " +
                          std::to_string(kCallback) + " 0 " + tip);
    }
    ::testing::AssertionResult ShowsTips(const std::vector<std::string>& tips) {
        if (WaitUntil([&] { return Texts(Icons()) == tips; }, 5000))
            return ::testing::AssertionSuccess();
        std::string shown;
        for (const std::string& text : Texts(Icons())) shown += "[" + text + "]";
        return ::testing::AssertionFailure() << "icons show " << shown;
    }
};

TEST_F(TrayAreaTest, IconsFollowAddModifyAndDeleteInListOrder) {
    const UINT all = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    ASSERT_EQ("answer 1", Send(NIM_ADD, 1, all, "Volume"));
    ASSERT_EQ("answer 1", Send(NIM_ADD, 2, all, "Network"));
    EXPECT_TRUE(ShowsTips({"Volume", "Network"}));
    // Only NIF_TIP is set, so the tip changes while the icon keeps its image, its callback and its
    // place in the list.
    ASSERT_EQ("answer 1", Send(NIM_MODIFY, 1, NIF_TIP, "Muted"));
    EXPECT_TRUE(ShowsTips({"Muted", "Network"}));
    ASSERT_EQ("answer 1", Send(NIM_ADD, 3, all, "Battery"));
    EXPECT_TRUE(ShowsTips({"Muted", "Network", "Battery"}));
    ASSERT_EQ("answer 1", Send(NIM_DELETE, 2, 0, "-"));
    EXPECT_TRUE(ShowsTips({"Muted", "Battery"}));

    // The icons sit inside the bar, side by side, and the area grew for them.
    RECT bar;
    GetWindowRect(stage.Bar(), &bar);
    std::vector<ChildWindow> icons = Icons();
    // Stops the test before icons[0] and icons[1] are used on a shorter list.
    ASSERT_EQ(2u, icons.size());
    EXPECT_LE(icons[0].rect.right, icons[1].rect.left);
    for (const ChildWindow& icon : icons) {
        EXPECT_GE(icon.rect.top, bar.top);
        EXPECT_LE(icon.rect.bottom, bar.bottom);
        EXPECT_GE(icon.rect.right - icon.rect.left, GetSystemMetrics(SM_CXSMICON));
    }
    RECT whole;
    GetWindowRect(area, &whole);
    EXPECT_LE(whole.right, bar.right);
    EXPECT_GE(icons[0].rect.left, whole.left);
}

// The clock keeps its width as icons arrive and go: the icons take room of
// their own to its left, never the clock's.
TEST_F(TrayAreaTest, TheClockKeepsItsWidthAsIconsArrive) {
    std::vector<ChildWindow> clocks = ShownChildrenOf(area, "MoskinClock");
    ASSERT_EQ(1u, clocks.size());
    // Measured with no icons added yet, as the width that every later step is compared with.
    const LONG width = clocks[0].rect.right - clocks[0].rect.left;
    ASSERT_GT(width, 0);
    const UINT all = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    std::vector<std::string> tips;
    for (const char* tip : {"Volume", "Network", "Battery", "Power"}) {
        SCOPED_TRACE(tip);
        // The id comes from the size before the tip is appended, so the four icons get 1, 2, 3 and
        // 4.
        ASSERT_EQ("answer 1", Send(NIM_ADD, static_cast<int>(tips.size()) + 1, all, tip));
        tips.push_back(tip);
        ASSERT_TRUE(ShowsTips(tips));
        // The rectangles are snapshots, so the clock is looked up again after each change to the
        // icons.
        clocks = ShownChildrenOf(area, "MoskinClock");
        ASSERT_EQ(1u, clocks.size());
        EXPECT_EQ(width, clocks[0].rect.right - clocks[0].rect.left);
        RECT whole;
        GetWindowRect(area, &whole);
        EXPECT_LE(clocks[0].rect.right, whole.right);
        for (const ChildWindow& icon : Icons()) EXPECT_LE(icon.rect.right, clocks[0].rect.left) << icon.text;
    }
    ASSERT_EQ("answer 1", Send(NIM_DELETE, 1, 0, "-"));
    ASSERT_TRUE(ShowsTips({"Network", "Battery", "Power"}));
    clocks = ShownChildrenOf(area, "MoskinClock");
    ASSERT_EQ(1u, clocks.size());
    EXPECT_EQ(width, clocks[0].rect.right - clocks[0].rect.left);
}

TEST_F(TrayAreaTest, RealMouseInputReachesTheOwnerAsItsCallbackWithTheIconsId) {
    ASSERT_EQ("answer 1", Send(NIM_ADD, 7, NIF_MESSAGE | NIF_TIP, "Seven"));
    ASSERT_TRUE(ShowsTips({"Seven"}));
    POINT at = CenterOf(Icons()[0].rect);
    client.Ask("received");
    // An entry reads callback:id:message, so a left click on icon 7 is expected as "1031:7:513
    // 1031:7:514".
    const std::string prefix = std::to_string(kCallback) + ":7:";
    // In a double click the second press arrives as WM_LBUTTONDBLCLK in place of a second
    // WM_LBUTTONDOWN, while both releases stay WM_LBUTTONUP.
    struct Case {
        const char* name;
        void (*act)(POINT);
        std::vector<UINT> messages;
    } cases[] = {
        {"left click", [](POINT p) { Click(p); }, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {"right click", [](POINT p) { Click(p, true); }, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {"double click", [](POINT p) { DoubleClick(p); },
         {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
    };
    for (const Case& c : cases) {
        // The pointer is brought over the icon first and the messages this causes are thrown away,
        // so the case starts with an empty record.
        MoveMouse(at);
        PumpMessagesFor(100);
        client.Ask("received");
        c.act(at);
        std::string expected;
        for (UINT message : c.messages)
            expected += (expected.empty() ? "" : " ") + prefix + std::to_string(message);
        std::string received;
        // Moves come between the buttons; what matters is the buttons in order.
        auto buttons = [&] {
            std::string all = client.Ask("received"), kept;
            size_t at = 0;
            while (at < all.size()) {
                size_t end = all.find(' ', at);
                std::string entry = all.substr(at, end == std::string::npos ? end : end - at);
                // Besides moves, "none" is dropped: it is no callback entry and would spoil the
                // comparison.
                if (entry != prefix + std::to_string(WM_MOUSEMOVE) && entry != "none")
                    kept += (kept.empty() ? "" : " ") + entry;
                // Needed to end the loop: npos + 1 wraps round to 0, and the scan would start
                // again from the first entry.
                if (end == std::string::npos) break;
                at = end + 1;
            }
            return kept;
        };
        EXPECT_TRUE(WaitUntil(
            [&] {
                // The button messages may be spread over several answers, so they are gathered
                // across the polls.
                received += (received.empty() ? "" : " ") + buttons();
                while (!received.empty() && received[0] == ' ') received.erase(0, 1);
                return received == expected;
            },
            3000))
            << c.name << ": " << received;
    }
    // A move over the icon is passed on as well.
    client.Ask("received");
    // One pixel to the side, so that the pointer really moves while staying on the icon.
    MoveMouse({at.x + 1, at.y});
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Searched for anywhere in the answer, since other messages may surround the move.
            return client.Ask("received").find(prefix + std::to_string(WM_MOUSEMOVE)) !=
                   std::string::npos;
        },
        3000));
}

TEST_F(TrayAreaTest, TheTipIsTheIconsTooltip) {
    // No NIF_ICON here: an icon without an image still gets its window and its tooltip.
    ASSERT_EQ("answer 1", Send(NIM_ADD, 1, NIF_MESSAGE | NIF_TIP, "Updates_available"));
    ASSERT_TRUE(ShowsTips({"Updates_available"}));
    EXPECT_EQ("Updates_available", TooltipAt(CenterOf(Icons()[0].rect)));
}

}  // namespace
