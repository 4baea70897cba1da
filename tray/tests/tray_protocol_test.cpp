// The tray as other programs see it: a client program of our own sends the
// platform's tray messages and receives the icons' callback messages.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/wait.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/ask.h"
#include "tray/tests/tray_harness.h"

namespace {

// The flags that make the tray read callback, icon and tip; a field whose flag is missing is
// ignored, as the AddWithoutFlags row shows.
const UINT kAll = NIF_MESSAGE | NIF_ICON | NIF_TIP;

// A started tray in this process and a client in another, which sends the messages and collects
// the callbacks. The tray comes up before the client here; TrayAnnouncement covers the opposite
// order.
class TrayClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VacateWineTray());
        ASSERT_TRUE(harness.Start());
        ASSERT_TRUE(client.Start("tray_client.exe"));
        ASSERT_TRUE(AskClientWindows(client, owners));
        // Entry 0 stays null for "no icon". The handles are made here but sent by the client,
        // since icon handles can be used across processes.
        icons[1] = MakeTestIcon(16);
        icons[2] = MakeTestIcon(32);
    }
    void TearDown() override {
        client.Command("exit");
        // Gives the client up to ten seconds to leave before the tray is stopped and the icons it
        // was sending are destroyed.
        client.Wait(10000);
        harness.Stop();
        DestroyIcon(icons[1]);
        DestroyIcon(icons[2]);
    }
    // One tray message from the client; the tray's answer.
    long Send(ULONG_PTR identifier, int code, int owner, UINT id, UINT flags, UINT callback,
              int icon, const std::string& tip) {
        // For example "send 1 0 <window> 1 7 1025 <icon> Hello" adds icon 1 with all three flags.
        // The tip comes last, and "-" stands for an empty one.
        std::ostringstream line;
        line << "send " << identifier << " " << code << " " << Hex(owners[owner]) << " " << id
             << " " << flags << " " << callback << " " << Hex(icons[icon]) << " " << tip;
        // The tray's window belongs to this thread, so the client's send is answered only while
        // this thread serves messages. Ask must therefore keep doing so while it waits for the
        // reply.
        std::string reply = Ask(client, line.str());
        EXPECT_EQ(0u, reply.rfind("answer ", 0)) << reply;
        // Skips the seven characters of "answer " to reach the number.
        return strtol(reply.c_str() + 7, nullptr, 10);
    }
    TrayHarness harness;
    ChildProcess client;
    HWND owners[3] = {};  // two live windows of the client, one it destroyed
    HICON icons[3] = {};  // none, a 16x16 and a 32x32 icon
};

// One tray message as a table row: owner 0/1 live, 2 destroyed; icon 0 none,
// 1 the 16x16, 2 the 32x32.
struct Message {
    ULONG_PTR identifier;
    int code;
    int owner;
    UINT id;
    UINT flags;
    UINT callback;
    int icon;
    const char* tip;
};

// The defaults give the icon that kHello describes when called as Add(0, 1); the expected lists
// rely on that, so change both together.
Message Add(int owner, UINT id, UINT flags = kAll, UINT callback = 1025, int icon = 1,
            const char* tip = "Hello") {
    return {1, NIM_ADD, owner, id, flags, callback, icon, tip};
}
// Callback and icon default to zero, which leaves the icon's present values alone even when their
// flags are set.
Message Modify(int owner, UINT id, UINT flags, UINT callback = 0, int icon = 0,
               const char* tip = "-") {
    return {1, NIM_MODIFY, owner, id, flags, callback, icon, tip};
}
// Only the window and the id matter for a delete; the other fields are blank.
Message Delete(int owner, UINT id) {
    return {1, NIM_DELETE, owner, id, 0, 0, 0, "-"};
}

// A broadcast the probe must cause, the icon named by its key.
struct Broadcast {
    UINT event;
    // The position in the list for an add or a change. Removals carry 0 wherever the icon stood,
    // as DeleteMiddleOfThree shows.
    LONG index;
    int owner;
    UINT id;
};

// An icon of the list afterwards. tip null: no tip was ever given.
struct Icon {
    int owner;
    UINT id;
    const char* tip;
    int icon;
    UINT callback;
};

