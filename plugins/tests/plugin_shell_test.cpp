// corvane.exe as a second process: from bin/hosttest it opens a configured
// bar of the test host with test plugins, survives a plugin that unloads
// itself from its own window, and saves the bar when its desktop window is
// closed; from bin/nohost, with no host library in reach, it shows the
// plugin manager's fatal error and ends.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/configuration.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

using Lines = std::vector<std::string>;

HWND WindowOfProcess(DWORD processId, const char* wantedClass, const char* title = nullptr) {
    return FindTopLevelWindow([&](HWND window, DWORD process, const std::string& className) {
        if (process != processId || className != wantedClass) return false;
        if (title == nullptr) return true;
        char text[64] = {};
        GetWindowTextA(window, text, sizeof(text));
        return std::string(text) == title;
    });
}

bool LogHas(const std::string& wanted) {
    for (const std::string& line : ReadTestLog())
        if (line == wanted) return true;
    return false;
}

class PluginShell : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        // A whole first-run configuration, with a bar of the test's own.
        ASSERT_EQ(S_OK, DllRegisterServer());
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDefaultHostPath));
        SetEnvironmentVariableA("CORVANE_TEST_LOG", TestLogPath().c_str());
        ClearTestLog();
    }
    void TearDown() override { ClearTestLog(); }

    void WriteBar(const std::vector<std::string>& plugins) {
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, 1));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, 100));
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, 200));
        for (size_t i = 0; i < plugins.size(); ++i)
            ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kDefaultHostPath, std::to_string(i),
                                          plugins[i]));
    }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
};

TEST_F(PluginShell, TheShellRunsAConfiguredBarAndSavesItAtTheEnd) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, "Self", "RecPlugin.dll,7"));
    WriteBar({"RecPlugin.dll,3", "Self", "CPlugin.dll,4"});
    ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
    MessageBoxAnswerer answerer({IDOK}, shell_.Id());
    HWND desktop = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        desktop = WindowOfProcess(shell_.Id(), "DesktopBackgroundClass");
        return (desktop != nullptr && ReadTestLog().size() >= 11) || shell_.Wait(0);
    }));
    ASSERT_NE(nullptr, desktop);
    char create[96];
    snprintf(create, sizeof(create), "H1 Create 200 100 parent=%lx",
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(desktop)));
    EXPECT_EQ((Lines{"DllGetPluginHost H1", create, "R3#1 Attach 0 0 (null)",
                     "H1 AddPlugin RecPlugin.dll,3 (null)", "R7#2 Attach 0 0 (null)",
                     "H1 AddPlugin Self (null)", "C4#1 Attach 0 0 (null)", "C4#1 host window yes",
                     "H1 SendMessage 1025 0 0", "H1 AddPlugin CPlugin.dll,4 (null)",
                     "H1 SendMessage 1025 0 0"}),
              ReadTestLog());

    // The plugin asks to be unloaded from its own window procedure; the
    // shell must still be there when that call has returned into it.
    HWND plugin = WindowOfProcess(shell_.Id(), TEST_PLUGIN_CLASS, "R7#2");
    ASSERT_NE(nullptr, plugin);
    ClearTestLog();
    ASSERT_TRUE(PostMessageA(plugin, TEST_PLUGIN_MSG_UNLOAD, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return LogHas("R7#2 unload returned 1"); }));
    EXPECT_EQ((Lines{"H1 RemovePlugin Self", "R7#2 Release", "R7#2 unload returned 1"}),
              ReadTestLog());
    PumpMessagesFor(300);
    EXPECT_FALSE(shell_.Wait(0));
    EXPECT_TRUE(IsWindow(desktop));

    ClearTestLog();
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(answerer.Stop().empty());
    EXPECT_EQ((Lines{"H1 RemovePlugin RecPlugin.dll,3", "R3#1 Release",
                     "H1 RemovePlugin CPlugin.dll,4", "C4#1 Release", "H1 Destroy"}),
              ReadTestLog());
    DWORD autostart = 0, top = 0, left = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, &autostart));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, &top));
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, &left));
    EXPECT_EQ(1u, autostart);
    EXPECT_EQ(100u, top);
    EXPECT_EQ(200u, left);
    Lines plugins;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
        if (value.type == REG_SZ) plugins.push_back(value.name + "=" + StoredText(value.data));
    EXPECT_EQ((Lines{"0=RecPlugin.dll,3", "1=CPlugin.dll,4"}), plugins);
}

TEST_F(PluginShell, WithoutAHostLibraryTheShellEndsWithAFatalError) {
    WriteBar({"RecPlugin.dll,3"});
    ASSERT_TRUE(shell_.Start(ProgramPath("..") + "\\nohost\\corvane.exe", "-noauto", false));
    MessageBoxAnswerer answerer({IDOK}, shell_.Id());
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), exitCode);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Fatal Error", boxes[0].caption);
    EXPECT_EQ(
        "The 'Plugin Manager' service failed to start.\nAn unknown error occured. (0x8007007E)\n\n"
        "Corvane cannot continue.",
        boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[0].Flags());
    EXPECT_TRUE(ReadTestLog().empty());
    // The bar is left as it was.
    EXPECT_EQ(4u, ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath).size());
}

}  // namespace
