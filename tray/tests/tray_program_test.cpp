// Icons of a real program: a second process calls the platform's own
// Shell_NotifyIconW (under Wine, Wine's shell32, which sends Wine's form),
// or sends the platform's form with the same fields, and the tray's list,
// its broadcasts and the program's callbacks show what became of them.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/icons.h"
#include "tests/support/wait.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/ask.h"
#include "tray/tests/support/tray_payload.h"
#include "tray/tests/tray_harness.h"

namespace {

const UINT kCallback = WM_USER + 9;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VacateWineTray());
        ASSERT_TRUE(harness.Start());
        ASSERT_TRUE(client.Start("tray_client.exe"));
        ASSERT_TRUE(AskClientWindows(client, owners));
    }
    void TearDown() override {
        client.Command("exit");
        client.Wait(10000);
        harness.Stop();
    }
    // One message by way (a "notify W" or "platform" line head), for the
    // client's first window; true when the tray said yes.
    bool Tell(const std::string& way, int code, UINT id, UINT flags, const std::string& rest = "") {
        std::ostringstream line;
        line << way << " " << code << " " << Hex(owners[0]) << " " << id << " " << flags
             << " callback=" << kCallback << " " << rest;
        std::string reply = Ask(client, line.str());
        EXPECT_TRUE(reply == "done" || reply == "refused" || reply.rfind("answer ", 0) == 0)
            << reply;
        return reply == "done" || reply == "answer 1";
    }
    std::vector<UINT> Events() {
        std::vector<UINT> events;
        for (const Heard& heard : harness.Broadcasts()) events.push_back(heard.record.event);
        harness.Broadcasts().clear();
        return events;
    }
    // The callbacks the client's windows received since the last call.
    std::string Received() { return Ask(client, "received"); }

    TrayHarness harness;
    ChildProcess client;
    HWND owners[3] = {};
};

// The checks of Wine's own tray conformance test that are about this tray
// (NIM_ADD and NIM_DELETE through Shell_NotifyIconW and Shell_NotifyIconA,
// with a regular and an invalid cbSize), made the way that test makes them.
TEST_F(ProgramTest, WinesConformanceChecksForAddAndDeleteHold) {
    EXPECT_EQ("checks 1 1 1 1 1 1", Ask(client, "conformance " + Hex(owners[0])));
    EXPECT_EQ(0, harness.Count());
    EXPECT_EQ((std::vector<UINT>{NOTIFY_EVT_ADDED, NOTIFY_EVT_REMOVED, NOTIFY_EVT_ADDED,
                                 NOTIFY_EVT_REMOVED}),
              Events());
}

class BothForms : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Tray, BothForms, ::testing::Values("notify W", "platform"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'n' ? "WineShell32" : "PlatformForm");
                         });