// One probe message against a prepared list. Every setup message must be answered 1, and only what
// the probe causes is compared with the row.
struct ProtocolCase {
    const char* name;
    std::vector<Message> setup;
    Message probe;
    long answer;
    // All of the probe's broadcasts in order; an empty list means that there must be none.
    std::vector<Broadcast> broadcasts;
    // The whole list in order, not just the icon the probe named, so a side effect on a neighbour
    // fails the row too.
    std::vector<Icon> after;
};

// Lets GoogleTest print a failing row by its name.
void PrintTo(const ProtocolCase& row, std::ostream* os) {
    *os << row.name;
}

class ProtocolTable : public TrayClientTest, public ::testing::WithParamInterface<ProtocolCase> {
protected:
    // This overload hides the base class's Send, hence the qualified call; without it the name
    // lookup would stop here and the call would not compile.
    long Send(const Message& m) {
        return TrayClientTest::Send(m.identifier, m.code, m.owner, m.id, m.flags, m.callback,
                                    m.icon, m.tip);
    }
};

TEST_P(ProtocolTable, AnswersAndBroadcasts) {
    const ProtocolCase& row = GetParam();
    for (const Message& m : row.setup) ASSERT_EQ(1, Send(m));
    // The node of each icon, from the broadcast that announced it.
    std::map<std::pair<HWND, UINT>, TrayNode*> nodes;
    // Keyed by window and id together, because two owners may use the same id. The node pointers
    // have to be gathered before the broadcasts are cleared, as nothing else here exposes them.
    for (const Heard& heard : harness.Broadcasts()) {
        if (heard.record.event == NOTIFY_EVT_ADDED)
            nodes[{heard.window, heard.id}] = static_cast<TrayNode*>(heard.record.data);
    }
    // Taken before the probe for two uses: a change must report the very record listed here, and a
    // removal must still see this many icons. After a delete the removed icon's pointer may no
    // longer be valid, so for removals only the size is used.
    std::vector<TrayIcon*> before = harness.Icons();
    harness.Broadcasts().clear();

    EXPECT_EQ(row.answer, Send(row.probe));

    const std::vector<Heard>& heard = harness.Broadcasts();
    ASSERT_EQ(row.broadcasts.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i) {
        const Broadcast& want = row.broadcasts[i];
        const ShellNotification& got = heard[i].record;
        EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TRAY), got.category);
        EXPECT_EQ(want.event, got.event);
        EXPECT_EQ(want.index, got.index);
        EXPECT_EQ(owners[want.owner], heard[i].window);
        EXPECT_EQ(want.id, heard[i].id);
        // The data's shape differs by event.
        if (want.event == NOTIFY_EVT_ADDED) {
            // The node was copied while the broadcast ran. It has no successor, so it was linked
            // at the tail.
            EXPECT_EQ(0, heard[i].node.index);
            EXPECT_EQ(nullptr, heard[i].node.next);
            std::vector<TrayIcon*> now = harness.Icons();
            ASSERT_FALSE(now.empty());
            EXPECT_EQ(now.back(), heard[i].node.item) << "data is the new node";
            EXPECT_EQ(static_cast<LONG>(now.size()) - 1, heard[i].listedAt);
        } else if (want.event == NOTIFY_EVT_CHANGED) {
            // The same pointer as before the probe: a modify updates the record in place and does
            // not replace it.
            EXPECT_EQ(before.at(want.index), got.data) << "data is the icon record";
            EXPECT_EQ(want.index, heard[i].listedAt);
        } else {
            // An unknown key makes operator[] insert a null, which the next line catches.
            TrayNode* node = nodes[{owners[want.owner], want.id}];
            ASSERT_NE(nullptr, node);
            // A removal passes the address of the field inside the node, not the record it points
            // to, so a handler has to go through one more pointer than for a change.
            EXPECT_EQ(static_cast<void*>(&node->item), got.data) << "data is the node's item field";
            // Still linked while the broadcast runs.
            EXPECT_EQ(static_cast<LONG>(before.size()), heard[i].countDuringDelivery);
            // The removed icon could still be found in the list during delivery, in step with the
            // count above.
            EXPECT_NE(-1, heard[i].listedAt);
        }
    }

    std::vector<TrayIcon*> after = harness.Icons();
    ASSERT_EQ(row.after.size(), after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const Icon& want = row.after[i];
        const TrayIcon* got = after[i];
        SCOPED_TRACE("icon " + std::to_string(i));
        EXPECT_EQ(owners[want.owner], got->window);
        EXPECT_EQ(want.id, got->id);
        EXPECT_EQ(want.callback, got->callbackMessage);
        // Null and empty are told apart: an add without NIF_TIP leaves the tip null, while an
        // empty tip sent with the flag is stored as "".
        if (want.tip == nullptr) {
            EXPECT_EQ(nullptr, got->tip);
        } else {
            ASSERT_NE(nullptr, got->tip);
            EXPECT_STREQ(want.tip, got->tip);
        }
        if (want.icon == 0) {
            EXPECT_EQ(nullptr, got->icon);
        } else {
            // A copy of its own, not the sender's handle.
            EXPECT_NE(nullptr, got->icon);
            EXPECT_NE(icons[want.icon], got->icon);
            // The size shows which of the two images was copied, since the handle itself is always
            // a new one.
            EXPECT_EQ(want.icon == 1 ? 16 : 32, IconSize(got->icon));
        }
    }
}

