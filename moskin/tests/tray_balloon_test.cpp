// The notification area with a real program's icons: the program (a second
// process) calls the platform's Shell_NotifyIconW, here Wine's shell32, and
// the test reads the bar as any other program would: the icons' windows and
// pixels, the balloon's window, the callbacks the program receives.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>

#include "moskin/tests/stage.h"
#include "moskin/tests/tray_fixture.h"
#include "tests/support/gui_objects.h"
#include "tests/support/wait.h"
#include "tray/tests/support/ask.h"
#include "tray/tests/support/tray_payload.h"

namespace {

const char kBalloonClass[] = "MoskinBalloon";
const UINT kCallback = WM_USER + 11;

// The tray icons alone.
class BalloonTest : public TrayFixture {
protected:
    BalloonTest() : TrayFixture(1) {}
    // Shell_NotifyIconW in the program (or the platform's form, sent by
    // the program itself), for its first window.
    bool Notify(int code, int id, UINT flags, const std::string& rest = "") {
        std::ostringstream line;
        line << way_ << " " << code << " " << owner_ << " " << id << " " << flags
             << " callback=" << kCallback << " " << rest;
        const std::string reply = client.Ask(line.str());
        return reply == "done" || reply == "answer 1";
    }
    bool ShowsIcons(size_t count) {
        return WaitUntil([&] { return Icons().size() == count; }, 5000);
    }
    HWND Balloon() {
        HWND balloon = FindWindowA(kBalloonClass, nullptr);
        return balloon != nullptr && IsWindowVisible(balloon) ? balloon : nullptr;
    }
    std::string BalloonText(HWND balloon) {
        char text[600] = "";
        GetWindowTextA(GetDlgItem(balloon, 2), text, sizeof(text));
        return text;
    }
    // Waits for the balloon that shows text; null when none does.
    HWND BalloonShowing(const std::string& text) {
        HWND found = nullptr;
        WaitUntil([&] {
            found = Balloon();
            return found != nullptr && BalloonText(found) == text;
        }, 5000);
        return found != nullptr && BalloonText(found) == text ? found : nullptr;
    }
    // Waits until the program has received these callbacks in this order
    // (moves and other messages between them do not count).
    ::testing::AssertionResult Hears(const std::vector<std::string>& expected) {
        std::vector<std::string> heard;
        bool done = WaitUntil([&] {
            std::istringstream words(client.Ask("received"));
            std::string word;
            const std::string prefix = std::to_string(kCallback) + ":";
            while (words >> word)
                if (word.rfind(prefix, 0) == 0) heard.push_back(word.substr(prefix.size()));
            return heard.size() >= expected.size();
        }, 5000);
        if (done && heard == expected) return ::testing::AssertionSuccess();
        std::string all;
        for (const std::string& h : heard) all += "[" + h + "]";
        return ::testing::AssertionFailure() << "heard " << all;
    }
    static std::string For(UINT id, UINT what) {
        return std::to_string(id) + ":" + std::to_string(what);
    }

    std::string way_ = "notify W";
};

// The same for a program that speaks the platform's form.
class BalloonForms : public BalloonTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        way_ = GetParam();
        BalloonTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(Tray, BalloonForms, ::testing::Values("notify W", "platform"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'n' ? "WineShell32" : "PlatformForm");
                         });

