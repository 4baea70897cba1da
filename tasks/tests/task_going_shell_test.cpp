// The whole shell (corvane.exe from the build with its default bar) and a
// program with many windows that ends: the bar's task buttons follow, the
// shell goes on taking messages while they go, and it ends on a close that
// comes right after.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const int kMany = 1000;

HWND WindowOf(DWORD process, const char* wanted) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner == process && className == wanted;
    });
}

// The titles of the task buttons of the shell's bar, those behind its
// overflow button too.
std::vector<std::string> ButtonTitles(HWND bar) {
    std::vector<std::string> titles;
    HWND band = FindWindowExA(bar, nullptr, "MoskinTaskBand", nullptr);
    for (HWND button = FindWindowExA(band, nullptr, "MoskinTaskButton", nullptr); button != nullptr;
         button = FindWindowExA(band, button, "MoskinTaskButton", nullptr)) {
        char text[128] = "";
        GetWindowTextA(button, text, sizeof(text));
        if (std::string(text) != "More windows") titles.push_back(text);
    }
    return titles;
}

class ManyWindowsEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(stay_.Start("task_windows.exe"));
        ASSERT_NE("", stay_.Command("open Stay 300 300 200 120"));
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        ASSERT_TRUE(WaitUntil([&] {
            bar_ = WindowOf(shell_.Id(), "VarnetBar");
            return (bar_ != nullptr && ButtonTitles(bar_).size() == 1) || shell_.Wait(0);
        }, 60000)) << "the shell shows its bar with the one task";
        desktop_ = WindowOf(shell_.Id(), "DesktopBackgroundClass");
        ASSERT_NE(nullptr, desktop_);
    }
    void TearDown() override {
        if (shell_.Id() != 0 && !shell_.Wait(0)) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
            if (!shell_.Wait(60000)) shell_.Kill();
        }
        stay_.Command("exit");
        stay_.Wait(10000);
    }
    // A program with kMany windows, each with its button on the bar.
    void OpenMany(ChildProcess& many) {
        ASSERT_TRUE(many.Start("task_windows.exe"));
        ASSERT_NE("", many.Command("many " + std::to_string(kMany), 300000));
        ASSERT_TRUE(WaitUntil([&] { return ButtonTitles(bar_).size() == kMany + 1u; }, 120000))
            << ButtonTitles(bar_).size() << " buttons";
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess stay_;
    ChildProcess shell_;
    HWND bar_ = nullptr;
    HWND desktop_ = nullptr;
};

TEST_F(ManyWindowsEnd, TheButtonsGoAndThePlatformNeverCountsTheShellHungMeanwhile) {
    ChildProcess many;
    OpenMany(many);
    ASSERT_EQ("bye", many.Command("exit"));
    EXPECT_TRUE(many.Wait(30000));
    // The platform counts a program hung that has taken no message for
    // seconds (and gives up at once on what is sent to it then).
    bool hung = false;
    EXPECT_TRUE(WaitUntil([&] {
        hung = hung || IsHungAppWindow(bar_) || IsHungAppWindow(desktop_);
        return ButtonTitles(bar_).size() == 1;
    }, 120000)) << ButtonTitles(bar_).size() << " buttons";
    EXPECT_EQ(std::vector<std::string>{"Stay"}, ButtonTitles(bar_));
    EXPECT_FALSE(hung);
}

TEST_F(ManyWindowsEnd, TheShellEndsOnACloseRightAfterTheProgramEnded) {
    ChildProcess many;
    OpenMany(many);
    ASSERT_EQ("bye", many.Command("exit"));
    EXPECT_TRUE(many.Wait(30000));
    // As a user's close tool closes a window: sent, waiting a while, and
    // given up on at once for a program the platform counts as hung.
    PumpMessagesFor(1000);
    DWORD_PTR answer = 0;
    EXPECT_NE(0, SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    DWORD exitCode = 1;
    EXPECT_TRUE(shell_.Wait(90000, &exitCode)) << "the shell still runs";
    EXPECT_EQ(0u, exitCode);
}

}  // namespace
