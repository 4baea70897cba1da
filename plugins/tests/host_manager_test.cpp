// The bars: opened from their keys at start in the order of the calls the
// host library sees, discarded and forgotten when they are not to open,
// saved back at stop, made new under the first free name, closed for good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "shell/tests/configuration_calls.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "tests/support/alloc_faults.h"

namespace {

using Lines = std::vector<std::string>;

class HostManager : public PluginFixture {};

TEST_F(HostManager, StartOpensAConfiguredHostAndStopSavesIt) {
    WriteHost({"TeskBar (0)", 1, 10, 20, {"RecPlugin.dll,3", "CPlugin.dll,4,a b"}});
    StartManager();
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 20, 10), "R3#1 Attach 0 0 (null)",
                     "H1 AddPlugin RecPlugin.dll,3 (null)", "C4#1 Attach 0 0 a b",
                     "C4#1 host window yes", "H1 SendMessage 1025 0 0",
                     "H1 AddPlugin CPlugin.dll,4,a b a b", "H1 SendMessage 1025 0 0"}),
              ReadTestLog());
    ASSERT_EQ(1, HostCount(manager_));
    EXPECT_STREQ("TeskBar (0)", HostAt(manager_, 0)->keyName);
    ASSERT_EQ(2, PluginCount(HostAt(manager_, 0)));
    PluginRecord* first = PluginAt(manager_, 0, 0);
    EXPECT_EQ(GetModuleHandleA("RecPlugin.dll"), first->library);
    EXPECT_STREQ("RecPlugin.dll,3", first->name);
    EXPECT_EQ(nullptr, first->arguments);
    EXPECT_EQ(PluginAt(manager_, 0, 1), first->next);
    EXPECT_EQ(0u, first->reserved);

    // The bar moved by its user is saved where it is now.
    HWND bar = HostAt(manager_, 0)->host->GetWindow();
    ASSERT_NE(nullptr, bar);
    SetWindowPos(bar, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect = {};
    GetWindowRect(bar, &rect);
    ClearTestLog();
    StopManager();
    EXPECT_EQ((Lines{"H1 GetWindow", "H1 GetWindow", "H1 RemovePlugin RecPlugin.dll,3",
                     "R3#1 Release", "H1 RemovePlugin CPlugin.dll,4,a b", "C4#1 Release",
                     "H1 Destroy"}),
              ReadTestLog(true));
    EXPECT_FALSE(IsWindow(bar));
    StoredHost stored = ReadHost("TeskBar (0)");
    EXPECT_EQ(1u, stored.autostart);
    EXPECT_EQ(static_cast<DWORD>(rect.top), stored.top);
    EXPECT_EQ(static_cast<DWORD>(rect.left), stored.left);
    EXPECT_EQ((Lines{"RecPlugin.dll,3", "CPlugin.dll,4,a b"}), stored.plugins);
    // Top, Left, Autostart, the two names and the numbers of their keys.
    EXPECT_EQ(7u, stored.valueCount);
    EXPECT_FALSE(Loaded("RecPlugin.dll"));
    EXPECT_FALSE(Loaded("CPlugin.dll"));
    EXPECT_FALSE(Loaded("Varnet.dll"));
}