// The icon that a plain Add(0, 1) leaves behind; rows use it both for a fresh add and for an icon
// the probe must not touch.
const Icon kHello = {0, 1, "Hello", 1, 1025};

// Keys are window and id: the same id under another owner is a second icon, and a second add of
// one key counts as a change. A refused probe answers 0, broadcasts nothing and leaves the list as
// it was. An accepted modify broadcasts even when it has no flags and so changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProtocolTable,
    ::testing::Values(
        ProtocolCase{
            "AddWithAllThreeFlags", {}, Add(0, 1), 1, {{NOTIFY_EVT_ADDED, 0, 0, 1}}, {kHello}},
        ProtocolCase{"AddWithoutFlags",
                     {},
                     Add(0, 1, 0, 1025, 1, "Ignored"),
                     1,
                     {{NOTIFY_EVT_ADDED, 0, 0, 1}},
                     {{0, 1, nullptr, 0, 0}}},
        ProtocolCase{"AddWithEmptyTip",
                     {},
                     Add(0, 1, NIF_TIP, 0, 0, "-"),
                     1,
                     {{NOTIFY_EVT_ADDED, 0, 0, 1}},
                     {{0, 1, "", 0, 0}}},
        ProtocolCase{"AddAgainForSameKeyModifies",
                     {Add(0, 1)},
                     Add(0, 1, kAll, 1030, 2, "Again"),
                     1,
                     {{NOTIFY_EVT_CHANGED, 0, 0, 1}},
                     {{0, 1, "Again", 2, 1030}}},
        ProtocolCase{"SameIdOtherOwnerIsAnotherIcon",
                     {Add(0, 1)},
                     Add(1, 1),
                     1,
                     {{NOTIFY_EVT_ADDED, 0, 1, 1}},
                     {kHello, {1, 1, "Hello", 1, 1025}}},
        ProtocolCase{"ModifyTip",
                     {Add(0, 1), Add(0, 2)},
                     Modify(0, 2, NIF_TIP, 0, 0, "Changed"),
                     1,
                     {{NOTIFY_EVT_CHANGED, 1, 0, 2}},
                     {kHello, {0, 2, "Changed", 1, 1025}}},
        ProtocolCase{"ModifyAllThree",
                     {Add(0, 1)},
                     Modify(0, 1, kAll, 1040, 2, "New"),
                     1,
                     {{NOTIFY_EVT_CHANGED, 0, 0, 1}},
                     {{0, 1, "New", 2, 1040}}},
        ProtocolCase{"ModifyWithZeroIconAndMessageKeepsThem",
                     {Add(0, 1)},
                     Modify(0, 1, NIF_MESSAGE | NIF_ICON, 0, 0),
                     1,
                     {{NOTIFY_EVT_CHANGED, 0, 0, 1}},
                     {kHello}},
        ProtocolCase{"ModifyWithoutFlags",
                     {Add(0, 1)},
                     Modify(0, 1, 0),
                     1,
                     {{NOTIFY_EVT_CHANGED, 0, 0, 1}},
                     {kHello}},
        ProtocolCase{"ModifyToEmptyTip",
                     {Add(0, 1)},
                     Modify(0, 1, NIF_TIP, 0, 0, "-"),
                     1,
                     {{NOTIFY_EVT_CHANGED, 0, 0, 1}},
                     {{0, 1, "", 1, 1025}}},
        ProtocolCase{
            "ModifyUnknownKey", {Add(0, 1)}, Modify(0, 9, kAll, 1050, 2, "No"), 0, {}, {kHello}},
        ProtocolCase{"ModifyKnownIdOfOtherOwner",
                     {Add(0, 1)},
                     Modify(1, 1, NIF_TIP, 0, 0, "No"),
                     0,
                     {},
                     {kHello}},
        ProtocolCase{"Delete", {Add(0, 1)}, Delete(0, 1), 1, {{NOTIFY_EVT_REMOVED, 0, 0, 1}}, {}},
        ProtocolCase{"DeleteUnknownKey", {Add(0, 1)}, Delete(0, 2), 0, {}, {kHello}},
        ProtocolCase{"ModifyLastOfThree",
                     {Add(0, 1), Add(0, 2), Add(0, 3)},
                     Modify(0, 3, NIF_TIP, 0, 0, "C"),
                     1,
                     {{NOTIFY_EVT_CHANGED, 2, 0, 3}},
                     {kHello, {0, 2, "Hello", 1, 1025}, {0, 3, "C", 1, 1025}}},
        ProtocolCase{"DeleteMiddleOfThree",
                     {Add(0, 1), Add(0, 2), Add(0, 3)},
                     Delete(0, 2),
                     1,
                     {{NOTIFY_EVT_REMOVED, 0, 0, 2}},
                     {kHello, {0, 3, "Hello", 1, 1025}}},
        // The focus is the bars' business: the icon is there, nothing changes.
        ProtocolCase{"SetFocus",
                     {Add(0, 1)},
                     Message{1, NIM_SETFOCUS, 0, 1, kAll, 1060, 2, "No"},
                     1,
                     {},
                     {kHello}},
        ProtocolCase{"SetFocusOfUnknownKey",
                     {Add(0, 1)},
                     Message{1, NIM_SETFOCUS, 0, 2, 0, 0, 0, "-"},
                     0,
                     {},
                     {kHello}},
        ProtocolCase{
            "CodeFive", {Add(0, 1)}, Message{1, 5, 0, 1, kAll, 1060, 2, "No"}, 0, {}, {kHello}},
        ProtocolCase{"CodeMinusOne",
                     {Add(0, 1)},
                     Message{1, -1, 0, 1, kAll, 1060, 2, "No"},
                     0,
                     {},
                     {kHello}},
        ProtocolCase{"SetFocusForNewKey", {}, Message{1, NIM_SETFOCUS, 0, 5, kAll, 1060, 2, "No"}, 0,
                     {}, {}},
        ProtocolCase{
            "IdentifierZero", {}, Message{0, NIM_ADD, 0, 1, kAll, 1025, 1, "Hello"}, 0, {}, {}},
        ProtocolCase{
            "IdentifierTwo", {}, Message{2, NIM_ADD, 0, 1, kAll, 1025, 1, "Hello"}, 0, {}, {}},
        ProtocolCase{"IdentifierTwoDelete",
                     {Add(0, 1)},
                     Message{2, NIM_DELETE, 0, 1, 0, 0, 0, "-"},
                     0,
                     {},
                     {kHello}},
        ProtocolCase{"OwnerNeedNotExist",
                     {},
                     Add(2, 4),
                     1,
                     {{NOTIFY_EVT_ADDED, 0, 2, 4}},
                     {{2, 4, "Hello", 1, 1025}}}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) {
        // GoogleTest makes this part of the test's name, so row names must be unique and hold just
        // letters, digits and underscores.
        return std::string(info.param.name);
    });

