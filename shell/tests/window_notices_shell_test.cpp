// corvane.exe as a second process, watched as at a real logon: its watcher
// sets the window notices' hooks, and every end takes them away again, and
// their library out of every program: after the shell ends, after a crash
// and the restart that follows, and after a watcher that was killed left
// its set behind (a hook outlives its process under Wine). Counted from
// outside: which processes hold the library, and whether a program started
// afterwards gets it.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/window_notices_record.h"
#include "platform/window_notices.h"
#include "shell/recovery.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// The processes of the session that hold the library, by name.
std::vector<std::string> Holders() {
    std::vector<std::string> holders;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE) return holders;
    PROCESSENTRY32 process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32First(processes, &process); more;
         more = Process32Next(processes, &process)) {
        HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process.th32ProcessID);
        if (modules == INVALID_HANDLE_VALUE) continue;
        MODULEENTRY32 module = {};
        module.dwSize = sizeof(module);
        for (BOOL found = Module32First(modules, &module); found; found = Module32Next(modules, &module)) {
            if (lstrcmpiA(module.szModule, WINDOW_NOTICES_LIBRARY) == 0) {
                holders.push_back(process.szExeFile);
                break;
            }
        }
        CloseHandle(modules);
    }
    CloseHandle(processes);
    return holders;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + " ";
    return text;
}

int ShellProcesses() {
    int count = 0;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 process = {};
    process.dwSize = sizeof(process);
    for (BOOL more = Process32First(processes, &process); more; more = Process32Next(processes, &process))
        if (lstrcmpiA(process.szExeFile, "corvane.exe") == 0) ++count;
    CloseHandle(processes);
    return count;
}

HWND DesktopOf(DWORD except) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& className) {
        return owner != except && className == "DesktopBackgroundClass";
    });
}

// Whether a program started now gets the library once it makes a window.
bool ANewProgramGetsTheLibrary() {
    ChildProcess program;
    if (!program.Start("task_windows.exe") || program.Command("ping") != "pong") {
        ADD_FAILURE() << "task_windows.exe did not start";
        return false;
    }
    program.Command("open Later 300 300 200 120");
    PumpMessagesFor(300);
    const bool got = program.Command(std::string("module ") + WINDOW_NOTICES_LIBRARY) == "1";
    program.Command("exit");
    program.Wait(10000);
    return got;
}

class WindowNoticesShell : public ::testing::Test {
protected:
    void SetUp() override {
        // The watcher is what owns the hooks: the test run turns it off for
        // the shells of every other test.
        char value[8] = "";
        hadNoRestart_ = GetEnvironmentVariableA(kNoRestartVariable, value, sizeof(value)) > 0;
        SetEnvironmentVariableA(kNoRestartVariable, nullptr);
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
        ASSERT_TRUE(Holders().empty()) << "held before the test: " << Joined(Holders());
        RemoveWindowNoticesRecord();
    }
    void TearDown() override {
        HWND desktop = DesktopOf(0);
        if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
        WaitUntil([] { return ShellProcesses() == 0; }, 30000);
        if (hadNoRestart_) SetEnvironmentVariableA(kNoRestartVariable, "1");
        RemoveWindowNoticesRecord();
    }
    // Starts the shell and waits until its watcher's hooks are in place and
    // a program with a window has the library.
    void StartWithHooks(ChildProcess* program) {
        ASSERT_TRUE(shell_.Start(ProgramPath("corvane.exe"), "-noauto", false));
        WindowNoticesRecord record;
        ASSERT_TRUE(WaitUntil([&] {
            return ReadWindowNoticesRecord(&record) && WindowNoticesOwnerRuns(record);
        }, 30000)) << "no hooks were set";
        EXPECT_NE(shell_.Id(), record.owner) << "the shell's watcher owns them, not the shell";
        EXPECT_EQ(WINDOW_NOTICES_CBT | WINDOW_NOTICES_DESKTOP, record.channels);
        ASSERT_TRUE(program->Start("task_windows.exe"));
        program->Command("open Earlier 200 200 200 120");
        EXPECT_TRUE(WaitUntil([&] {
            return program->Command(std::string("module ") + WINDOW_NOTICES_LIBRARY) == "1";
        }, 10000)) << "a program with a window gets the library";
        desktop_ = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (desktop_ = DesktopOf(0)) != nullptr; }, 30000));
    }
    // Closes the shell; afterwards neither a process nor a new program holds
    // the library, and the record is gone.
    void EndAndExpectNothingLeft() {
        HWND desktop = DesktopOf(0);
        ASSERT_NE(nullptr, desktop);
        ASSERT_TRUE(PostMessageA(desktop, WM_CLOSE, 0, 0));
        ASSERT_TRUE(WaitUntil([] { return ShellProcesses() == 0; }, 30000)) << "the shell still runs";
        WindowNoticesRecord record;
        EXPECT_FALSE(ReadWindowNoticesRecord(&record)) << "the hooks are still written down";
        EXPECT_TRUE(Holders().empty()) << "still held by " << Joined(Holders());
        EXPECT_FALSE(ANewProgramGetsTheLibrary()) << "a hook is left";
    }

    bool hadNoRestart_ = false;
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell_;
    HWND desktop_ = nullptr;
};