// The key is written over, never deleted first (a process ended halfway
// leaves it whole); a name that did not load keeps its place.
TEST_F(HostManager, SaveWritesNumbersAsDwordsAndNamesWithoutTerminator) {
    WriteHost({"TeskBar (0)", 1, 10, 20, {"RecPlugin.dll,1", "Missing.dll,1", "RecPlugin.dll,2"}});
    StartManager();
    RegistryCallLog calls;
    ASSERT_TRUE(calls.Installed());
    StopManager();
    std::vector<RegistryCall> seen = calls.Calls();
    ASSERT_EQ(11u, seen.size());
    EXPECT_EQ(RegistryCall::CREATE, seen[0].kind);
    EXPECT_EQ(kHostsPath, seen[0].name);
    EXPECT_EQ(RegistryCall::CREATE, seen[1].kind);
    EXPECT_EQ("TeskBar (0)", seen[1].name);
    EXPECT_EQ(static_cast<DWORD>(REG_OPTION_NON_VOLATILE), seen[1].options);
    EXPECT_EQ(static_cast<REGSAM>(KEY_READ | KEY_WRITE), seen[1].access);
    const char* names[] = {"Top", "Left", "Autostart", "0", "1", "2"};
    for (int i = 0; i < 6; ++i) {
        const RegistryCall& write = seen[2 + i];
        EXPECT_EQ(RegistryCall::SET_VALUE, write.kind) << i;
        EXPECT_EQ(names[i], write.name);
        EXPECT_EQ(static_cast<DWORD>(i < 3 ? REG_DWORD : REG_SZ), write.type) << write.name;
    }
    EXPECT_EQ(std::string("\x01\0\0\0", 4), seen[4].data);
    // The names as long as they are, without a terminator, written wide:
    // a name of any script is kept whole.
    for (int i = 5; i < 8; ++i) EXPECT_TRUE(seen[i].wide) << seen[i].name;
    EXPECT_EQ("RecPlugin.dll,1", seen[5].data);
    EXPECT_EQ("Missing.dll,1", seen[6].data);
    EXPECT_EQ("RecPlugin.dll,2", seen[7].data);
    // Then the number of each plugin's own key, by position.
    for (int i = 0; i < 3; ++i) {
        const RegistryCall& write = seen[8 + i];
        EXPECT_EQ(RegistryCall::SET_VALUE, write.kind) << i;
        EXPECT_EQ("Instance " + std::to_string(i), write.name);
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), write.type);
        const DWORD number = static_cast<DWORD>(i + 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&number), 4), write.data);
    }
    StoredHost stored = ReadHost("TeskBar (0)");
    EXPECT_EQ((Lines{"RecPlugin.dll,1", "Missing.dll,1", "RecPlugin.dll,2"}), stored.plugins);
    EXPECT_EQ(9u, stored.valueCount);
}

// One stored bar that must not stay open, and how far it gets before it is closed.
struct DiscardCase {
    const char* name;
    long autostart;  // -1: no value
    // Doubles as a switch: the TEST_HOST_X_ values make the test bar's Create fail or answer
    // false.
    long left;
    bool created;  // Create is called (and fails)
};

void PrintTo(const DiscardCase& row, std::ostream* os) {
    *os << row.name;
}

class DiscardTable : public PluginFixture, public ::testing::WithParamInterface<DiscardCase> {};

// Each of these bars is closed at once and its key deleted; the bar after
// it in the registry still opens.
TEST_P(DiscardTable, HostIsDiscardedAndForgotten) {
    const DiscardCase& row = GetParam();
    WriteHost({"TeskBar (0)", row.autostart, 5, row.left, {"RecPlugin.dll,1"}});
    WriteHost({"TeskBar (1)", 1, -1, -1, {"RecPlugin.dll,2"}});
    StartManager();
    // Without a usable Autostart the bar is destroyed before Create and before any of its plugins
    // is loaded.
    Lines expected{"DllGetPluginHost H1"};
    if (row.created) {
        // A failed Create is acted on late: the plugin is still attached and added and the layout
        // requested, and only then is everything taken down again.
        expected.insert(expected.end(),
                        {CreateLine(1, row.left, 5), "R1#1 Attach 0 0 (null)",
                         "H1 AddPlugin RecPlugin.dll,1 (null)", "H1 SendMessage 1025 0 0",
                         "H1 RemovePlugin RecPlugin.dll,1", "R1#1 Release"});
    }
    // The second bar has no stored position and opens at 50, 50. Its plugin is #2 if the first
    // bar's plugin was made and #1 if not, as the count runs on across bars.
    expected.insert(expected.end(),
                    {"H1 Destroy", "DllGetPluginHost H2", CreateLine(2, 50, 50),
                     "R2#" + std::string(row.created ? "2" : "1") + " Attach 0 0 (null)",
                     "H2 AddPlugin RecPlugin.dll,2 (null)", "H2 SendMessage 1025 0 0"});
    EXPECT_EQ(expected, ReadTestLog());
    // The discarded bar's key is gone from the registry, not just passed over.
    EXPECT_EQ(Lines{"TeskBar (1)"}, HostKeys());
    ASSERT_EQ(1, HostCount(manager_));
    EXPECT_STREQ("TeskBar (1)", HostAt(manager_, 0)->keyName);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiscardTable,
                         ::testing::Values(DiscardCase{"AutostartMissing", -1, 7, false},
                                           DiscardCase{"AutostartZero", 0, 7, false},
                                           DiscardCase{"CreateFails", 1, TEST_HOST_X_CREATE_FAILS, true},
                                           DiscardCase{"CreateAnswersFalse", 1,
                                                       TEST_HOST_X_CREATE_FALSE, true}));