TEST_F(TrayClientTest, IconOfDestroyedOwnerGoesAtNextPurge) {
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, 1, kAll, 1025, 1, "Stays"));
    ASSERT_EQ(1, Send(1, NIM_ADD, 1, 2, kAll, 1025, 1, "Goes"));
    harness.Broadcasts().clear();
    // Closes the second icon's window without deleting the icon, so its removal is left to the
    // tray.
    ASSERT_EQ("closed", Ask(client, "close " + Hex(owners[1])));
    // The purge timer's tick, served by this thread's messages.
    ASSERT_TRUE(WaitUntil([&] { return harness.Count() == 1; }));
    ASSERT_EQ(1u, harness.Broadcasts().size());
    const Heard& heard = harness.Broadcasts()[0];
    EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TRAY), heard.record.category);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), heard.record.event);
    // The icon stood at position 1, yet the purge reports 0, just as a delete by message does.
    EXPECT_EQ(0, heard.record.index);
    EXPECT_EQ(owners[1], heard.window);
    EXPECT_EQ(2u, heard.id);
    // Both icons still count while the broadcast runs: the purge announces first and unlinks
    // afterwards, in the same order as a delete.
    EXPECT_EQ(2, heard.countDuringDelivery);
    EXPECT_EQ(owners[0], harness.Icons()[0]->window);
}