// Add, modify, hide, change while hidden, show, delete: hidden icons stay
// in the tray but plugins neither see nor hear of them.
TEST_P(BothForms, AnIconLivesThroughAddModifyHideShowAndDelete) {
    const std::string way = GetParam();
    ASSERT_TRUE(Tell(way, NIM_ADD, 4, NIF_MESSAGE | NIF_TIP, "tip=Volume"));
    ASSERT_EQ(1, harness.Count());
    EXPECT_STREQ("Volume", harness.Icons()[0]->tip);
    EXPECT_EQ(kCallback, harness.Icons()[0]->callbackMessage);
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 4, NIF_TIP, "tip=Muted"));
    EXPECT_STREQ("Muted", harness.Icons()[0]->tip);
    EXPECT_EQ((std::vector<UINT>{NOTIFY_EVT_ADDED, NOTIFY_EVT_CHANGED}), Events());

    ASSERT_TRUE(Tell(way, NIM_MODIFY, 4, NIF_STATE, "state=1 mask=1"));
    EXPECT_EQ(0, harness.Count());
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 4, NIF_TIP, "tip=Quiet"));
    // The state mask leaves the bits it does not name alone.
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 4, NIF_STATE, "state=0 mask=2"));
    EXPECT_EQ(0, harness.Count());
    EXPECT_EQ((std::vector<UINT>{NOTIFY_EVT_REMOVED}), Events());

    ASSERT_TRUE(Tell(way, NIM_MODIFY, 4, NIF_STATE, "state=0 mask=1"));
    ASSERT_EQ(1, harness.Count());
    EXPECT_STREQ("Quiet", harness.Icons()[0]->tip);
    EXPECT_EQ((std::vector<UINT>{NOTIFY_EVT_ADDED}), Events());

    // Added hidden: in the tray (a modify finds it) but never announced.
    ASSERT_TRUE(Tell(way, NIM_ADD, 5, NIF_TIP | NIF_STATE, "tip=Later state=1 mask=1"));
    EXPECT_EQ(1, harness.Count());
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 5, NIF_TIP, "tip=Still"));
    ASSERT_TRUE(Tell(way, NIM_DELETE, 5, 0));
    EXPECT_FALSE(Tell(way, NIM_DELETE, 5, 0));
    EXPECT_TRUE(Events().empty());

    ASSERT_TRUE(Tell(way, NIM_DELETE, 4, 0));
    EXPECT_EQ(0, harness.Count());
    EXPECT_EQ((std::vector<UINT>{NOTIFY_EVT_REMOVED}), Events());
}

// A hidden icon is not among the positions plugins count.
TEST_P(BothForms, PositionsCountOnlyTheIconsShown) {
    const std::string way = GetParam();
    ASSERT_TRUE(Tell(way, NIM_ADD, 1, NIF_TIP, "tip=One"));
    ASSERT_TRUE(Tell(way, NIM_ADD, 2, NIF_TIP | NIF_STATE, "tip=Two state=1 mask=1"));
    ASSERT_TRUE(Tell(way, NIM_ADD, 3, NIF_TIP | NIF_MESSAGE, "tip=Three"));
    Events();
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 3, NIF_TIP, "tip=Third"));
    ASSERT_EQ(1u, harness.Broadcasts().size());
    EXPECT_EQ(1, harness.Broadcasts()[0].record.index);
    EXPECT_EQ(1, harness.Broadcasts()[0].listedAt);
    Events();
    // Clicks go by the same positions.
    harness.Tray()->Command(1, WM_LBUTTONUP);
    std::string all;
    EXPECT_TRUE(WaitUntil([&] {
        all += Received();
        return all.find(std::to_string(kCallback) + ":3:" + std::to_string(WM_LBUTTONUP)) !=
               std::string::npos;
    }, 5000));
}

// NIF_GUID names an icon by its GUID instead of window and id.
TEST_P(BothForms, AGuidNamesTheIconInsteadOfWindowAndId) {
    const std::string way = GetParam();
    ASSERT_TRUE(Tell(way, NIM_ADD, 5, NIF_TIP | NIF_GUID, "tip=Named guid=1"));
    // The same GUID with another id is the same icon.
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 99, NIF_TIP | NIF_GUID, "tip=Renamed guid=1"));
    ASSERT_EQ(1, harness.Count());
    EXPECT_STREQ("Renamed", harness.Icons()[0]->tip);
    // Window and id without the GUID name another icon.
    EXPECT_FALSE(Tell(way, NIM_MODIFY, 5, NIF_TIP, "tip=Other"));
    ASSERT_TRUE(Tell(way, NIM_ADD, 5, NIF_TIP, "tip=Plain"));
    ASSERT_EQ(2, harness.Count());
    EXPECT_FALSE(Tell(way, NIM_DELETE, 5, NIF_GUID, "guid=2"));
    ASSERT_TRUE(Tell(way, NIM_DELETE, 0, NIF_GUID, "guid=1"));
    ASSERT_EQ(1, harness.Count());
    EXPECT_STREQ("Plain", harness.Icons()[0]->tip);
}