// Two of the five keys are deleted along the way. Deleting a subkey moves up those behind it, so a
// walk by index that deletes as it goes would pass some over.
TEST_F(HostManager, EverySubkeyPresentAtStartIsVisitedOnce) {
    WriteHost({"TeskBar (0)", 0});
    WriteHost({"TeskBar (1)", 1});
    WriteHost({"TeskBar (2)", -1});
    WriteHost({"TeskBar (3)", 1});
    // Any subkey name counts as a bar, not just the numbered pattern.
    WriteHost({"My own bar", 1});
    StartManager();
    EXPECT_EQ((Lines{"My own bar", "TeskBar (1)", "TeskBar (3)"}), HostKeys());
    ASSERT_EQ(3, HostCount(manager_));
    // Five bars made, three of them opened.
    int made = 0, created = 0;
    for (const std::string& line : ReadTestLog()) {
        // rfind from position 0 matches only at the start of the line.
        if (line.rfind("DllGetPluginHost", 0) == 0) ++made;
        if (line.find(" Create ") != std::string::npos) ++created;
    }
    EXPECT_EQ(5, made);
    EXPECT_EQ(3, created);
}

TEST_F(HostManager, HostWithoutWindowIsSavedWithoutPosition) {
    WriteHost({"TeskBar (0)", 1, 5, TEST_HOST_X_NO_WINDOW, {"RecPlugin.dll,1"}});
    StartManager();
    StopManager();
    StoredHost stored = ReadHost("TeskBar (0)");
    EXPECT_TRUE(stored.hasAutostart);
    EXPECT_FALSE(stored.hasTop);
    EXPECT_FALSE(stored.hasLeft);
    EXPECT_EQ(Lines{"RecPlugin.dll,1"}, stored.plugins);
    // Autostart, the name and the number of its key.
    EXPECT_EQ(3u, stored.valueCount);
}

// With 0 and 2 taken the new bar is named 1, but its record still goes to the end of the list, at
// index 2.
TEST_F(HostManager, NewHostTakesTheFirstFreeNumber) {
    WriteHost({"TeskBar (0)", 1});
    WriteHost({"TeskBar (2)", 1});
    StartManager();
    ClearTestLog();
    PluginHost* host = nullptr;
    EXPECT_EQ(S_OK, manager_->OpenNewHost(&host));
    ASSERT_EQ(3, HostCount(manager_));
    EXPECT_EQ(HostAt(manager_, 2)->host, host);
    EXPECT_STREQ("TeskBar (1)", HostAt(manager_, 2)->keyName);
    EXPECT_EQ((Lines{"DllGetPluginHost H3", CreateLine(3, 50, 50), "H3 SendMessage 1025 0 0"}),
              ReadTestLog());
    // Reserved at once, empty until the bar is saved.
    StoredHost reserved = ReadHost("TeskBar (1)");
    EXPECT_TRUE(reserved.exists);
    // A key without Autostart is one that the next start discards, so a new bar lasts only if it
    // gets saved.
    EXPECT_EQ(0u, reserved.valueCount);
    StopManager();
    StoredHost saved = ReadHost("TeskBar (1)");
    EXPECT_EQ(1u, saved.autostart);
    EXPECT_EQ(50u, saved.top);
    EXPECT_EQ(50u, saved.left);
    EXPECT_TRUE(saved.plugins.empty());
}

TEST_F(HostManager, OpenNewHostWithoutOutStaysOpenAndAnswersOutOfMemory) {
    StartManager();
    // E_OUTOFMEMORY tells of the missing out argument here, not of a failure to open: the bar
    // exists and has its key.
    EXPECT_EQ(E_OUTOFMEMORY, manager_->OpenNewHost(nullptr));
    ASSERT_EQ(1, HostCount(manager_));
    EXPECT_NE(nullptr, HostAt(manager_, 0)->host->GetWindow());
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
}