TEST_F(TrayClientTest, CommandPostsCallbackToOwner) {
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, 7, NIF_MESSAGE, 1025, 0, "-"));
    harness.Broadcasts().clear();
    EXPECT_EQ(S_OK, harness.Tray()->Command(0, WM_LBUTTONUP));
    std::string received;
    // The callback is posted, not sent, so it may reach the client after Command has returned; the
    // test asks until something is there.
    ASSERT_TRUE(WaitUntil([&] {
        received = Ask(client, "received");
        return received != "none";
    }));
    // Entries read message:wParam:lParam. Here that is callback 1025, icon id 7 and 514, the value
    // of WM_LBUTTONUP.
    EXPECT_EQ("1025:7:514", received);
    EXPECT_TRUE(harness.Broadcasts().empty());
}

// With two icons the positions are 0 and 1, so 5, 2 (the first one past the end) and -1 all miss.
// Command answers S_OK for them too, which means its result cannot tell a caller whether anything
// was posted.
TEST_F(TrayClientTest, CommandOutsideTheListPostsNothing) {
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, 1, NIF_MESSAGE, 1025, 0, "-"));
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, 2, NIF_MESSAGE, 1026, 0, "-"));
    EXPECT_EQ(S_OK, harness.Tray()->Command(5, WM_LBUTTONUP));
    EXPECT_EQ(S_OK, harness.Tray()->Command(2, WM_LBUTTONUP));
    EXPECT_EQ(S_OK, harness.Tray()->Command(-1, WM_LBUTTONUP));
    // A post that does arrive, after which anything posted before would have.
    EXPECT_EQ(S_OK, harness.Tray()->Command(1, WM_RBUTTONUP));
    std::string received;
    ASSERT_TRUE(WaitUntil([&] {
        received = Ask(client, "received");
        return received != "none";
    }));
    // An exact match: the right click on icon 2 (517 is WM_RBUTTONUP) is the sole entry, so the
    // three calls before it posted nothing.
    EXPECT_EQ("1026:2:517", received);
}

TEST_F(TrayClientTest, CommandPassesAnyMessageAndZeroCallback) {
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, 3, 0, 0, 0, "-"));
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, 4, NIF_MESSAGE, 1027, 0, "-"));
    // Callback 0 is posted too (as WM_NULL, which the client does not see).
    EXPECT_EQ(S_OK, harness.Tray()->Command(0, WM_LBUTTONUP));
    // A value that is no mouse message and does not fit in 16 bits: it must arrive whole, as 74565
    // in decimal.
    EXPECT_EQ(S_OK, harness.Tray()->Command(1, 0x12345));
    std::string received;
    ASSERT_TRUE(WaitUntil([&] {
        received = Ask(client, "received");
        return received != "none";
    }));
    EXPECT_EQ("1027:4:74565", received);
}

// A closed owner is no reason for Command to remove the icon or to fail; removal is left to the
// timer, whose ticks this test sends by hand.
TEST_F(TrayClientTest, CommandForClosedOwnerPostsNothingAndIconStaysUntilPurge) {
    // No purge ticks while the test looks at the icon of a closed owner.
    KillTimer(harness.Tray()->Window(), 1);
    ASSERT_EQ(1, Send(1, NIM_ADD, 1, 1, NIF_MESSAGE, 1025, 0, "-"));
    ASSERT_EQ("closed", Ask(client, "close " + Hex(owners[1])));
    harness.Broadcasts().clear();
    // S_OK although the owner's window is gone, and the next two lines show that the list was not
    // touched either.
    EXPECT_EQ(S_OK, harness.Tray()->Command(0, WM_LBUTTONUP));
    EXPECT_EQ(1, harness.Count());
    EXPECT_TRUE(harness.Broadcasts().empty());
    // WM_TIMER with an id that is not the purge timer does nothing.
    EXPECT_EQ(0, SendMessageA(harness.Tray()->Window(), WM_TIMER, 2, 0));
    EXPECT_EQ(1, harness.Count());
    // Timer 1 is the purge timer. Sent directly, the tick runs to its end before SendMessageA
    // returns, so the list can be checked without waiting.
    EXPECT_EQ(0, SendMessageA(harness.Tray()->Window(), WM_TIMER, 1, 0));
    EXPECT_EQ(0, harness.Count());
    ASSERT_EQ(1u, harness.Broadcasts().size());
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), harness.Broadcasts()[0].record.event);
}

