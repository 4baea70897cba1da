// The "-noauto" switch, through the spine with stand-in services and the
// real startup runner: with the switch none of the eight steps happens.
#include "startup/startup_runner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "shell/lifecycle.h"
#include "shell/standin_service.h"
#include "startup/tests/startup_scene.h"
#include "tests/support/registry.h"

namespace {

struct SwitchRow {
    const char* name;
    const char* commandLine;
    // True if the line must keep the startup runner from being called.
    bool skips;
};

void PrintTo(const SwitchRow& row, std::ostream* os) {
    *os << row.name;
}

// The switch is matched as plain text in any letter case, so "x-noAutoStart" counts, while "-no
// auto" does not because of the blank.
const SwitchRow kSwitchRows[] = {
    {"Lower", "-noauto", true},
    {"Upper", "-NOAUTO", true},
    {"MixedAmongOthers", "/first -NoAuto second", true},
    {"InsideALongerWord", "x-noAutoStart", true},
    {"Empty", "", false},
    {"WithoutTheDash", "noauto", false},
    {"OtherSwitches", "-auto -no auto", false},
};

const ServiceTable kTable = {
    nullptr,           NewStandInDesktop, StandInDesktopWindow,
    NewStandInService, NewStandInService, NewStandInService,
    NewStandInService, StartupRunner,     NewStandInService, nullptr,
};

// One tag for each source of programs. The other two of the eight steps are the RunOnce deletions,
// which start nothing and are checked in the registry.
const char* const kAllTags[] = {"once-hklm", "once-hkcu", "run-hklm", "run-hkcu", "common", "user"};

class NoAutoTest : public ::testing::TestWithParam<SwitchRow> {
protected:
    // GoogleTest builds a new fixture object for each row, so each row has a scene of its own.
    StartupScene scene;
};

TEST_P(NoAutoTest, DecidesWhetherAnyStepHappens) {
    const SwitchRow& row = GetParam();
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    // The same value name in all four keys does no harm: the tag in the command tells them apart.
    ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, kRunOnceKey, "A",
                                  StartupScene::RecorderCommand("once-hklm")));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kRunOnceKey, "A",
                                  StartupScene::RecorderCommand("once-hkcu")));
    ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, kRunKey, "A",
                                  StartupScene::RecorderCommand("run-hklm")));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kRunKey, "A",
                                  StartupScene::RecorderCommand("run-hkcu")));
    ASSERT_TRUE(scene.MakeShortcut(scene.CommonFolder(), "common.lnk", "common"));
    ASSERT_TRUE(scene.MakeShortcut(scene.UserFolder(), "user.lnk", "user"));
    ASSERT_TRUE(ProcessCounter::WaitUntilChildrenEnd());

    // The count before the run; only the difference matters, as earlier rows have started programs
    // too.
    DWORD started = ProcessCounter::Total();
    // RunShell takes a writable line, so the row's literal is copied.
    std::string commandLine = row.commandLine;
    // The loop ends at once: the quit is already waiting.
    PostQuitMessage(0);
    EXPECT_EQ(S_OK, RunShell(kTable, GetModuleHandleA(nullptr), &commandLine[0]));

    if (row.skips) {
        // Every program is created before the runner returns: none was.
        EXPECT_EQ(started, ProcessCounter::Total());
        // The RunOnce values are still there, so the deletions were skipped as well, not just the
        // starts.
        EXPECT_EQ(1u, ReadRegistryValues(HKEY_LOCAL_MACHINE, kRunOnceKey).size());
        EXPECT_EQ(1u, ReadRegistryValues(HKEY_CURRENT_USER, kRunOnceKey).size());
        EXPECT_TRUE(scene.Log().empty());
    } else {
        // The runner does not wait for what it starts, so the log is complete only after the
        // programs have ended.
        EXPECT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
        std::vector<std::string> ran = scene.Arguments();
        // Programs started one after another may write their entries in another order, so both
        // lists are sorted and only the set is compared.
        std::sort(ran.begin(), ran.end());
        std::vector<std::string> all(std::begin(kAllTags), std::end(kAllTags));
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, ran);
        EXPECT_TRUE(ReadRegistryValues(HKEY_LOCAL_MACHINE, kRunOnceKey).empty());
        EXPECT_TRUE(ReadRegistryValues(HKEY_CURRENT_USER, kRunOnceKey).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, NoAutoTest, ::testing::ValuesIn(kSwitchRows),
                         [](const ::testing::TestParamInfo<SwitchRow>& info) {
                             // Used without an index, so row names must be unique and made of
                             // letters, digits or underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