// With no bar to show it, a balloon is over as soon as it is asked for: the
// program hears it timed out, in the form of its icon's version.
TEST_P(BothForms, ABalloonNoBarShowsTimesOutAtOnce) {
    const std::string way = GetParam();
    const std::string timeout = std::to_string(NIN_BALLOONTIMEOUT);
    const std::string cb = std::to_string(kCallback);
    ASSERT_TRUE(Tell(way, NIM_ADD, 6, NIF_MESSAGE | NIF_TIP | NIF_INFO,
                     "tip=Mail title=New_mail text=Three_messages info=1 timeout=10000"));
    EXPECT_TRUE(WaitUntil([&] { return Received() == cb + ":6:" + timeout; }, 5000));
    // An empty text takes a balloon away: nothing to tell.
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 6, NIF_INFO, "title=x"));
    // Version 4: the message and the id in lParam.
    ASSERT_TRUE(Tell(way, NIM_SETVERSION, 6, 0, "version=4"));
    ASSERT_TRUE(Tell(way, NIM_MODIFY, 6, NIF_INFO, "text=Again info=2"));
    std::string v4 = std::to_string(MAKELPARAM(NIN_BALLOONTIMEOUT, 6));
    v4.insert(v4.begin(), ':');
    EXPECT_TRUE(WaitUntil([&] {
        std::string got = Received();
        return got.size() > v4.size() && got.compare(got.size() - v4.size(), v4.size(), v4) == 0 &&
               got.rfind(cb + ":", 0) == 0 && got.find(' ') == std::string::npos;
    }, 5000));
    // A hidden icon shows no balloon either: no bar is offered one.
    harness.Broadcasts().clear();
    ASSERT_TRUE(Tell(way, NIM_ADD, 7, NIF_MESSAGE | NIF_STATE | NIF_INFO,
                     "state=1 mask=1 text=Hidden"));
    EXPECT_TRUE(WaitUntil([&] { return Received() == cb + ":7:" + timeout; }, 5000));
    for (const Heard& heard : harness.Broadcasts())
        EXPECT_FALSE(heard.record.category == NOTIFY_CAT_TRAY_VIEW &&
                     heard.record.event == NOTIFY_EVT_BALLOON)
            << "the bars were offered a hidden icon's balloon";
}

// Wine's shell32 sends the program's image as bits: the tray makes its own
// icon of them, and lets it go when the image changes or the icon goes.
TEST_F(ProgramTest, TheProgramsOwnImageArrivesFromWinesShellNotifyIcon) {
    ASSERT_TRUE(Tell("notify W", NIM_ADD, 8, NIF_ICON | NIF_TIP, "tip=Red icon=C02010"));
    ASSERT_EQ(1, harness.Count());
    HICON red = harness.Icons()[0]->icon;
    ASSERT_TRUE(IsIcon(red));
    HICON expectRed = MakeSolidIcon(16, 0xC02010);
    EXPECT_EQ(ReadIconImage(expectRed), ReadIconImage(red));
    ASSERT_TRUE(Tell("notify W", NIM_MODIFY, 8, NIF_ICON, "icon=1030C0"));
    HICON blue = harness.Icons()[0]->icon;
    HICON expectBlue = MakeSolidIcon(16, 0x1030C0);
    EXPECT_EQ(ReadIconImage(expectBlue), ReadIconImage(blue));
    EXPECT_FALSE(IsIcon(red));
    ASSERT_TRUE(Tell("notify W", NIM_DELETE, 8, 0));
    EXPECT_FALSE(IsIcon(blue));
    DestroyIcon(expectRed);
    DestroyIcon(expectBlue);
}

