// The startup runner against the real registry of the prefix and real
// Startup folders: which programs it starts, in what order, what becomes of
// the RunOnce values, and that it never waits for a program.
#include "startup/startup_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "core/scoped.h"
#include "startup/tests/startup_scene.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// The quotes keep the spaces in the path from splitting it; the word after them is an argument.
// Nothing started means no log line, so this value shows itself just by whether it is deleted.
const char kMissingProgram[] = "\"C:\\no such folder\\no-such-program.exe\" missing";

HWND OwnerWindow() {
    return CreateWindowExA(0, "STATIC", "startup owner", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// The scene is built with the fixture, before SetUp, and destroyed after TearDown, so the owner
// window is gone before the folders and registry changes are undone.
class StartupRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(scene.Ready(&reason)) << reason;
        owner = OwnerWindow();
        ASSERT_NE(nullptr, owner);
    }
    void TearDown() override {
        // A fatal failure in SetUp skips the test body but not TearDown, so owner can still be
        // null here.
        if (owner) DestroyWindow(owner);
    }
    // Runs the startup programs and waits until every one has ended.
    void RunAndWait() {
        EXPECT_EQ(S_OK, StartupRunner(owner));
        // A recorder writes its line before it ends, so once this wait succeeds the log can be
        // read without polling.
        EXPECT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
    }
    StartupScene scene;
    HWND owner = nullptr;
};

bool SetCommand(HKEY root, const char* key, const std::string& name, const std::string& command) {
    return SetRegistryString(root, key, name, command);
}

TEST_F(StartupRunnerTest, RunOnceValuesRunOnceAndAreGoneRunValuesStayAndRunAgain) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The tag goes into the arguments, so that a log line tells which root its command came
        // from.
        std::string where = root == HKEY_LOCAL_MACHINE ? "hklm" : "hkcu";
        ASSERT_TRUE(
            SetCommand(root, kRunOnceKey, "Once", StartupScene::RecorderCommand("once-" + where)));
        ASSERT_TRUE(SetCommand(root, kRunOnceKey, "Missing", kMissingProgram));
        ASSERT_TRUE(
            SetCommand(root, kRunKey, "Always", StartupScene::RecorderCommand("run-" + where)));
    }

    RunAndWait();
    EXPECT_EQ(1u, scene.Count("once-hklm"));
    EXPECT_EQ(1u, scene.Count("once-hkcu"));
    EXPECT_EQ(1u, scene.Count("run-hklm"));
    EXPECT_EQ(1u, scene.Count("run-hkcu"));
    // Two roots with one Once and one Always value each make 4 lines; the two Missing values add
    // none.
    EXPECT_EQ(4u, scene.Log().size());
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Started or not, every RunOnce value is gone; the key stays.
        EXPECT_TRUE(RegistryKeyExists(root, kRunOnceKey));
        EXPECT_TRUE(ReadRegistryValues(root, kRunOnceKey).empty());
        std::vector<RegistryValue> run = ReadRegistryValues(root, kRunKey);
        ASSERT_EQ(1u, run.size());
        EXPECT_EQ("Always", run[0].name);
    }

    // The next start runs the Run values again, and nothing of RunOnce.
    RunAndWait();
    // The log is not cleared between runs, so counts add up: the RunOnce commands stay at 1, the
    // Run commands go from 1 to 2, and the total from 4 to 4 + 2 = 6.
    EXPECT_EQ(1u, scene.Count("once-hklm"));
    EXPECT_EQ(1u, scene.Count("once-hkcu"));
    EXPECT_EQ(2u, scene.Count("run-hklm"));
    EXPECT_EQ(2u, scene.Count("run-hkcu"));
    EXPECT_EQ(6u, scene.Log().size());
}

