// corvane.exe as a second process, watched as at a real logon: a plugin
// faults from a timer, and the shell comes back by itself without running
// the logon programs again, tells the programs of the tray so that they add
// their icons again, leaves the faulting library out and says so. A normal
// end afterwards brings nothing back.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/scoped.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "shell/recovery.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

int CountLines(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    int count = 0;
    while (std::getline(file, line)) ++count;
    return count;
}

// The processes of that program name in the session now.
int ProcessesNamed(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (lstrcmpiA(entry.szExeFile, name) == 0) ++count;
    CloseHandle(snapshot);
    return count;
}

HWND DesktopOtherThan(DWORD process) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner != process && className == "DesktopBackgroundClass";
    });
}

class Recovery : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The watcher is what is tested: the test run turns it off for the
        // shells of every other test.
        char value[8] = "";
        hadNoRestart_ = GetEnvironmentVariableA(kNoRestartVariable, value, sizeof(value)) > 0;
        SetEnvironmentVariableA(kNoRestartVariable, nullptr);
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            for (const char* key : {kRunKey, kRunOnceKey}) ASSERT_TRUE(DeleteRegistryTree(root, key));
        char temp[MAX_PATH];
        GetTempPathA(sizeof(temp), temp);
        runs_ = std::string(temp) + "corvane_logon_runs_" + std::to_string(GetCurrentProcessId());
        DeleteFileA(runs_.c_str());
        std::string counter = "\"";
        counter.append(ProgramPath("run_counter.exe")).append("\" ").append(runs_);
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kRunKey, "Counter", counter));
    }
    void TearDown() override {
        if (again_ != 0) {
            HWND desktop = DesktopOtherThan(shell_.Id());
            if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
            WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 30000);
        }
        ShellFixture::TearDown();
        if (hadNoRestart_) SetEnvironmentVariableA(kNoRestartVariable, "1");
        DeleteFileA(runs_.c_str());
    }

    RegistrySnapshot savedUserRun_{HKEY_CURRENT_USER, kRunKey};
    RegistrySnapshot savedUserOnce_{HKEY_CURRENT_USER, kRunOnceKey};
    RegistrySnapshot savedMachineRun_{HKEY_LOCAL_MACHINE, kRunKey};
    RegistrySnapshot savedMachineOnce_{HKEY_LOCAL_MACHINE, kRunOnceKey};
    bool hadNoRestart_ = false;
    std::string runs_;
    DWORD again_ = 0;
};

TEST_F(Recovery, APluginsFaultBringsTheShellBackWithoutItsLibrary) {
    WriteBar({"RecPlugin.dll,23", "CPlugin.dll,4"});
    ChildProcess client;
    ASSERT_TRUE(client.Start(ProgramPath("..") + "\\tray_client.exe"));
    ASSERT_EQ(0u, client.Command("windows").rfind("windows ", 0));

    ASSERT_TRUE(shell_.Start("corvane.exe", "", false));
    ASSERT_TRUE(WaitUntil([&] { return CountLines(runs_) == 1; })) << "the logon program ran";
    // The tray's program adds its icon, and again whenever a tray says
    // "TaskbarCreated".
    ASSERT_TRUE(WaitUntil([&] { return FindWindowA("Shell_TrayWnd", nullptr) != nullptr; }));
    EXPECT_EQ("populated 1 failures 0", client.Command("populate 1"));
    EXPECT_EQ("kept", client.Command("keep 0"));
    // Now the plugin's timer faults.
    ScopedHandle faultNow(CreateEventA(nullptr, TRUE, FALSE, TEST_PLUGIN_FAULT_EVENT));
    ASSERT_TRUE(faultNow.Valid());

    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode)) << "the plugin's fault ends the first shell";
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exitCode);
    EXPECT_TRUE(LogHas("faulting"));

    // The shell that comes back says what happened.
    HWND box = WaitForMessageBox(0, 30000);
    ASSERT_NE(nullptr, box) << "no shell came back";
    MessageBoxInfo info = ReadMessageBox(box);
    DWORD boxProcess = 0;
    GetWindowThreadProcessId(box, &boxProcess);
    again_ = boxProcess;
    EXPECT_EQ("Corvane", info.caption);
    EXPECT_NE(std::string::npos, info.text.find("a fault in RecPlugin.dll (exception 0xC0000005 at 0x"))
        << info.text;
    EXPECT_NE(std::string::npos, info.text.find("The plugins of RecPlugin.dll were left out this time"))
        << info.text;
    PressMessageBoxButton(box, IDOK);

    HWND desktop = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (desktop = DesktopOtherThan(shell_.Id())) != nullptr; }));
    DWORD desktopProcess = 0;
    GetWindowThreadProcessId(desktop, &desktopProcess);
    EXPECT_EQ(boxProcess, desktopProcess);
    DWORD_PTR answer = 0;
    ASSERT_NE(0, SendMessageTimeoutA(desktop, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));
    // The program heard "TaskbarCreated" and its icon is in the new tray.
    EXPECT_TRUE(WaitUntil([&] { return client.Command("readds") == "readds 1"; }));
    // Its library was left out, the other plugin came back.
    const std::vector<std::string> log = ReadTestLog();
    EXPECT_EQ(2, std::count(log.begin(), log.end(), "C4#1 Attach 0 0 (null)"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "R23#1 Attach 0 0 (null)"));
    // No logon program ran again: the runner would have started it before
    // the box was shown.
    PumpMessagesFor(1000);
    EXPECT_EQ(1, CountLines(runs_));

    // A normal end: nothing comes back, and the watcher ends too.
    ASSERT_TRUE(PostMessageA(desktop, WM_CLOSE, 0, 0));
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 30000));
    EXPECT_EQ(nullptr, DesktopOtherThan(0));
    again_ = 0;
    client.Command("exit");
}