// The image the program gave is the one on the screen: in the area, and in
// a balloon of the program's own kind the balloon's image (the platform's
// form carries one) or else the icon's. A hidden icon is not drawn until it
// is shown again, and shows no balloon. The platform's form names images
// this process made: the platform's icon handles hold in every process,
// Wine's only in the process that made them.
TEST_P(BalloonForms, TheProgramsOwnImageIsDrawnAndAHiddenIconIsNot) {
    const bool platform = way_ == "platform";
    HICON redImage = MakeSolidIcon(16, 0xC02010), greenImage = MakeSolidIcon(16, 0x20A040);
    ASSERT_NE(nullptr, redImage);
    ASSERT_NE(nullptr, greenImage);
    const COLORREF red = RGB(0xC0, 0x20, 0x10), green = RGB(0x20, 0xA0, 0x40);
    const std::string image = platform ? "hicon=" + Hex(redImage) : "icon=C02010";
    ASSERT_TRUE(Notify(NIM_ADD, 1, NIF_MESSAGE | NIF_ICON | NIF_TIP, "tip=Red " + image));
    ASSERT_TRUE(ShowsIcons(1));
    auto count = [](const std::vector<COLORREF>& pixels, COLORREF colour) {
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    auto showsRed = [&] {
        std::vector<ChildWindow> icons = Icons();
        if (icons.size() != 1) return false;
        return count(ScreenPixels(icons[0].rect), red) >= 16 * 16;
    };
    EXPECT_TRUE(WaitUntil(showsRed, 5000));

    client.Ask("received");
    const std::string balloonImage = platform ? " balloonicon=" + Hex(greenImage) : "";
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO,
                       "text=Own_image info=" + std::to_string(NIIF_USER) + balloonImage));
    HWND balloon = BalloonShowing("Own image");
    ASSERT_NE(nullptr, balloon);
    const COLORREF drawn = platform ? green : red;
    EXPECT_TRUE(WaitUntil([&] {
        RECT rect;
        return GetWindowRect(balloon, &rect) && count(ScreenPixels(rect), drawn) >= 16 * 16;
    }, 5000)) << "the program's image is not in its balloon";
    EXPECT_TRUE(Hears({For(1, NIN_BALLOONSHOW)}));
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO, "title=Gone"));
    EXPECT_TRUE(Hears({For(1, NIN_BALLOONHIDE)}));
    EXPECT_TRUE(WaitUntil([&] { return Balloon() == nullptr; }, 5000));

    ASSERT_TRUE(Notify(NIM_ADD, 2, NIF_TIP, "tip=Other"));
    ASSERT_TRUE(ShowsIcons(2));
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_STATE, "state=1 mask=1"));
    ASSERT_TRUE(ShowsIcons(1));
    EXPECT_EQ("Other", Icons()[0].text);
    // Out of sight, its balloon is over at once, unseen.
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO, "text=Unseen"));
    EXPECT_TRUE(Hears({For(1, NIN_BALLOONTIMEOUT)}));
    EXPECT_EQ(nullptr, Balloon());
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_STATE, "state=0 mask=1"));
    ASSERT_TRUE(ShowsIcons(2));
    EXPECT_TRUE(WaitUntil([&] {
        std::vector<ChildWindow> icons = Icons();
        if (icons.size() != 2) return false;
        // Back in its place in the list, before the icon added after it.
        return icons[0].text == "Red" && count(ScreenPixels(icons[0].rect), red) >= 16 * 16;
    }, 5000));
    EXPECT_EQ(nullptr, Balloon()) << "shown again, it brought the unseen balloon along";
    DestroyIcon(redImage);
    DestroyIcon(greenImage);
}

// Both forms again, with the tray at either end of the bar.
class BalloonPlaces : public BalloonTest,
                      public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
protected:
    void SetUp() override {
        way_ = std::get<0>(GetParam());
        atRightEnd_ = std::get<1>(GetParam());
        BalloonTest::SetUp();
    }
};

INSTANTIATE_TEST_SUITE_P(
    Tray, BalloonPlaces,
    ::testing::Combine(::testing::Values("notify W", "platform"), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
        return std::string(std::get<0>(info.param)[0] == 'n' ? "WineShell32" : "PlatformForm") +
               (std::get<1>(info.param) ? "AtTheRightEnd" : "AtTheLeftEnd");
    });

// A balloon points at its icon (the bar is at the top: it hangs below it),
// lies wholly on the screen wherever its icon is, shows the program's title
// and text, and a real click on it is the user's.
TEST_P(BalloonPlaces, ABalloonPointsAtItsIconAndAClickOnItIsTheUsers) {
    ASSERT_TRUE(Notify(NIM_ADD, 1, NIF_MESSAGE | NIF_TIP, "tip=First"));
    ASSERT_TRUE(Notify(NIM_ADD, 2, NIF_MESSAGE | NIF_TIP, "tip=Second"));
    ASSERT_TRUE(ShowsIcons(2));
    client.Ask("received");
    ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO,
                       "title=Update text=Ready_to_install info=1 timeout=20000"));
    HWND balloon = BalloonShowing("Ready to install");
    ASSERT_NE(nullptr, balloon);
    char title[64] = "";
    GetWindowTextA(balloon, title, sizeof(title));
    EXPECT_STREQ("Update", title);
    RECT shape, icon = Icons()[1].rect;
    GetWindowRect(balloon, &shape);
    const int middle = (icon.left + icon.right) / 2;
    EXPECT_LE(shape.left, middle);
    EXPECT_GE(shape.right, middle);
    EXPECT_EQ(icon.bottom, shape.top);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(CenterOf(icon), MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT screen = monitor.rcMonitor;
    if (atRightEnd_) {
        ASSERT_GT(icon.right, screen.right - 40) << "the icon is not at the right end";
    }
    EXPECT_GE(shape.left, screen.left) << "the balloon hangs off the screen's left edge";
    EXPECT_LE(shape.right, screen.right) << "the balloon hangs off the screen's right edge";
    // The stem's tip is all the balloon has in its top rows, at the icon's middle.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, GetWindowRgn(balloon, region));
    int inside = 0, away = 0;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < shape.right - shape.left; ++x) {
            if (!PtInRegion(region, x, y)) continue;
            ++inside;
            if (abs(x + shape.left - middle) > 4) ++away;
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(0, away);
    DeleteObject(region);
    EXPECT_TRUE(Hears({For(2, NIN_BALLOONSHOW)}));

    RECT text;
    GetWindowRect(GetDlgItem(balloon, 2), &text);
    Click(CenterOf(text));
    EXPECT_TRUE(Hears({For(2, NIN_BALLOONUSERCLICK)}));
    EXPECT_TRUE(WaitUntil([&] { return Balloon() == nullptr; }, 5000));
}