// The tray starts no timer 0: a WM_TIMER 0 that a program posts or sends does
// not close another program's window (nor start the old tray program).
TEST_F(TrayClientTest, ATimerZeroFromOutsideClosesNothing) {
    std::string reply = Ask(client, "legacy");
    ASSERT_EQ(0u, reply.rfind("legacy 0x", 0)) << reply;
    // Starts from an empty record, so that "none" further down covers just the time after the
    // timer messages.
    ASSERT_EQ("none", Ask(client, "received"));
    EXPECT_TRUE(PostMessageA(harness.Tray()->Window(), WM_TIMER, 0, 0));
    // Both ways in are tried: the posted message goes through this thread's message loop, the sent
    // one straight to the window procedure.
    EXPECT_EQ(0, SendMessageA(harness.Tray()->Window(), WM_TIMER, 0, 0));
    // The posted timer message is handled only once this thread takes it from the queue; without
    // this step the checks would run before it had any effect.
    PumpMessagesFor(200);
    EXPECT_EQ("none", Ask(client, "received"));
    // The window is looked up by its class name, so this fails if it was destroyed and not merely
    // if it was sent a message.
    EXPECT_NE(nullptr, FindWindowA("SystemTray_Main", nullptr));
}

// NIM_SETVERSION from the client, then a left and a right click through
// Command: what the icon's owner receives, in the form of its version.
struct VersionRow {
    const char* name;
    UINT version;
    long answer;
    // Equals the version when it is accepted. For the refused 5 it is 0: the icon keeps the form
    // it had before the request.
    UINT formOf;  // the version whose form the callbacks take
};

// Lets GoogleTest print a failing row by its name.
void PrintTo(const VersionRow& row, std::ostream* os) {
    *os << row.name;
}

class TrayVersion : public TrayClientTest, public ::testing::WithParamInterface<VersionRow> {};