// Four registry commands and two programs in each folder make eight processes. The registry ones
// are told apart by their arguments, the folder ones, started without any, by their path.
TEST_F(StartupRunnerTest, SourcesRunInTheirOrderAllUsersFolderBeforeTheUsers) {
    ASSERT_TRUE(SetCommand(HKEY_LOCAL_MACHINE, kRunOnceKey, "A",
                           StartupScene::RecorderCommand("1-once-hklm")));
    ASSERT_TRUE(SetCommand(HKEY_CURRENT_USER, kRunOnceKey, "A",
                           StartupScene::RecorderCommand("2-once-hkcu")));
    ASSERT_TRUE(
        SetCommand(HKEY_LOCAL_MACHINE, kRunKey, "A", StartupScene::RecorderCommand("3-run-hklm")));
    ASSERT_TRUE(
        SetCommand(HKEY_CURRENT_USER, kRunKey, "A", StartupScene::RecorderCommand("4-run-hkcu")));
    // Names that sort the other way round, so only the folder decides.
    ASSERT_TRUE(scene.CopyRecorder(scene.CommonFolder(), "zz-all-users.exe"));
    ASSERT_TRUE(scene.CopyRecorder(scene.CommonFolder(), "yy-all-users.exe"));
    ASSERT_TRUE(scene.CopyRecorder(scene.UserFolder(), "aa-own.exe"));
    ASSERT_TRUE(scene.CopyRecorder(scene.UserFolder(), "bb-own.exe"));

    RunAndWait();
    // Lines stand in the order the recorders wrote them. They run side by side, so a later one may
    // write first; that is why creation times are compared below.
    std::vector<RecorderEntry> log = scene.Log();
    ASSERT_EQ(8u, log.size());
    // The order the processes were created in is the order they were started.
    std::sort(log.begin(), log.end(),
              [](const RecorderEntry& a, const RecorderEntry& b) { return a.created < b.created; });
    std::vector<std::string> order;
    for (const RecorderEntry& entry : log) {
        // rfind with position 0 can match at the very start alone, so it is a prefix test: a path
        // under the common folder gives "common", any other gives "user". The order within one
        // folder is left open, as both its programs get the same word.
        if (!entry.arguments.empty())
            order.push_back(entry.arguments);
        else
            order.push_back(entry.path.rfind(scene.CommonFolder(), 0) == 0 ? "common" : "user");
    }
    EXPECT_EQ((std::vector<std::string>{"1-once-hklm", "2-once-hkcu", "3-run-hklm", "4-run-hkcu",
                                        "common", "common", "user", "user"}),
              order);
}

TEST_F(StartupRunnerTest, ReturnsWhileItsProgramsStillRun) {
    // Manual reset, not yet signalled. The recorders create an event of the same name and so get
    // this same object, provided that it lives until they have opened it.
    ScopedHandle release(CreateEventA(nullptr, TRUE, FALSE, kRecorderReleaseEvent));
    ASSERT_TRUE(release.Valid());
    ASSERT_TRUE(SetCommand(HKEY_CURRENT_USER, kRunKey, "Held",
                           StartupScene::RecorderCommand("run --hold")));
    ASSERT_TRUE(scene.MakeShortcut(scene.UserFolder(), "held.lnk", "folder --hold"));
    // Nothing left over from making the shortcut may still be running, or the count of active
    // processes below would be too high.
    ASSERT_TRUE(ProcessCounter::WaitUntilChildrenEnd());

    // A runner that waited for a program would hang here until the recorder's own limit of 120000
    // ms, and that program would then be missing from the active count.
    EXPECT_EQ(S_OK, StartupRunner(owner));
    // Both programs run, and stay until they are released: the runner did
    // not wait for either to end.
    EXPECT_EQ(2u, scene.WaitForEntries(2).size());
    // The two held recorders and the test process itself, which is in the job too.
    EXPECT_EQ(3u, ProcessCounter::Active());
    // One call frees both recorders, since a manual-reset event stays signalled. It has to come
    // before the wait, which needs them to end.
    SetEvent(release);
    EXPECT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
}

// A missing key, value or folder is skipped; the other sources still run.
enum Source { ONCE_HKLM, ONCE_HKCU, RUN_HKLM, RUN_HKCU, COMMON_FOLDER, USER_FOLDER, SOURCES };
// Indexed by Source, so the order must follow the enum. The same words are the arguments the test
// below gives to each source's command.
const char* const kSourceTags[SOURCES] = {"once-hklm", "once-hkcu", "run-hklm",
                                          "run-hkcu",  "common",    "user"};

struct MissingRow {
    const char* name;
    Source lost;
    // A plain function pointer: the lambdas in the table can't capture, so the scene whose paths
    // they need is passed in.
    void (*remove)(const StartupScene& scene);
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const MissingRow& row, std::ostream* os) {
    *os << row.name;
}