// Messages that are neither form, or that are not whole, change nothing.
TEST_F(ProgramTest, WhatIsNeitherFormOrNotWholeChangesNothing) {
    const std::string owner = Hex(owners[0]);
    ASSERT_EQ("answer 1", Ask(client, "wine 0 " + owner + " 1 4 tip=Kept"));
    Events();
    const std::vector<std::string> refused = {
        // A Wine modify of an icon that is not there adds no phantom icon.
        "wine 1 " + owner + " 2 4 tip=Phantom",
        // Identifier 1 with neither the signature nor Wine's whole record.
        "wine 1 " + owner + " 1 4 tip=Unsigned size=300",
        // Wine's record cut short, and its image bits cut short.
        "wine 0 " + owner + " 4 4 tip=Short size=959",
        "wine 0 " + owner + " 5 6 tip=Cut icon=FF0000 size=1500",
        "wine 1 " + owner + " 1 2 icon=FF0000 size=2015",
        // A code that is no NIM_ code.
        "wine 9 " + owner + " 1 4 tip=Nine",
    };
    for (const std::string& line : refused) {
        std::string reply = Ask(client, line);
        EXPECT_EQ("answer 0", reply) << line;
    }
    ASSERT_EQ(1, harness.Count());
    EXPECT_STREQ("Kept", harness.Icons()[0]->tip);
    EXPECT_TRUE(Events().empty());
}

// NIS_SHAREDICON: the icon shows the image that the program's other icon
// made of the same handle; the image goes with the last icon that shows it.
TEST_F(ProgramTest, ASharedIconShowsTheImageOfTheIconItSharesWith) {
    HICON mine = MakeSolidIcon(16, 0x20A040);
    TrayFields source;
    source.code = NIM_ADD;
    source.window = harness.Parent();
    source.id = 1;
    source.flags = NIF_ICON;
    source.icon = mine;
    std::vector<BYTE> payload = BuildPlatformPayload(source);
    ASSERT_EQ(1, harness.SendCopyData(1, payload.data(), static_cast<DWORD>(payload.size())));
    TrayFields shared = source;
    shared.id = 2;
    shared.flags = NIF_ICON | NIF_STATE;
    shared.state = shared.stateMask = NIS_SHAREDICON;
    payload = BuildPlatformPayload(shared);
    ASSERT_EQ(1, harness.SendCopyData(1, payload.data(), static_cast<DWORD>(payload.size())));
    std::vector<TrayIcon*> icons = harness.Icons();
    ASSERT_EQ(2u, icons.size());
    HICON image = icons[0]->icon;
    EXPECT_NE(mine, image);
    EXPECT_EQ(image, icons[1]->icon);
    // An icon that does not share gets a copy of its own.
    TrayFields own = source;
    own.id = 3;
    payload = BuildPlatformPayload(own);
    ASSERT_EQ(1, harness.SendCopyData(1, payload.data(), static_cast<DWORD>(payload.size())));
    EXPECT_NE(image, harness.Icons()[2]->icon);

    TrayFields remove = source;
    remove.code = NIM_DELETE;
    payload = BuildPlatformPayload(remove);
    ASSERT_EQ(1, harness.SendCopyData(1, payload.data(), static_cast<DWORD>(payload.size())));
    EXPECT_TRUE(IsIcon(image));
    remove.id = 2;
    payload = BuildPlatformPayload(remove);
    ASSERT_EQ(1, harness.SendCopyData(1, payload.data(), static_cast<DWORD>(payload.size())));
    EXPECT_FALSE(IsIcon(image));
    DestroyIcon(mine);
}

// Shell_NotifyIconGetRect asks with identifier 3; with no bar drawing the
// icon there is no rectangle to give.
TEST_F(ProgramTest, NoRectangleForAnIconNoBarDraws) {
    ASSERT_TRUE(Tell("notify W", NIM_ADD, 3, NIF_TIP, "tip=Where"));
    EXPECT_EQ("rect 0 0", Ask(client, "rect 1 " + Hex(owners[0]) + " 3"));
    EXPECT_EQ("rect 0 0", Ask(client, "rect 2 " + Hex(owners[0]) + " 3"));
}

}  // namespace
