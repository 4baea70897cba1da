// Which entries of a real Startup folder are opened. Every entry that must
// not be opened is a program of ours all the same (a copy of the recorder
// under another name), and the platform does start it when asked to open
// it: so an entry the runner opened by mistake would show in the log.
#include "startup/startup_runner.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <ostream>

#include "startup/tests/startup_scene.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

enum Kind { PROGRAM, SHORTCUT, BATCH, FOLDER };

struct EntryRow {
    const char* test;
    const char* name;
    Kind kind;
    bool opened;
};

void PrintTo(const EntryRow& row, std::ostream* os) {
    *os << row.test;
}

const EntryRow kEntryRows[] = {
    {"SetupEXE", "Setup.EXE", PROGRAM, true},
    {"MailLnk", "mail.Lnk", SHORTCUT, true},
    {"ToolsCmd", "tools.cmd", BATCH, true},
    {"StartBAT", "start.BAT", BATCH, true},
    {"LaunchCom", "launch.com", PROGRAM, true},
    {"ReadmeTxt", "readme.txt", PROGRAM, false},
    {"BackupExeOld", "backup.exe.old", PROGRAM, false},
    {"NoDot", "Program", PROGRAM, false},
    {"DotName", ".hidden.exe", PROGRAM, false},
    {"DotNameShortcut", ".hidden.lnk", SHORTCUT, false},
    {"FolderNamedToolsExe", "tools.exe", FOLDER, false},
};

bool Recorded(const StartupScene& scene, const std::string& name) {
    for (const RecorderEntry& entry : scene.Log())
        if (entry.FileName() == name || entry.arguments == name) return true;
    return false;
}

class StartupFolderTest : public ::testing::TestWithParam<EntryRow> {
protected:
    StartupScene scene;
};

TEST_P(StartupFolderTest, OpensOnlyProgramFiles) {
    const EntryRow& row = GetParam();
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    const std::string& folder = scene.UserFolder();
    switch (row.kind) {
        case PROGRAM:
            ASSERT_TRUE(scene.CopyRecorder(folder, row.name));
            break;
        case SHORTCUT:
            ASSERT_TRUE(scene.MakeShortcut(folder, row.name, row.name));
            break;
        case BATCH:
            ASSERT_TRUE(scene.MakeBatch(folder, row.name, row.name));
            break;
        case FOLDER:
            ASSERT_TRUE(scene.MakeFolder(folder, row.name));
            break;
    }
    ASSERT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
    HWND owner = CreateWindowExA(0, "STATIC", "startup owner", WS_POPUP, 0, 0, 1, 1, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);

    EXPECT_EQ(S_OK, StartupRunner(owner));
    // Every process started, and every one they started, has ended: the log
    // is complete.
    EXPECT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
    EXPECT_EQ(row.opened, Recorded(scene, row.name));

    if (!row.opened && row.kind != FOLDER) {
        // Opened by hand, the same entry does run: the runner left it.
        ShellExecuteA(owner, "open", (folder + "\\" + row.name).c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
        EXPECT_TRUE(WaitUntil([&] { return Recorded(scene, row.name); }));
    }
    DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(Startup, StartupFolderTest, ::testing::ValuesIn(kEntryRows),
                         [](const ::testing::TestParamInfo<EntryRow>& info) {
                             return std::string(info.param.test);
                         });

// Files made through the wide functions, which take paths longer than the
// 260 characters of the ANSI ones.
bool CopyRecorderWide(const std::string& path) {
    std::string recorder = StartupScene::RecorderPath();
    std::wstring from(recorder.begin(), recorder.end());
    std::wstring to = L"\\\\?\\" + std::wstring(path.begin(), path.end());
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

TEST(StartupFolderPaths, AnEntryWhoseFullPathDoesNotFitIsLeftTheOthersRun) {
    StartupScene scene;
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    const std::string& folder = scene.UserFolder();
    // folder + "\" + name is 264 characters: one more than the path buffer holds.
    size_t nameLength = 264 - folder.size() - 1;
    ASSERT_LT(nameLength, 250u);
    std::string name = std::string(nameLength - 4, 'L') + ".exe";
    ASSERT_TRUE(CopyRecorderWide(folder + "\\" + name));
    // What a cut path would name instead.
    std::string cut = std::string(nameLength - 1, 'L');
    ASSERT_TRUE(CopyRecorderWide(folder + "\\" + cut));
    ASSERT_TRUE(scene.CopyRecorder(folder, "short.exe"));

    RunStartupFolder(nullptr, folder.c_str());
    EXPECT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
    std::vector<RecorderEntry> log = scene.Log();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("short.exe", log[0].FileName());
}

TEST(StartupFolderPaths, AFolderThatCannotBeSearchedStartsNothing) {
    StartupScene scene;
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    DWORD started = ProcessCounter::Total();
    RunStartupFolder(nullptr, (scene.Root() + "\\no such folder").c_str());
    RunStartupFolder(nullptr, "");
    RunStartupFolder(nullptr, static_cast<LPCSTR>(nullptr));
    RunStartupFolder(nullptr, static_cast<LPCWSTR>(nullptr));
    RunStartupFolder(nullptr, L"");
    RunStartupFolder(nullptr, std::string(300, 'x').c_str());
    EXPECT_EQ(started, ProcessCounter::Total());
}

}  // namespace
