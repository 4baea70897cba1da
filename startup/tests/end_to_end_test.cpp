// corvane.exe as a second process on a prefix with a RunOnce value, a Run
// value and a Startup shortcut pointing at the recorder: once the shell is
// up, it has started all three itself.
#include <gtest/gtest.h>

#include <algorithm>

#include "startup/tests/startup_scene.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

const char kConfigurationKey[] = "Software\\Tesk\\Corvane";

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindDesktopOf(HWND window, LPARAM lParam) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[64];
    if (process == search->process && GetClassNameA(window, name, sizeof(name)) &&
        strcmp(name, "DesktopBackgroundClass") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Ends the shell as its user would, by closing its desktop window; a shell
// without one is ended by force.
void EndShell(ChildProcess& shell) {
    WindowSearch search = {shell.Id(), nullptr};
    EnumWindows(FindDesktopOf, reinterpret_cast<LPARAM>(&search));
    if (search.found) PostMessageA(search.found, WM_CLOSE, 0, 0);
    if (!search.found || !shell.Wait(20000)) shell.Kill();
}

TEST(StartupEndToEnd, TheShellStartsTheRegisteredPrograms) {
    RegistrySnapshot configuration(HKEY_CURRENT_USER, kConfigurationKey);
    StartupScene scene;
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    ASSERT_TRUE(SetRegistryString(HKEY_LOCAL_MACHINE, kRunOnceKey, "Once",
                                  StartupScene::RecorderCommand("e2e-once")));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kRunKey, "Always",
                                  StartupScene::RecorderCommand("e2e-run")));
    ASSERT_TRUE(scene.MakeShortcut(scene.UserFolder(), "e2e.lnk", "e2e-shortcut"));
    ASSERT_TRUE(ProcessCounter::WaitUntilChildrenEnd());

    ChildProcess shell;
    ASSERT_TRUE(shell.Start(ShellProgramPath(), "", false));
    // Nothing should ask; should anything, it must not hold the start up.
    MessageBoxAnswerer answerer({IDYES}, shell.Id());
    WaitUntil([&] { return scene.Log().size() >= 3 || shell.Wait(0); });
    std::vector<RecorderEntry> log = scene.Log();
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    EndShell(shell);
    for (const MessageBoxInfo& box : boxes)
        ADD_FAILURE() << "corvane.exe showed \"" << box.caption << "\": " << box.text;

    ASSERT_EQ(3u, log.size());
    std::vector<std::string> ran;
    for (const RecorderEntry& entry : log) {
        ran.push_back(entry.arguments);
        // Started by the shell itself.
        EXPECT_EQ(shell.Id(), entry.parent) << entry.arguments;
    }
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ((std::vector<std::string>{"e2e-once", "e2e-run", "e2e-shortcut"}), ran);
    EXPECT_TRUE(ReadRegistryValues(HKEY_LOCAL_MACHINE, kRunOnceKey).empty());
    EXPECT_EQ(1u, ReadRegistryValues(HKEY_CURRENT_USER, kRunKey).size());
}

}  // namespace