TEST_P(TrayVersion, CallbacksTakeTheFormOfTheIconsVersion) {
    const VersionRow& row = GetParam();
    const UINT id = 7, callback = 1025;
    ASSERT_EQ(1, Send(1, NIM_ADD, 0, id, NIF_MESSAGE, callback, 0, "-"));
    std::ostringstream line;
    line << "setversion " << Hex(owners[0]) << " " << id << " " << row.version;
    EXPECT_EQ("answer " + std::to_string(row.answer), Ask(client, line.str()));
    harness.Broadcasts().clear();

    // A known position for the last message read from the queue.
    ASSERT_TRUE(SetCursorPos(321, 123));
    // GetMessagePos gives the cursor position of the last message taken from the queue, not the
    // present one. Posting and pumping a message after the cursor has moved makes that position
    // 321, 123.
    PostMessageA(harness.Parent(), WM_NULL, 0, 0);
    PumpMessagesFor(0);
    const DWORD anchor = GetMessagePos();
    // Packed as x in the low word and y in the high one: 123 * 65536 + 321 = 8061249. The version
    // 4 callbacks must carry this same number.
    ASSERT_EQ(MAKELONG(321, 123), static_cast<LONG>(anchor));
    // Nothing may be waiting at the client, or it would end up in front of the expected entries.
    ASSERT_EQ("none", Ask(client, "received"));
    EXPECT_EQ(S_OK, harness.Tray()->Command(0, WM_LBUTTONUP));
    EXPECT_EQ(S_OK, harness.Tray()->Command(0, WM_RBUTTONUP));

    std::vector<UINT> sent = {WM_LBUTTONUP, WM_RBUTTONUP};
    // From version 3 on, each click gives two callbacks: the mouse message first, then NIN_SELECT
    // for the left button or WM_CONTEXTMENU for the right.
    if (row.formOf >= 3) sent = {WM_LBUTTONUP, NIN_SELECT, WM_RBUTTONUP, WM_CONTEXTMENU};
    std::string expected;
    for (UINT message : sent) {
        char entry[64];
        // Version 4 puts the position in wParam and packs the message and id into lParam: a left
        // click on icon 7 gives 7 * 65536 + 514 = 459266, so the entry is "1025:8061249:459266".
        // Below version 4 the id and the message go unpacked: "1025:7:514".
        if (row.formOf >= 4) {
            snprintf(entry, sizeof(entry), "%s%u:%lu:%ld", expected.empty() ? "" : " ", callback,
                     static_cast<unsigned long>(anchor),
                     static_cast<long>(MAKELPARAM(message, id)));
        } else {
            snprintf(entry, sizeof(entry), "%s%u:%u:%u", expected.empty() ? "" : " ", callback, id,
                     message);
        }
        expected += entry;
    }
    std::string received;
    EXPECT_TRUE(WaitUntil([&] {
        std::string more = Ask(client, "received");
        // The callbacks may come in over several replies, so the pieces are joined with the same
        // single space that separates entries within a reply.
        if (more != "none") received += (received.empty() ? "" : " ") + more;
        // Entries are counted as spaces plus one, so four callbacks need three spaces. An empty
        // string counts as one too, which ends nothing early because at least two callbacks are
        // expected.
        return static_cast<size_t>(std::count(received.begin(), received.end(), ' ')) + 1 >=
               sent.size();
    }));
    // Compared as one string, so the order of the callbacks counts as well as their content.
    EXPECT_EQ(expected, received);
    // The record plugins read is the same five fields whatever the version.
    ASSERT_EQ(1u, harness.Icons().size());
    EXPECT_EQ(id, harness.Icons()[0]->id);
    EXPECT_EQ(callback, harness.Icons()[0]->callbackMessage);
    EXPECT_TRUE(harness.Broadcasts().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, TrayVersion,
                         ::testing::Values(VersionRow{"Zero", 0, 1, 0},
                                           VersionRow{"Three", 3, 1, 3},
                                           VersionRow{"Four", 4, 1, 4},
                                           VersionRow{"FiveIsRefused", 5, 0, 0}),
                         [](const ::testing::TestParamInfo<VersionRow>& info) {
                             // Becomes part of the test's name, so it must be unique among the
                             // rows.
                             return std::string(info.param.name);
                         });

// A program that was running before the tray came up hears "TaskbarCreated"
// and adds its icons again.
TEST(TrayAnnouncement, ProgramsRunningBeforeTheTrayAddTheirIconsAgain) {
    // No other tray may be present when the client starts, since the test depends on this tray
    // being the one that comes up later.
    ASSERT_TRUE(VacateWineTray());
    ChildProcess client;
    ASSERT_TRUE(client.Start("tray_client.exe"));
    HWND owners[3] = {};
    ASSERT_TRUE(AskClientWindows(client, owners));
    // The client is told about both icons while there is no tray to take them, so whatever the
    // list holds later was added after the tray started.
    ASSERT_EQ("kept", Ask(client, "keep 7"));
    ASSERT_EQ("kept", Ask(client, "keep 8"));
    TrayHarness harness;
    ASSERT_TRUE(harness.Start());
    // The client acts on its own after the announcement, so this waits while serving the messages
    // by which its icons arrive.
    EXPECT_TRUE(WaitUntil([&] { return harness.Count() == 2; }));
    EXPECT_EQ("readds 2", Ask(client, "readds"));
    std::vector<TrayIcon*> icons = harness.Icons();
    ASSERT_EQ(2u, icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(owners[0], icons[i]->window);
        // Ids 7 and 8, in the order in which the client was told to keep them.
        EXPECT_EQ(7u + i, icons[i]->id);
    }
    // There is no fixture here, so the test does the same shutdown itself: the client first, then
    // the tray.
    client.Command("exit");
    client.Wait(10000);
    harness.Stop();
}

// The window is alive and version 4 is one the tray accepts, so the answer 0 can only come from id
// 9, which was never added.
TEST_F(TrayClientTest, SetVersionOfAnUnknownIconAnswersZero) {
    EXPECT_EQ("answer 0", Ask(client, "setversion " + Hex(owners[0]) + " 9 4"));
}

}  // namespace
