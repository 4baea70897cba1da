// Seeded random payloads of random sizes from another program: the tray
// answers each with 0 or 1, keeps working, and holds on to nothing.
// CORVANE_TRAY_FUZZ_COUNT and CORVANE_TRAY_FUZZ_SEED change the run
// (scripts/tray-fuzz.sh sends a million).
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/gui_objects.h"
#include "tests/support/wait.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/ask.h"
#include "tray/tests/tray_harness.h"

namespace {

// Heap bytes the process may gain for reasons of its own (the broadcast
// log, the C runtime's buffers); a leak of even one byte per payload would
// be far more.
const size_t kHeapSlack = 4096;

UINT Setting(const char* name, UINT fallback) {
    const char* value = getenv(name);
    return value && *value ? static_cast<UINT>(strtoul(value, nullptr, 0)) : fallback;
}

class TrayFuzz : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VacateWineTray());
        ASSERT_TRUE(harness.Start());
        ASSERT_TRUE(client.Start("tray_client.exe"));
        HWND windows[3];
        ASSERT_TRUE(AskClientWindows(client, windows));
        owner = windows[0];
        icon = MakeTestIcon(16);
    }
    void TearDown() override {
        client.Command("exit");
        client.Wait(10000);
        harness.Stop();
        DestroyIcon(icon);
    }
    // Runs count payloads; false unless every answer was 0 or 1.
    bool Fuzz(UINT seed, UINT count) {
        std::ostringstream line;
        line << "fuzz " << seed << " " << count << " " << Hex(icon);
        // The guard grows with the run: a million payloads take minutes.
        std::string reply = Ask(client, line.str(), 120000 + count);
        std::cout << reply << "\n";
        harness.Broadcasts().clear();
        return reply.rfind("fuzzed ", 0) == 0 && reply.find(" others 0") != std::string::npos;
    }
    // What the fuzz left behind goes at the purge ticks.
    bool Purged() {
        bool empty = WaitUntil([&] { return harness.Count() == 0; }, 60000);
        for (TrayIcon* left : harness.Icons())
            std::cout << "left: window " << Hex(left->window) << " id " << left->id << "\n";
        harness.Broadcasts().clear();
        harness.Broadcasts().shrink_to_fit();
        return empty;
    }
    TrayHarness harness;
    ChildProcess client;
    HWND owner = nullptr;
    HICON icon = nullptr;
};

TEST_F(TrayFuzz, RandomPayloadsLeaveTheTrayWorkingAndNothingHeld) {
    const UINT seed = Setting("CORVANE_TRAY_FUZZ_SEED", 20261222);
    const UINT count = Setting("CORVANE_TRAY_FUZZ_COUNT", 10000);
    // A first round brings every lazily made object of the process into being.
    ASSERT_TRUE(Fuzz(seed + 1, 500));
    ASSERT_TRUE(Purged());
    GuiObjectCounts objectsBefore = CountGuiObjects();
    size_t heapBefore = HeapBytesInUse();

    ASSERT_TRUE(Fuzz(seed, count));
    ASSERT_TRUE(Purged());

    GuiObjectCounts objectsAfter = CountGuiObjects();
    size_t heapAfter = HeapBytesInUse();
    std::cout << "before: " << objectsBefore.Describe() << "; heap " << heapBefore << "\n"
              << "after:  " << objectsAfter.Describe() << "; heap " << heapAfter << "\n";
    EXPECT_EQ(objectsBefore, objectsAfter)
        << objectsBefore.Describe() << " / " << objectsAfter.Describe();
    EXPECT_LE(heapAfter, heapBefore + kHeapSlack);

    // And it still answers as it should.
    std::ostringstream add, modify, remove;
    add << "send 1 0 " << Hex(owner) << " 3 7 1025 " << Hex(icon) << " After";
    modify << "send 1 1 " << Hex(owner) << " 3 4 0 0 Changed";
    remove << "send 1 2 " << Hex(owner) << " 3 0 0 0 -";
    EXPECT_EQ("answer 1", Ask(client, add.str()));
    ASSERT_EQ(1, harness.Count());
    TrayIcon* added = harness.Icons()[0];
    EXPECT_EQ(owner, added->window);
    EXPECT_EQ(3u, added->id);
    EXPECT_EQ(1025u, added->callbackMessage);
    EXPECT_STREQ("After", added->tip);
    EXPECT_NE(nullptr, added->icon);
    EXPECT_EQ("answer 1", Ask(client, modify.str()));
    EXPECT_STREQ("Changed", harness.Icons()[0]->tip);
    EXPECT_EQ("answer 1", Ask(client, remove.str()));
    EXPECT_EQ(0, harness.Count());
    ASSERT_EQ(3u, harness.Broadcasts().size());
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_ADDED), harness.Broadcasts()[0].record.event);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_CHANGED), harness.Broadcasts()[1].record.event);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), harness.Broadcasts()[2].record.event);
}

}  // namespace