TEST_F(WindowNoticesShell, TheShellsEndTakesTheHooksAndTheirLibraryAway) {
    ChildProcess program;
    StartWithHooks(&program);
    EndAndExpectNothingLeft();
    // The program that had the library while the hooks were there lets it go.
    EXPECT_EQ("0", program.Command(std::string("module ") + WINDOW_NOTICES_LIBRARY));
    program.Command("exit");
}

TEST_F(WindowNoticesShell, ACrashAndTheRestartKeepOneSetAndTheEndTakesItAway) {
    ChildProcess program;
    StartWithHooks(&program);
    WindowNoticesRecord before;
    ASSERT_TRUE(ReadWindowNoticesRecord(&before));
    // The shell dies of a fault; its watcher starts it again.
    ASSERT_TRUE(TerminateProcess(shell_.Handle(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION)));
    HWND box = WaitForMessageBox(0, 30000);
    ASSERT_NE(nullptr, box) << "no shell came back";
    PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return DesktopOf(shell_.Id()) != nullptr; }, 30000));
    WindowNoticesRecord after;
    ASSERT_TRUE(ReadWindowNoticesRecord(&after));
    EXPECT_EQ(before.owner, after.owner);
    EXPECT_EQ(before.hooks[0], after.hooks[0]) << "the same set, not a second one";
    EXPECT_EQ(before.hooks[1], after.hooks[1]);
    EndAndExpectNothingLeft();
    program.Command("exit");
}

TEST_F(WindowNoticesShell, ASetAKilledWatcherLeftIsRemovedByTheNextShell) {
    ChildProcess program;
    StartWithHooks(&program);
    WindowNoticesRecord left;
    ASSERT_TRUE(ReadWindowNoticesRecord(&left));
    // The watcher goes first, so that nothing starts the shell again.
    HANDLE watcher = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, left.owner);
    ASSERT_NE(nullptr, watcher);
    ASSERT_TRUE(TerminateProcess(watcher, 1));
    WaitForSingleObject(watcher, 10000);
    CloseHandle(watcher);
    ASSERT_TRUE(TerminateProcess(shell_.Handle(), 1));
    ASSERT_TRUE(shell_.Wait(10000));
    ASSERT_TRUE(WaitUntil([] { return ShellProcesses() == 0; }, 10000));
    // Its hooks outlived it.
    ASSERT_TRUE(ANewProgramGetsTheLibrary()) << "the platform removed the hooks with their process";

    ChildProcess again;
    ASSERT_TRUE(again.Start(ProgramPath("corvane.exe"), "-noauto", false));
    WindowNoticesRecord record;
    ASSERT_TRUE(WaitUntil([&] {
        return ReadWindowNoticesRecord(&record) && WindowNoticesOwnerRuns(record);
    }, 30000));
    EXPECT_NE(left.owner, record.owner);
    ASSERT_TRUE(WaitUntil([&] { return DesktopOf(0) != nullptr; }, 30000));
    EndAndExpectNothingLeft();
    program.Command("exit");
}

}  // namespace