// One at a time in order of arrival; a newer balloon of an icon takes the
// place of its older one; the close button times it out; an empty text
// takes it away.
TEST_P(BalloonForms, BalloonsTakeTurnsAndANewerOneOfAnIconReplacesTheOlder) {
    for (int id : {1, 2, 3}) ASSERT_TRUE(Notify(NIM_ADD, id, NIF_MESSAGE | NIF_TIP, "tip=Icon"));
    ASSERT_TRUE(ShowsIcons(3));
    client.Ask("received");
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO, "text=One"));
    ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO, "text=Two"));
    ASSERT_TRUE(Notify(NIM_MODIFY, 3, NIF_INFO, "text=Three"));
    // Waiting, Two's newer balloon keeps Two's turn.
    ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO, "text=Two_again"));
    HWND one = BalloonShowing("One");
    ASSERT_NE(nullptr, one);
    EXPECT_TRUE(Hears({For(1, NIN_BALLOONSHOW)}));
    RECT close;
    GetWindowRect(GetDlgItem(one, 1), &close);
    Click(CenterOf(close));
    EXPECT_TRUE(Hears({For(1, NIN_BALLOONTIMEOUT), For(2, NIN_BALLOONSHOW)}));
    ASSERT_NE(nullptr, BalloonShowing("Two again"));
    // On show, a newer balloon of the icon replaces it at once.
    ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO, "text=Two_once_more"));
    ASSERT_NE(nullptr, BalloonShowing("Two once more"));
    EXPECT_TRUE(Hears({For(2, NIN_BALLOONHIDE), For(2, NIN_BALLOONSHOW)}));
    // An empty text takes it away; Three's turn comes.
    ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO, "title=Gone"));
    EXPECT_TRUE(Hears({For(2, NIN_BALLOONHIDE), For(3, NIN_BALLOONSHOW)}));
    ASSERT_NE(nullptr, BalloonShowing("Three"));
    // The icon's delete takes its balloon with it.
    ASSERT_TRUE(Notify(NIM_DELETE, 3, 0));
    EXPECT_TRUE(WaitUntil([&] { return Balloon() == nullptr; }, 5000));
}

// Version 4's callbacks carry the message and the icon's id in lParam.
TEST_P(BalloonForms, Version4HearsItsBalloonInItsOwnForm) {
    SetCursorPos(500, 400);
    ASSERT_TRUE(Notify(NIM_ADD, 5, NIF_MESSAGE | NIF_TIP, "tip=Modern"));
    ASSERT_TRUE(Notify(NIM_SETVERSION, 5, 0, "version=4"));
    ASSERT_TRUE(ShowsIcons(1));
    client.Ask("received");
    ASSERT_TRUE(Notify(NIM_MODIFY, 5, NIF_INFO, "text=Hello info=0x10"));
    ASSERT_NE(nullptr, BalloonShowing("Hello"));
    std::string heard;
    ASSERT_TRUE(WaitUntil([&] {
        heard += client.Ask("received");
        return heard.find(":" + std::to_string(MAKELPARAM(NIN_BALLOONSHOW, 5))) != std::string::npos;
    }, 5000)) << heard;
    EXPECT_EQ(0u, heard.rfind(std::to_string(kCallback) + ":", 0)) << heard;
    // At the icon's corner, as the platform anchors what the icon itself
    // does, wherever the pointer is.
    RECT icon = Icons()[0].rect;
    const std::string anchor = ":" + std::to_string(static_cast<unsigned long>(MAKELONG(
                                         static_cast<SHORT>(icon.left), static_cast<SHORT>(icon.top)))) +
                               ":" + std::to_string(MAKELPARAM(NIN_BALLOONSHOW, 5));
    EXPECT_NE(std::string::npos, heard.find(anchor)) << heard << " (anchor " << anchor << ")";
}

