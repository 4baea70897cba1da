// corvane.exe as a second process: from bin/hosttest it opens a configured
// bar of the test host with test plugins, survives a plugin that unloads
// itself from its own window, saves the bar when its desktop window is
// closed, and answers a plugin in plain C that reaches it through its
// exports; from bin/nohost, with no host library in reach, it shows the
// plugin manager's fatal error and ends.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

using Lines = std::vector<std::string>;

class PluginShell : public ShellFixture {};

TEST_F(PluginShell, TheShellRunsAConfiguredBarAndSavesItAtTheEnd) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, "Self", "RecPlugin.dll,7"));
    WriteBar({"RecPlugin.dll,3", "Self", "CPlugin.dll,4"});
    MessageBoxAnswerer answerer({IDOK}, 0);
    ASSERT_TRUE(StartShell());
    char create[96];
    snprintf(create, sizeof(create), "H1 Create 200 100 parent=%lx",
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(desktop_)));
    ASSERT_TRUE(WaitUntil([] { return ReadTestLog().size() >= 11; }));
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
    EXPECT_TRUE(IsWindow(desktop_));

    ClearTestLog();
    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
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

// A plugin that gives up at start: it unloads itself in its Attach, then
// says why in a box, whose loop runs before the shell's own. Its library
// must still be there when the box returns into it.
TEST_F(PluginShell, APluginThatUnloadsItselfAtStartAndSaysWhyReturnsIntoItsOwnCode) {
    WriteBar({"RecPlugin.dll,22"});
    MessageBoxAnswerer answerer({IDOK}, 0);
    ASSERT_TRUE(StartShell());
    ASSERT_TRUE(WaitUntil([&] { return LogHas("R22#1 box returned") || shell_.Wait(0); }));
    char create[96];
    snprintf(create, sizeof(create), "H1 Create 200 100 parent=%lx",
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(desktop_)));
    Lines log = ReadTestLog();
    log.resize(std::min<size_t>(log.size(), 7));
    EXPECT_EQ((Lines{"DllGetPluginHost H1", create, "R22#1 Attach 0 0 (null)",
                     "H1 RemovePlugin RecPlugin.dll,22", "R22#1 Release", "R22#1 unload returned 1",
                     "R22#1 box returned"}),
              log);
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(TEST_PLUGIN_BOX_CAPTION, boxes[0].caption);
    DWORD_PTR answer = 0;
    EXPECT_NE(0, SendMessageTimeoutA(desktop_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));
    EXPECT_FALSE(shell_.Wait(0));
    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(0u, exitCode);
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

// The plugin in plain C finds every export by name on the executable and
// calls it __stdcall, from its own window as a plugin does.
TEST_F(PluginShell, APluginInCReachesTheShellThroughItsExports) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    std::string programs = std::string(temp) + "corvane_exports_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(programs.c_str(), nullptr);
    HANDLE file = CreateFileA((programs + "\\Readme.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Programs", programs));
    WriteBar({"CPlugin.dll,50,ExportsTask"});
    ASSERT_TRUE(StartShell());
    // The plugin makes its window in Attach, after it has asked its bar for
    // a layout: the window itself is what is waited for.
    HWND plugin = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        plugin = WindowOfProcess(shell_.Id(), TEST_C_PLUGIN_CLASS, "C50#1");
        return plugin != nullptr || shell_.Wait(0);
    }));
    ASSERT_NE(nullptr, plugin);

    // Registered first, so the icon and the task below are told to it.
    ClearTestLog();
    PostMessageA(plugin, TEST_PLUGIN_MSG_EXPORT_REGISTER, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return !ReadTestLog().empty(); }));
    EXPECT_EQ(Lines{"C50#1 register 00000000 unregister 80004001"}, ReadTestLog());

    ChildProcess client;
    ASSERT_TRUE(client.Start(ProgramPath("..") + "\\tray_client.exe"));
    ASSERT_EQ(0u, client.Command("windows").rfind("windows ", 0));
    EXPECT_EQ("populated 1 failures 0", client.Command("populate 1"));
    ASSERT_TRUE(WaitUntil([] { return LogHas("C50#1 notify 4 2"); }));
    ChildProcess windows;
    ASSERT_TRUE(windows.Start(ProgramPath("..") + "\\task_windows.exe"));
    std::string task = windows.Command("open ExportsTask");
    ASSERT_FALSE(task.empty());
    ASSERT_NE(0u, task.rfind("error", 0)) << task;

    // The task list takes the window at its next poll.
    ASSERT_TRUE(WaitUntil([&] {
        ClearTestLog();
        PostMessageA(plugin, TEST_PLUGIN_MSG_EXPORT_LISTS, 0, 0);
        return WaitUntil([] { return ReadTestLog().size() >= 7; }, 5000) &&
               LogHas("C50#1 task 00000000 found 1");
    }));
    Lines lists;
    for (const std::string& line : ReadTestLog())
        if (line.find(" notify ") == std::string::npos) lists.push_back(line);
    EXPECT_EQ((Lines{"C50#1 task 00000000 found 1", "C50#1 tray 00000000 count 1 tip Icon",
                     "C50#1 trays 80004001 null", "C50#1 null name 80070057 untouched",
                     "C50#1 null out 80070057", "C50#1 tree 00000000 find 00000000 node Programs",
                     "C50#1 launcher 80004001 null"}),
              lists);

    // The registration is still in force after ShellUnregister: the task
    // that goes is told.
    ClearTestLog();
    EXPECT_EQ("ok", windows.Command("close " + task));
    ASSERT_TRUE(WaitUntil([] { return LogHas("C50#1 notify 2 3"); }));

    ClearTestLog();
    PostMessageA(plugin, TEST_PLUGIN_MSG_EXPORT_HOSTS, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return LogHas("C50#1 unload itself 00000001"); }));
    Lines answers;
    for (const std::string& line : ReadTestLog())
        if (line.rfind("C50#1 ", 0) == 0 && line.find(" notify ") == std::string::npos)
            answers.push_back(line);
    EXPECT_EQ((Lines{"C50#1 open 00000000 host", "C50#1 load 00000000",
                     "C50#1 load into no bar 80004005", "C50#1 load nothing 80004005",
                     "C50#1 open null 8007000E", "C50#1 close 00000001",
                     "C50#1 close no bar 00000001", "C50#1 unload no plugin 00000001",
                     "C50#1 Release", "C50#1 unload itself 00000001"}),
              answers);
    // The bar opened, the plugin loaded into it, and both gone again; the
    // plugin that unloaded itself is gone from its bar.
    EXPECT_TRUE(LogHas("R2#1 Attach 0 0 (null)"));
    EXPECT_TRUE(LogHas("R2#1 Release"));
    EXPECT_TRUE(LogHas("H1 RemovePlugin CPlugin.dll,50,ExportsTask"));
    PumpMessagesFor(300);
    EXPECT_FALSE(shell_.Wait(0));

    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(0u, exitCode);
    DeleteFileA((programs + "\\Readme.txt").c_str());
    RemoveDirectoryA(programs.c_str());
}

