// Thousands of icons added, hidden, shown, changed and deleted in a seeded
// random order: the list plugins read keeps the shown ones in the order
// they came, and every broadcast names the position the icon has.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/support/wine_tray.h"
#include "tray/tests/support/tray_payload.h"
#include "tray/tests/tray_harness.h"

namespace {

// Drives the tray with copy-data messages and mirrors each accepted one in a vector of ids and
// hidden flags, kept in the order of adding, hidden icons included. Position turns that vector
// into the index expected among the shown icons, to be compared with where the recorder found the
// icon during delivery, and ListMatchesModel compares the tray's whole list with it. Each step
// sends first and updates the model afterwards, so a removal's position has to be read before the
// update and a reappearance's after it.
struct Modelled {
    UINT id;
    bool hidden;
};

class TrayOrder : public ::testing::Test {
protected:
    void SetUp() override {
        // The tray refuses to start while another program's tray window exists, so Wine's has to
        // go first.
        ASSERT_TRUE(VacateWineTray());
        ASSERT_TRUE(harness.Start());
    }
    void TearDown() override { harness.Stop(); }

    // The mask names NIS_HIDDEN on every message, but a modify of the tip alone must still leave a
    // hidden icon hidden, since its flags lack NIF_STATE.
    LRESULT Send(UINT code, UINT id, UINT flags, UINT state = 0, const wchar_t* tip = L"") {
        TrayFields f;
        f.code = code;
        f.window = harness.Parent();
        f.id = id;
        f.flags = flags;
        f.state = state;
        f.stateMask = NIS_HIDDEN;
        f.tip = tip;
        std::vector<BYTE> payload = BuildPlatformPayload(f);
        return harness.SendCopyData(1, payload.data(), static_cast<DWORD>(payload.size()));
    }
    // The position among the shown icons the model gives id, or -1.
    LONG Position(UINT id) const {
        LONG position = 0;
        // With 7 shown, 8 hidden and 9 shown, 7 gives 0, 8 gives -1 and 9 gives 1.
        for (const Modelled& icon : model) {
            if (icon.id == id) return icon.hidden ? -1 : position;
            if (!icon.hidden) ++position;
        }
        return -1;
    }
    ::testing::AssertionResult ListMatchesModel() {
        std::vector<UINT> expected, listed;
        for (const Modelled& icon : model)
            if (!icon.hidden) expected.push_back(icon.id);
        for (TrayIcon* icon : harness.Icons()) listed.push_back(icon->id);
        if (harness.Count() != static_cast<LONG>(expected.size()))
            return ::testing::AssertionFailure() << "count " << harness.Count() << ", model " << expected.size();
        for (size_t i = 0; i < expected.size() && i < listed.size(); ++i)
            if (expected[i] != listed[i])
                return ::testing::AssertionFailure() << "position " << i << " holds " << listed[i]
                                                     << ", model " << expected[i];
        if (expected.size() != listed.size()) return ::testing::AssertionFailure() << "lengths differ";
        return ::testing::AssertionSuccess();
    }

    TrayHarness harness;
    std::vector<Modelled> model;
};

TEST_F(TrayOrder, ThousandsOfIconsKeepTheirOrderAndEveryBroadcastItsPosition) {
    std::mt19937 random(4127);
    // Taking the remainder of mt19937's output, which the standard fixes, repeats the same run
    // with any library; n must not be 0.
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    UINT next = 0;
    auto add = [&](bool hidden) {
        ASSERT_EQ(1, Send(NIM_ADD, next, NIF_TIP | NIF_STATE, hidden ? NIS_HIDDEN : 0, L"New"));
        // Reached only when the tray said yes: a failed ASSERT leaves just this lambda. Ids count
        // upwards and are not reused after a delete.
        model.push_back({next++, hidden});
    };
    for (int i = 0; i < 3000; ++i) add(below(10) == 0);
    ASSERT_TRUE(ListMatchesModel());

    for (int step = 0; step < 6000; ++step) {
        harness.Broadcasts().clear();
        const size_t pick = below(model.size());
        // Valid only until the erase or push_back below, which is why the id is copied.
        Modelled& icon = model[pick];
        const UINT id = icon.id;
        switch (below(5)) {
        case 0: {
            // Deleted: announced while still listed, at its position.
            const LONG position = Position(id);
            ASSERT_EQ(1, Send(NIM_DELETE, id, 0));
            if (position >= 0) {
                ASSERT_EQ(1u, harness.Broadcasts().size());
                EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), harness.Broadcasts()[0].record.event);
                EXPECT_EQ(position, harness.Broadcasts()[0].listedAt) << "step " << step;
            } else {
                EXPECT_TRUE(harness.Broadcasts().empty());
            }
            model.erase(model.begin() + static_cast<long>(pick));
            break;
        }
        case 1: {
            // Hidden or shown again, keeping its place.
            const bool hide = !icon.hidden;
            // Has to be read before the flag changes, as Position gives -1 for a hidden icon.
            const LONG before = Position(id);
            ASSERT_EQ(1, Send(NIM_MODIFY, id, NIF_STATE, hide ? NIS_HIDDEN : 0));
            // Changed before the checks so that Position gives the place of a reappearing icon: 8
            // shown again between 7 and 9 is at 1.
            icon.hidden = hide;
            ASSERT_EQ(1u, harness.Broadcasts().size());
            const Heard& heard = harness.Broadcasts()[0];
            if (hide) {
                EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), heard.record.event);
                EXPECT_EQ(before, heard.listedAt) << "step " << step;
            } else {
                EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_ADDED), heard.record.event);
                EXPECT_EQ(Position(id), heard.listedAt) << "step " << step;
                EXPECT_EQ(Position(id), heard.node.index) << "step " << step;
            }
            break;
        }
        case 2: {
            // Changed: the broadcast's index is its position.
            ASSERT_EQ(1, Send(NIM_MODIFY, id, NIF_TIP, 0, L"Changed"));
            if (icon.hidden) {
                EXPECT_TRUE(harness.Broadcasts().empty());
            } else {
                ASSERT_EQ(1u, harness.Broadcasts().size());
                EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_CHANGED), harness.Broadcasts()[0].record.event);
                EXPECT_EQ(Position(id), harness.Broadcasts()[0].record.index) << "step " << step;
                EXPECT_EQ(Position(id), harness.Broadcasts()[0].listedAt) << "step " << step;
            }
            break;
        }
        // Two of the five draws add and one deletes, so the list tends to grow.
        default:
            add(below(4) == 0);
            break;
        }
        // Ends the run at the first difference, including an ASSERT that failed inside add.
        if (HasFailure()) return;
        if (step % 500 == 0) ASSERT_TRUE(ListMatchesModel()) << "after step " << step;
    }
    ASSERT_TRUE(ListMatchesModel());

    // Emptied, and filled again from nothing.
    while (!model.empty()) {
        ASSERT_EQ(1, Send(NIM_DELETE, model.back().id, 0));
        model.pop_back();
    }
    EXPECT_EQ(0, harness.Count());
    // Hides 34 of the 100, leaving 66 listed.
    for (int i = 0; i < 100; ++i) add(i % 3 == 0);
    EXPECT_TRUE(ListMatchesModel());
}

}  // namespace