TEST_F(HostManager, HostThatCannotBeMadeKeepsItsKey) {
    WriteHost({"TeskBar (0)", 1, 1, 2, {"RecPlugin.dll,1"}});
    SetEnvironmentVariableA(TEST_HOST_REFUSE_VARIABLE, "all");
    StartManager();
    EXPECT_EQ(0, HostCount(manager_));
    StoredHost kept = ReadHost("TeskBar (0)");
    EXPECT_EQ(Lines{"RecPlugin.dll,1"}, kept.plugins);
    // Top, Left, Autostart and the name, as they were written.
    EXPECT_EQ(4u, kept.valueCount);
    PluginHost* host = reinterpret_cast<PluginHost*>(0x1234);
    EXPECT_EQ(E_OUTOFMEMORY, manager_->OpenNewHost(&host));
    // On this failure the out argument is left alone.
    EXPECT_EQ(reinterpret_cast<PluginHost*>(0x1234), host);
    // No key was left behind for the bar that could not be made.
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
    // The environment belongs to the whole process, so later tests would be refused their bars
    // too.
    SetEnvironmentVariableA(TEST_HOST_REFUSE_VARIABLE, nullptr);
}

TEST_F(HostManager, CloseHostByObjectForgetsTheHost) {
    WriteHost({"TeskBar (0)", 1, -1, -1, {"RecPlugin.dll,1"}});
    WriteHost({"TeskBar (1)", 1});
    StartManager();
    PluginHost* first = HostAt(manager_, 0)->host;
    HWND bar = first->GetWindow();
    ClearTestLog();
    // A valid address that is no bar. The manager may compare it with the bars it knows but must
    // not call through it.
    EXPECT_EQ(S_FALSE, manager_->CloseHostByObject(reinterpret_cast<PluginHost*>(&bar)));
    EXPECT_EQ(S_FALSE, manager_->CloseHostByObject(nullptr));
    EXPECT_TRUE(ReadTestLog().empty());
    EXPECT_EQ(S_FALSE, manager_->CloseHostByObject(first));
    EXPECT_EQ((Lines{"H1 RemovePlugin RecPlugin.dll,1", "R1#1 Release", "H1 Destroy"}),
              ReadTestLog());
    EXPECT_FALSE(IsWindow(bar));
    // Closing deletes the key, where a stop saves the bar for the next start.
    EXPECT_EQ(Lines{"TeskBar (1)"}, HostKeys());
    EXPECT_EQ(1, HostCount(manager_));
    // Gone for good: a second close finds nothing.
    ClearTestLog();
    // first no longer points to a live bar, so it can be looked up by address and nothing more.
    EXPECT_EQ(S_FALSE, manager_->CloseHostByObject(first));
    EXPECT_TRUE(ReadTestLog().empty());
}

TEST_F(HostManager, StopWithNoHostOnlyReleasesTheHostLibrary) {
    StartManager();
    // The host library is loaded by the start itself, even with no bar to open.
    EXPECT_TRUE(Loaded("Varnet.dll"));
    StopManager();
    EXPECT_TRUE(ReadTestLog().empty());
    EXPECT_FALSE(Loaded("Varnet.dll"));
    EXPECT_TRUE(HostKeys().empty());
}

TEST_F(HostManager, StartNeedsInstanceAndParent) {
    ShellService* service = NewPluginManager();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(E_INVALIDARG, service->Start(nullptr, parent_));
    EXPECT_EQ(E_INVALIDARG, service->Start(GetModuleHandleA(nullptr), nullptr));
    EXPECT_FALSE(Loaded("Varnet.dll"));
    // Stop is allowed after a refused start.
    EXPECT_EQ(S_OK, service->Stop());
}

// Deleted to reset the bars: no bar opens, and the key is there again for
// the bars made from now on.
TEST_F(HostManager, StartWithoutTheHostsKeyMakesItAndOpensNoBar) {
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kHostsPath));
    StartManager();
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kHostsPath));
    EXPECT_EQ(0, HostCount(manager_));
    EXPECT_EQ(Lines{}, ReadTestLog());
    EXPECT_TRUE(Loaded("Varnet.dll"));
    StopManager();
    EXPECT_FALSE(Loaded("Varnet.dll"));
}