// Names in every script, through the exports: the C plugin reads each
// record's wide form by the kit's C header once the shell says it has them,
// and the same entries' ANSI forms as every older plugin reads them.
TEST_F(PluginShell, APluginOfTheWideRevisionReadsEveryNameWholeAndOldOnesTheAnsiForms) {
    const std::string title = "\xD0\x90\xD0\xBB\xD1\x8C\xD1\x84\xD0\xB0";  // Альфа
    const std::string tip = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    const std::string entry = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";  // Ωμέγα
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    const std::wstring programs = WideText(temp) + L"corvane_wide_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring file = programs + L"\\" + Utf8Wide(entry) + L".txt";
    CreateDirectoryW(programs.c_str(), nullptr);
    HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, made);
    CloseHandle(made);
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath));
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kLaunchPath, 0, nullptr, 0, KEY_WRITE,
                                                 nullptr, &key, nullptr));
        RegSetValueExW(key, L"Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(programs.c_str()),
                       static_cast<DWORD>(programs.size() * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    // The old plugin looks for the task by the title's ANSI form.
    WriteBar({"CPlugin.dll,50," + AnsiText(Utf8Wide(title))});
    ASSERT_TRUE(StartShell());
    HWND plugin = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        plugin = WindowOfProcess(shell_.Id(), TEST_C_PLUGIN_CLASS, "C50#1");
        return plugin != nullptr || shell_.Wait(0);
    }));
    ASSERT_NE(nullptr, plugin);

    ChildProcess client;
    ASSERT_TRUE(client.Start(ProgramPath("..") + "\\tray_client.exe"));
    std::string owner = client.Command("windows");
    ASSERT_EQ(0u, owner.rfind("windows ", 0));
    owner = owner.substr(8, owner.find(' ', 8) - 8);
    EXPECT_EQ("answer 1", client.Command("platform " + std::to_string(NIM_ADD) + " " + owner + " 1 " +
                                         std::to_string(NIF_TIP) + " tip=" + tip));
    ChildProcess windows;
    ASSERT_TRUE(windows.Start(ProgramPath("..") + "\\task_windows.exe"));
    std::string task = windows.Command("openw " + title);
    ASSERT_NE(0u, task.rfind("error", 0)) << task;

    const std::string ansiTitle = AnsiText(Utf8Wide(title)), ansiTip = AnsiText(Utf8Wide(tip));
    const std::string wideTask = "C50#1 task " + title + " ansi " + ansiTitle;
    ASSERT_TRUE(WaitUntil([&] {
        ClearTestLog();
        PostMessageA(plugin, TEST_PLUGIN_MSG_EXPORT_WIDE, 0, 0);
        return WaitUntil([&] { return LogHas("C50#1 revision 3"); }, 5000) && LogHas(wideTask);
    })) << ReadTestLog().size();
    EXPECT_TRUE(LogHas("C50#1 tip " + tip + " ansi " + ansiTip));
    EXPECT_TRUE(LogHas("C50#1 node " + entry + " ansi " + AnsiText(Utf8Wide(entry)) + " path " + WideUtf8(file)));

    // What a plugin of an older revision reads: the ANSI forms, as ever.
    ClearTestLog();
    PostMessageA(plugin, TEST_PLUGIN_MSG_EXPORT_LISTS, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return ReadTestLog().size() >= 7; }, 5000));
    EXPECT_TRUE(LogHas("C50#1 task 00000000 found 1"));
    EXPECT_TRUE(LogHas("C50#1 tray 00000000 count 1 tip " + ansiTip));

    windows.Command("close " + task);
    DWORD exitCode = 1;
    EXPECT_TRUE(CloseShell(&exitCode));
    DeleteFileW(file.c_str());
    RemoveDirectoryW(programs.c_str());
}

}  // namespace