// A bar that is not on the screen shows no balloon: the program hears at
// once that its balloon timed out.
TEST_P(BalloonForms, WithTheBarHiddenTheBalloonTimesOutUnseen) {
    ASSERT_TRUE(Notify(NIM_ADD, 4, NIF_MESSAGE | NIF_TIP, "tip=Quiet"));
    ASSERT_TRUE(ShowsIcons(1));
    ShowWindow(stage.Bar(), SW_HIDE);
    client.Ask("received");
    ASSERT_TRUE(Notify(NIM_MODIFY, 4, NIF_INFO, "text=Unseen"));
    EXPECT_TRUE(Hears({For(4, NIN_BALLOONTIMEOUT)}));
    EXPECT_EQ(nullptr, Balloon());
}

// Shell_NotifyIconGetRect's question is answered from where the icon is drawn.
TEST_P(BalloonForms, TheRectangleQueryAnswersWhereTheIconIsDrawn) {
    ASSERT_TRUE(Notify(NIM_ADD, 1, NIF_TIP, "tip=Left"));
    ASSERT_TRUE(Notify(NIM_ADD, 2, NIF_TIP | NIF_GUID, "tip=Right guid=4"));
    ASSERT_TRUE(ShowsIcons(2));
    RECT right = Icons()[1].rect;
    std::ostringstream topLeft, size;
    topLeft << "rect " << right.left << " " << right.top;
    size << "rect " << right.right - right.left << " " << right.bottom - right.top;
    EXPECT_EQ(topLeft.str(), client.Ask("rect 1 0 0 4"));
    EXPECT_EQ(size.str(), client.Ask("rect 2 0 0 4"));
    RECT left = Icons()[0].rect;
    std::ostringstream leftTopLeft;
    leftTopLeft << "rect " << left.left << " " << left.top;
    EXPECT_EQ(leftTopLeft.str(), client.Ask("rect 1 " + owner_ + " 1"));
    EXPECT_EQ(leftTopLeft.str(), client.Ask("rect16 1 " + owner_ + " 1"));
    // A hidden icon is drawn nowhere.
    ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_STATE, "state=1 mask=1"));
    EXPECT_EQ("rect 0 0", client.Ask("rect 1 " + owner_ + " 1"));
}

// Balloons of every kind, with texts longer than their fields, replaced,
// taken away and left behind by deleted icons, in both forms: the area
// keeps no window, image or icon of them afterwards.
TEST_F(BalloonTest, BalloonsOfEveryKindLeaveNothingBehind) {
    const std::string longText(300, 'w');
    const std::string longTitle(80, 't');
    auto round = [&](const std::string& way) {
        way_ = way;
        for (int id : {1, 2, 3})
            ASSERT_TRUE(Notify(NIM_ADD, id, NIF_MESSAGE | NIF_TIP | NIF_ICON, "tip=Icon icon=40A0C0"));
        ASSERT_TRUE(ShowsIcons(3));
        for (UINT kind : {NIIF_NONE, NIIF_INFO, NIIF_WARNING, NIIF_ERROR, NIIF_USER,
                          NIIF_USER | NIIF_LARGE_ICON, NIIF_INFO | NIIF_NOSOUND}) {
            const std::string info = " info=" + std::to_string(kind);
            ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO, "title=" + longTitle + " text=" + longText + info));
            ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO, "title=Two text=Second" + info));
            ASSERT_TRUE(Notify(NIM_MODIFY, 2, NIF_INFO, "title=Two text=Second_again" + info));
            ASSERT_TRUE(Notify(NIM_MODIFY, 3, NIF_INFO, "text=Third" + info));
            ASSERT_TRUE(WaitUntil([&] { return Balloon() != nullptr; }, 5000));
            ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO, "text=Replaced" + info));
            ASSERT_TRUE(Notify(NIM_MODIFY, 1, NIF_INFO, "title=gone"));
            PumpMessagesFor(50);
        }
        // Icon 2's and 3's balloons are still waiting or on show.
        for (int id : {1, 2, 3}) ASSERT_TRUE(Notify(NIM_DELETE, id, 0));
        ASSERT_TRUE(ShowsIcons(0));
        EXPECT_TRUE(WaitUntil([&] { return Balloon() == nullptr; }, 5000));
        PumpMessagesFor(100);
        client.Ask("received");
    };
    // A first round makes what is made once and kept.
    round("notify W");
    round("platform");
    GuiObjectCounts before = CountGuiObjects();
    round("notify W");
    round("platform");
    GuiObjectCounts after = CountGuiObjects();
    EXPECT_EQ(before, after) << before.Describe() << " / " << after.Describe();
}

}  // namespace