TEST_F(HostManager, AllocationFailuresLeaveNoHalfMadeHost) {
    WriteHost({"TeskBar (0)", 1});
    // The start's list of names cannot be made: nothing opens, nothing is lost.
    manager_ = static_cast<PluginManager*>(NewPluginManager());
    ASSERT_NE(nullptr, manager_);
    FailAllocationsAfter(0);
    HRESULT started = manager_->Start(GetModuleHandleA(nullptr), parent_);
    // Lifted before the checks, since GoogleTest may itself allocate.
    AllowAllAllocations();
    EXPECT_EQ(S_OK, started);
    EXPECT_EQ(0, HostCount(manager_));
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
    ClearTestLog();
    // The record cannot be made: the new bar is destroyed again unopened.
    FailAllocationsAfter(0);
    PluginHost* host = nullptr;
    EXPECT_EQ(E_OUTOFMEMORY, manager_->OpenNewHost(&host));
    AllowAllAllocations();
    EXPECT_EQ(nullptr, host);
    // There is no Create line between the two, so the bar showed nothing.
    EXPECT_EQ((Lines{"DllGetPluginHost H1", "H1 Destroy"}), ReadTestLog());
    EXPECT_EQ(0, HostCount(manager_));
}

// A configured name that did not load, or whose Attach failed, stands in
// its place, shows nothing and is listed by its name, marked; removing it
// (as the bar's menu does) takes it out of the saved list.
TEST_F(HostManager, NamesThatDidNotLoadStandInTheirPlaces) {
    // The second name has no library to load, the third loads but its Attach fails, and the other
    // two work.
    WriteHost({"TeskBar (0)", 1, 10, 20,
               {"RecPlugin.dll,1", "Missing.dll,1", "RecPlugin.dll,28", "RecPlugin.dll,2"}});
    StartManager();
    // Names that failed count as well; their records hold a plugin object that stands in for the
    // real one.
    ASSERT_EQ(4, PluginCount(HostAt(manager_, 0)));
    PluginRecord* missing = PluginAt(manager_, 0, 1);
    PluginRecord* failed = PluginAt(manager_, 0, 2);
    ASSERT_NE(nullptr, missing);
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(nullptr, missing->library);
    EXPECT_EQ(nullptr, failed->library);
    EXPECT_EQ(nullptr, failed->arguments);
    char title[64] = "";
    EXPECT_EQ(S_OK, missing->plugin->GetTitle(title, sizeof(title)));
    EXPECT_STREQ("Missing.dll,1 (not loaded)", title);
    EXPECT_EQ(nullptr, missing->plugin->GetWindow());
    SIZE size = {};
    EXPECT_LT(missing->plugin->GetSize(&size), 0);
    // The plugin whose Attach failed was released, its window with it.
    EXPECT_TRUE(LogHas("R28#2 Release"));
    EXPECT_EQ(nullptr, WindowOfProcess(GetCurrentProcessId(), TEST_PLUGIN_CLASS, "R28#2"));
    ClearTestLog();
    EXPECT_EQ(S_FALSE, manager_->UnloadPlugin(missing->plugin));
    EXPECT_EQ(Lines{"H1 RemovePlugin Missing.dll,1"}, ReadTestLog());
    StopManager();
    // Just the unloaded name is gone. The one whose Attach failed is saved again and so gets
    // another try at the next start.
    EXPECT_EQ((Lines{"RecPlugin.dll,1", "RecPlugin.dll,28", "RecPlugin.dll,2"}),
              ReadHost("TeskBar (0)").plugins);
}

// Into an open bar, a plugin whose Attach fails is released and not added.
TEST_F(HostManager, APluginWhoseAttachFailsIsNotAdded) {
    WriteHost({"TeskBar (0)", 1, 10, 20, {"RecPlugin.dll,1"}});
    StartManager();
    PluginHost* host = HostAt(manager_, 0)->host;
    ClearTestLog();
    EXPECT_EQ(E_FAIL, manager_->LoadPlugin(host, "RecPlugin.dll,28"));
    EXPECT_EQ((Lines{"R28#2 Attach 0 0 (null)", "R28#2 Release"}), ReadTestLog());
    EXPECT_EQ(1, PluginCount(HostAt(manager_, 0)));
    EXPECT_TRUE(WaitForReleases());
    StopManager();
    EXPECT_EQ(Lines{"RecPlugin.dll,1"}, ReadHost("TeskBar (0)").plugins);
}

}  // namespace