// A fault that no library can be blamed for comes back at every start: the
// watcher starts the shell again twice, then gives up and says so.
TEST_F(Recovery, AShellThatFaultsAgainAndAgainIsGivenUpOn) {
    WriteBar({"RecPlugin.dll,24"});
    ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
    again_ = 1;
    MessageBoxInfo last;
    ASSERT_TRUE(WaitUntil([&] {
        HWND box = FindWindowA("#32770", "Corvane");
        if (box == nullptr) return false;
        last = ReadMessageBox(box);
        return last.text.find("within a minute") != std::string::npos;
    }, 60000)) << "the last box: " << last.text;
    EXPECT_EQ("Corvane stopped after a fault 3 times within a minute and was not started again.\n\n"
              "The last fault: exception 0xC0000005 at 0x00000010.",
              last.text);
    const std::vector<std::string> log = ReadTestLog();
    EXPECT_EQ(3, std::count(log.begin(), log.end(), "jumping"));
    PressMessageBoxButton(last.window, IDOK);
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 30000));
    EXPECT_EQ(nullptr, DesktopOtherThan(0));
    again_ = 0;
}

// A stack overflow in a plugin is a fault like any other.
TEST_F(Recovery, AStackOverflowInAPluginBringsTheShellBackWithoutItsLibrary) {
    WriteBar({"RecPlugin.dll,25"});
    ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_STACK_OVERFLOW), exitCode);
    HWND box = WaitForMessageBox(0, 30000);
    ASSERT_NE(nullptr, box) << "no shell came back";
    GetWindowThreadProcessId(box, &again_);
    MessageBoxInfo info = ReadMessageBox(box);
    EXPECT_NE(std::string::npos, info.text.find("a fault in RecPlugin.dll (exception 0xC00000FD at 0x"))
        << info.text;
    PressMessageBoxButton(box, IDOK);
}

// A failed assertion in a plugin ends the shell at once (no box holds it)
// and it comes back without the library that asserted.
TEST_F(Recovery, AFailedAssertionInAPluginBringsTheShellBack) {
    const std::string once = runs_ + ".asserted";
    DeleteFileA(once.c_str());
    SetEnvironmentVariableA(TEST_PLUGIN_ASSERT_ONCE_VARIABLE, once.c_str());
    WriteBar({"RecPlugin.dll,26"});
    ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    SetEnvironmentVariableA(TEST_PLUGIN_ASSERT_ONCE_VARIABLE, nullptr);
    EXPECT_EQ(3u, exitCode);
    EXPECT_TRUE(LogHas("asserting"));
    HWND box = WaitForMessageBox(0, 30000);
    ASSERT_NE(nullptr, box) << "no shell came back";
    GetWindowThreadProcessId(box, &again_);
    // The library that called abort is the one left out.
    const std::string text = ReadMessageBox(box).text;
    EXPECT_EQ(0u, text.find("Corvane stopped after a fault in RecPlugin.dll (exception 0x40000015 at "
                            "0x")) << text;
    EXPECT_NE(std::string::npos, text.find("The plugins of RecPlugin.dll were left out")) << text;
    PressMessageBoxButton(box, IDOK);
    DeleteFileA(once.c_str());
}

// A plugin that hands the C library a bad pointer faults inside the
// platform's library: the plugin that called it is left out.
TEST_F(Recovery, AFaultInsideThePlatformsLibraryIsPutOnThePluginThatCalledIt) {
    WriteBar({"RecPlugin.dll,27", "CPlugin.dll,4"});
    ASSERT_TRUE(shell_.Start("corvane.exe", "-noauto", false));
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exitCode);
    EXPECT_TRUE(LogHas("handing over"));
    HWND box = WaitForMessageBox(0, 30000);
    ASSERT_NE(nullptr, box) << "no shell came back";
    GetWindowThreadProcessId(box, &again_);
    const std::string text = ReadMessageBox(box).text;
    EXPECT_EQ(0u, text.find("Corvane stopped after a fault in RecPlugin.dll (exception 0xC0000005"))
        << text;
    EXPECT_NE(std::string::npos, text.find("The plugins of RecPlugin.dll were left out")) << text;
    PressMessageBoxButton(box, IDOK);
    const std::vector<std::string> log = ReadTestLog();
    EXPECT_EQ(2, std::count(log.begin(), log.end(), "C4#1 Attach 0 0 (null)"));
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "R27#1 Attach 0 0 (null)"));
}

}  // namespace
