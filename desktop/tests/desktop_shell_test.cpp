// corvane.exe as a second process on a configuration of the test's making:
// its first run writes the defaults and shows the desktop window, which a
// WM_CLOSE from another process ends; a declined update ends it before any
// service starts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "desktop/desktop_service.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

HWND DesktopWindowOfProcess(DWORD processId) {
    return FindTopLevelWindow([processId](HWND, DWORD process, const std::string& className) {
        return process == processId && className == kDesktopClassName;
    });
}

class ShellProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath)); }
    RegistrySnapshot saved{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell;
};

TEST_F(ShellProcess, FirstRunWritesTheDefaultsAndCloseEndsWithZero) {
    ASSERT_TRUE(shell.Start(ShellProgramPath(), "-noauto", false));
    HWND desktop = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (desktop = DesktopWindowOfProcess(shell.Id())) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(desktop) != FALSE; }));

    DWORD version = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, &version));
    EXPECT_EQ(CONFIG_VERSION, version);
    EXPECT_EQ(9u, ReadRegistryValues(HKEY_CURRENT_USER, kLaunchPath).size());
    EXPECT_EQ(7u, ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath).size());
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kPluginMapPath));
    EXPECT_TRUE(ReadRegistryValues(HKEY_CURRENT_USER, kPluginMapPath).empty());

    char title[64] = {};
    GetWindowTextA(desktop, title, sizeof(title));
    EXPECT_STREQ(kDesktopWindowTitle, title);
    RECT rect = {};
    GetWindowRect(desktop, &rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), rect.right);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), rect.bottom);

    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_FALSE(IsWindow(desktop));
}

TEST_F(ShellProcess, DeclinedUpdateEndsBeforeAnyService) {
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, 393));
    ASSERT_TRUE(shell.Start(ShellProgramPath(), "-noauto", false));
    MessageBoxAnswerer answerer({IDNO}, shell.Id());
    DWORD exitCode = 0;
    ASSERT_TRUE(shell.Wait(30000, &exitCode));
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), exitCode);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Corvane Update", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONWARNING), boxes[0].Flags());
    EXPECT_EQ(nullptr, boxes[0].owner);
    EXPECT_EQ("Plugin Error", boxes[1].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[1].Flags());
    EXPECT_EQ(nullptr, boxes[1].owner);
    DWORD version = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, &version));
    EXPECT_EQ(393u, version);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kLaunchPath));
}

}  // namespace