const MissingRow kMissingRows[] = {
    {"HklmRunOnceKey", ONCE_HKLM,
     [](const StartupScene&) { DeleteRegistryTree(HKEY_LOCAL_MACHINE, kRunOnceKey); }},
    {"HkcuRunOnceKey", ONCE_HKCU,
     [](const StartupScene&) { DeleteRegistryTree(HKEY_CURRENT_USER, kRunOnceKey); }},
    {"HklmRunKey", RUN_HKLM,
     [](const StartupScene&) { DeleteRegistryTree(HKEY_LOCAL_MACHINE, kRunKey); }},
    {"HkcuRunKey", RUN_HKCU,
     [](const StartupScene&) { DeleteRegistryTree(HKEY_CURRENT_USER, kRunKey); }},
    {"CommonStartupFolder", COMMON_FOLDER,
     [](const StartupScene& scene) {
         // The common folder and its shortcut stay on disk; just the value leads elsewhere. A
         // "common" line in the log would mean that the folder was found some other way.
         SetRegistryString(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common Startup",
                           scene.Root() + "\\no such folder");
     }},
    {"CommonStartupValueEmpty", COMMON_FOLDER,
     [](const StartupScene&) {
         SetRegistryString(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common Startup", "");
     }},
    {"HklmShellFoldersKey", COMMON_FOLDER,
     [](const StartupScene&) { DeleteRegistryTree(HKEY_LOCAL_MACHINE, kShellFoldersKey); }},
    {"StartupValue", USER_FOLDER,
     [](const StartupScene&) {
         // Takes away the single value and leaves the key, unlike the rows that delete a whole
         // tree.
         ScopedKey key;
         if (key.Open(HKEY_CURRENT_USER, kShellFoldersKey, KEY_SET_VALUE) == ERROR_SUCCESS)
             RegDeleteValueA(key, "Startup");
     }},
    {"StartupFolder", USER_FOLDER,
     [](const StartupScene& scene) { RemoveFolderTree(scene.UserFolder()); }},
};

// StartupRunnerTest already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MissingSourceTest : public StartupRunnerTest,
                          public ::testing::WithParamInterface<MissingRow> {};

TEST_P(MissingSourceTest, IsSkippedAndTheOthersStillRun) {
    const MissingRow& row = GetParam();
    ASSERT_TRUE(SetCommand(HKEY_LOCAL_MACHINE, kRunOnceKey, "A",
                           StartupScene::RecorderCommand("once-hklm")));
    ASSERT_TRUE(SetCommand(HKEY_CURRENT_USER, kRunOnceKey, "A",
                           StartupScene::RecorderCommand("once-hkcu")));
    ASSERT_TRUE(
        SetCommand(HKEY_LOCAL_MACHINE, kRunKey, "A", StartupScene::RecorderCommand("run-hklm")));
    ASSERT_TRUE(
        SetCommand(HKEY_CURRENT_USER, kRunKey, "A", StartupScene::RecorderCommand("run-hkcu")));
    ASSERT_TRUE(scene.MakeShortcut(scene.CommonFolder(), "common.lnk", "common"));
    ASSERT_TRUE(scene.MakeShortcut(scene.UserFolder(), "user.lnk", "user"));
    // Must come after the shortcuts are made: MakeShortcut writes both Shell Folders values again
    // and would undo a removal done earlier.
    row.remove(scene);

    RunAndWait();
    std::vector<std::string> expected;
    // With RUN_HKLM lost, for example, once-hklm, once-hkcu, run-hkcu, common and user remain.
    // Both lists are sorted before they are compared, so order does not matter here, but a source
    // that ran twice would fail.
    for (int source = 0; source < SOURCES; ++source)
        if (source != row.lost) expected.push_back(kSourceTags[source]);
    std::vector<std::string> ran = scene.Arguments();
    std::sort(ran.begin(), ran.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ran);
}

INSTANTIATE_TEST_SUITE_P(Startup, MissingSourceTest, ::testing::ValuesIn(kMissingRows),
                         [](const ::testing::TestParamInfo<MissingRow>& info) {
                             // Becomes the last part of the test's name, so row names must be
                             // unique and free of spaces and punctuation.
                             return std::string(info.param.name);
                         });

}  // namespace
