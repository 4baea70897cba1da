// corvane.exe as a second process, watched as at a real logon, against
// plugins that misbehave in the ways the watcher must see through: two
// libraries that fault in turn, a plugin that faults as the shell ends, one
// caught in an endless loop, ones that are only slow, the end of a session
// that another program fakes or that is cancelled, the standard plugins'
// library left out, and the bar's menu listing libraries it must not run.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "shell/recovery.h"
#include "tests/support/child_process.h"
#include "tests/support/handles.h"
#include "tests/support/message_box.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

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

HWND TopLevelOf(const char* className, DWORD notOf = 0) {
    return FindTopLevelWindow([&](HWND, DWORD owner, const std::string& found) {
        return owner != notOf && found == className;
    });
}

int Count(const std::vector<std::string>& log, const std::string& line) {
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// Attaches of the plugins whose tags begin with prefix ("C4#": every object
// of that index, whichever load of its library made it).
int Attaches(const std::vector<std::string>& log, const std::string& prefix) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind(prefix, 0) == 0 && line.find(" Attach ") != std::string::npos;
    }));
}

// The environment of the shells a test starts, put back afterwards.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        char old[MAX_PATH] = "";
        DWORD length = GetEnvironmentVariableA(name, old, sizeof(old));
        had_ = length > 0 && length < sizeof(old);
        if (had_) old_ = old;
        SetEnvironmentVariableA(name, value);
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class Watcher : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kRecoveryPath));
    }
    void TearDown() override {
        fault_.Reset(nullptr);
        // Every shell of the test ends, the watcher with it.
        for (int round = 0; round < 3 && ProcessesNamed("corvane.exe") > 0; ++round) {
            for (int box = 0; box < 5 && FindWindowA("#32770", "Corvane") != nullptr; ++box) {
                PressMessageBoxButton(FindWindowA("#32770", "Corvane"), IDNO);
                Sleep(200);
            }
            HWND desktop = TopLevelOf("DesktopBackgroundClass");
            if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
            WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 15000);
        }
        ShellFixture::TearDown();
        DeleteRegistryTree(HKEY_CURRENT_USER, kRecoveryPath);
    }

    // The shell of program, watched (the run turns the watcher off for every
    // other test's shell), once its watcher is up: a shell that ends before
    // has nobody to note it.
    bool StartWatched(const std::string& program = "corvane.exe") {
        if (!shell_.Start(program, "-noauto", false)) return false;
        return WaitUntil([&] {
            HWND watcher = FindTopLevelWindow([&](HWND, DWORD owner, const std::string& name) {
                return owner != lastWatcher_ && name == "CorvaneWatcher";
            });
            if (watcher != nullptr) GetWindowThreadProcessId(watcher, &lastWatcher_);
            return watcher != nullptr;
        }, 20000);
    }
    DWORD lastWatcher_ = 0;
    // The box a shell started again shows, read; null window when none came.
    MessageBoxInfo RestartBox(DWORD timeoutMs = 30000) {
        MessageBoxInfo info;
        HWND box = nullptr;
        WaitUntil([&] { return (box = FindWindowA("#32770", "Corvane")) != nullptr; }, timeoutMs);
        if (box != nullptr) info = ReadMessageBox(box);
        return info;
    }
    void MakeFaultEvent() {
        fault_.Reset(CreateEventA(nullptr, TRUE, FALSE, TEST_PLUGIN_FAULT_EVENT));
        ASSERT_TRUE(fault_.Valid());
    }
    // The desktop of the shell now running, other than the first one's.
    HWND RestartedDesktop() {
        HWND desktop = nullptr;
        WaitUntil([&] { return (desktop = TopLevelOf("DesktopBackgroundClass", shell_.Id())) != nullptr; },
                  20000);
        return desktop;
    }
    static bool Answers(HWND window) {
        DWORD_PTR answer = 0;
        return window != nullptr &&
               SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
    }

    ScopedVariable watched_{kNoRestartVariable, nullptr};
    RegistrySnapshot savedRecovery_{HKEY_CURRENT_USER, kRecoveryPath};
    ScopedHandle fault_;
};

// Any program can send the watcher's window the session's messages: a
// log-off that was cancelled, and an end that never came, leave the
// recovery on; the next fault brings the shell back.
TEST_F(Watcher, ACancelledOrForgedEndOfTheSessionLeavesRecoveryOn) {
    WriteBar({"RecPlugin.dll,23"});
    ASSERT_TRUE(StartWatched());
    HWND watcher = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (watcher = TopLevelOf("CorvaneWatcher")) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return TopLevelOf("DesktopBackgroundClass") != nullptr; }));
    DWORD_PTR answer = 0;
    // A log-off asked and cancelled, then an end told to the watcher alone.
    ASSERT_TRUE(SendMessageTimeoutA(watcher, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    5000, &answer));
    EXPECT_NE(0u, answer) << "the watcher holds no end of the session up";
    ASSERT_TRUE(SendMessageTimeoutA(watcher, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                    5000, &answer));
    ASSERT_TRUE(SendMessageTimeoutA(watcher, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &answer));
    ASSERT_TRUE(SendMessageTimeoutA(watcher, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 5000, &answer));
    MakeFaultEvent();
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exitCode);
    const MessageBoxInfo box = RestartBox();
    ASSERT_NE(nullptr, box.window) << "no shell came back";
    EXPECT_NE(std::string::npos, box.text.find("a fault in RecPlugin.dll")) << box.text;
    PressMessageBoxButton(box.window, IDOK);
    EXPECT_TRUE(Answers(RestartedDesktop()));
}

// Two libraries that fault in turn: the second restart leaves both out, so
// the shell stays up instead of loading the first again and giving up.
TEST_F(Watcher, TwoLibrariesThatFaultInTurnAreBothLeftOut) {
    WriteBar({"RecPlugin.dll,23", "RecTwin.dll,23", "CPlugin.dll,4"});
    MakeFaultEvent();
    ASSERT_TRUE(StartWatched());
    MessageBoxInfo box;
    ASSERT_TRUE(WaitUntil([&] {
        HWND found = FindWindowA("#32770", "Corvane");
        if (found == nullptr) return false;
        box = ReadMessageBox(found);
        return box.text.find("RecTwin.dll and RecPlugin.dll") != std::string::npos ||
               box.text.find("RecPlugin.dll and RecTwin.dll") != std::string::npos ||
               box.text.find("within a minute") != std::string::npos;
    }, 60000)) << "last box: " << box.text;
    EXPECT_EQ(std::string::npos, box.text.find("within a minute")) << box.text;
    const bool twinLast = box.text.find("a fault in RecTwin.dll") != std::string::npos;
    EXPECT_NE(std::string::npos,
              box.text.find(twinLast ? "The plugins of RecTwin.dll and RecPlugin.dll were left out"
                                     : "The plugins of RecPlugin.dll and RecTwin.dll were left out"))
        << box.text;
    PressMessageBoxButton(box.window, IDOK);
    HWND desktop = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        desktop = TopLevelOf("DesktopBackgroundClass");
        return desktop != nullptr && Answers(desktop);
    }));
    // It stays up: no third fault, no other box.
    PumpMessagesFor(2000);
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Corvane"));
    EXPECT_TRUE(Answers(desktop));
    EXPECT_EQ(3, Count(ReadTestLog(), "C4#1 Attach 0 0 (null)")) << "the third run has the others";
}

// Started again and again, the watcher keeps no handle of a shell that
// ended: while the third shell runs it holds as many handles to processes
// as it held while the first and the second did.
TEST_F(Watcher, KeepsNoHandleOfTheShellsThatEnded) {
    WriteBar({"RecPlugin.dll,23", "RecTwin.dll,23", "CPlugin.dll,4"});
    ASSERT_TRUE(StartWatched());
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    ASSERT_TRUE(Answers(desktop_));
    const DWORD watcher = lastWatcher_;
    ScopedHandle kind(OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId()));
    ASSERT_TRUE(kind.Valid());
    // The fewest it holds over a moment: its look at the shell opens one
    // for a while each second.
    auto held = [&] {
        int fewest = -1;
        for (int i = 0; i < 8; ++i) {
            const int now = HandleCountOf(watcher, kind.Get());
            if (fewest < 0 || (now >= 0 && now < fewest)) fewest = now;
            Sleep(100);
        }
        return fewest;
    };
    // One of the faulting libraries faults; the shell that comes back,
    // without it, runs until asked to fault again.
    DWORD shell = shell_.Id();
    auto faultAndComeBack = [&] {
        ScopedHandle ended(OpenProcess(SYNCHRONIZE, FALSE, shell));
        ASSERT_TRUE(ended.Valid());
        MakeFaultEvent();
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ended.Get(), 30000));
        fault_.Reset(nullptr);
        const MessageBoxInfo box = RestartBox();
        ASSERT_NE(nullptr, box.window) << "no shell came back";
        PressMessageBoxButton(box.window, IDOK);
        HWND desktop = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            desktop = TopLevelOf("DesktopBackgroundClass", shell);
            return desktop != nullptr && Answers(desktop);
        }));
        GetWindowThreadProcessId(desktop, &shell);
    };
    const int first = held();
    ASSERT_NO_FATAL_FAILURE(faultAndComeBack());
    const int second = held();
    ASSERT_NO_FATAL_FAILURE(faultAndComeBack());
    const int third = held();
    ASSERT_GT(first, 0);
    EXPECT_EQ(first, second) << "a handle of the first shell is kept";
    EXPECT_EQ(second, third) << "a handle of the second shell is kept";
}

// A plugin that faults in its Release, as the user ends the shell: the shell
// ends as asked (no restart), and the next start leaves that library out
// once, saying so, with the bar's configuration kept.
TEST_F(Watcher, AFaultWhileEndingEndsTheShellAndLeavesTheLibraryOutOfTheNextStart) {
    WriteBar({"RecPlugin.dll,29", "CPlugin.dll,4"});
    ASSERT_TRUE(StartWatched());
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    ASSERT_TRUE(Answers(desktop_));
    ASSERT_TRUE(PostMessageA(desktop_, WM_CLOSE, 0, 0));
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exitCode);
    EXPECT_TRUE(WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 15000))
        << "the shell ended as asked, and its watcher with it";
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Corvane"));
    EXPECT_EQ(nullptr, TopLevelOf("DesktopBackgroundClass"));
    // Both plugins stay in the bar's configuration.
    const StoredHost stored = [] {
        StoredHost host;
        for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
            if (value.type == REG_SZ) host.plugins.push_back(StoredText(value.data));
        return host;
    }();
    EXPECT_EQ((std::vector<std::string>{"RecPlugin.dll,29", "CPlugin.dll,4"}), stored.plugins);

    // The next start says what happened and leaves the library out.
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kRecoveryPath));
    ClearTestLog();
    ASSERT_TRUE(StartWatched());
    const MessageBoxInfo box = RestartBox();
    ASSERT_NE(nullptr, box.window);
    EXPECT_EQ(0u, box.text.find("Corvane ended after a fault in RecPlugin.dll (exception 0xC0000005 at 0x"))
        << box.text;
    EXPECT_NE(std::string::npos, box.text.find("as it was closing last time")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("The plugins of RecPlugin.dll were left out this time"))
        << box.text;
    PressMessageBoxButton(box.window, IDOK);
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    ASSERT_TRUE(Answers(desktop_));
    std::vector<std::string> log = ReadTestLog();
    EXPECT_EQ(0, Count(log, "R29#1 Attach 0 0 (null)"));
    EXPECT_EQ(1, Count(log, "C4#1 Attach 0 0 (null)"));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kRecoveryPath)) << "taken once";
    // Ended again, from a run without it: the start after is whole again.
    ASSERT_TRUE(PostMessageA(desktop_, WM_CLOSE, 0, 0));
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    ASSERT_TRUE(WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 15000));
    ClearTestLog();
    ASSERT_TRUE(StartShell());
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Corvane"));
    EXPECT_EQ(1, Count(ReadTestLog(), "R29#1 Attach 0 0 (null)"));
    // This one faults as it ends again: not started again, and said next time.
    shell_.Kill();
}

// A plugin caught in an endless loop: once the shell's thread has not
// answered for the watcher's time, the watcher finds the plugin's library
// where the thread is, ends the shell and starts it again without it.
TEST_F(Watcher, AShellHungInAPluginIsEndedAndStartedAgainWithoutIt) {
    ScopedVariable quickly(kHungAfterVariable, "4");
    WriteBar({"RecPlugin.dll,30", "CPlugin.dll,4"});
    ASSERT_TRUE(StartWatched());
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    ASSERT_TRUE(Answers(desktop_));
    MakeFaultEvent();
    ASSERT_TRUE(WaitUntil([] { return LogHas("looping"); }, 10000));
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(40000, &exitCode)) << "the hung shell is never ended";
    EXPECT_EQ(kHungExitCode, exitCode);
    const MessageBoxInfo box = RestartBox();
    ASSERT_NE(nullptr, box.window) << "no shell came back";
    EXPECT_EQ(0u, box.text.find("Corvane stopped answering in RecPlugin.dll (at 0x")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("and was ended and started again")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("The plugins of RecPlugin.dll were left out this time"))
        << box.text;
    PressMessageBoxButton(box.window, IDOK);
    EXPECT_TRUE(Answers(RestartedDesktop()));
    const std::vector<std::string> log = ReadTestLog();
    EXPECT_EQ(1, Count(log, "R30#1 Attach 0 0 (null)"));
    EXPECT_EQ(2, Count(log, "C4#1 Attach 0 0 (null)"));
}

// What only takes long is never ended: an Attach that keeps the thread
// busy for longer than the platform's five seconds but finishes, and a
// plugin's box that stays open past the watcher's time (its loop answers).
TEST_F(Watcher, ASlowAttachAndABoxLeftOpenAreNeverTakenForAHang) {
    WriteBar({"RecPlugin.dll,31", "CPlugin.dll,4"});
    ASSERT_TRUE(StartWatched());
    ASSERT_TRUE(WaitUntil([] { return LogHas("R31#1 attached"); }, TEST_PLUGIN_SLOW_MS + 20000));
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    EXPECT_TRUE(Answers(desktop_));
    EXPECT_FALSE(shell_.Wait(0));
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Corvane"));
    ASSERT_TRUE(PostMessageA(desktop_, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    ASSERT_TRUE(WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 15000));

    ScopedVariable quickly(kHungAfterVariable, "3");
    ClearTestLog();
    WriteBar({"RecPlugin.dll,32", "CPlugin.dll,4"});
    ASSERT_TRUE(StartWatched());
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowA("#32770", TEST_PLUGIN_BOX_CAPTION)) != nullptr; }));
    // Three times the watcher's time with the box open.
    PumpMessagesFor(9000);
    EXPECT_FALSE(shell_.Wait(0)) << "the shell was ended while a box was open";
    PressMessageBoxButton(box, IDOK);
    ASSERT_TRUE(WaitUntil([] { return LogHas("R32#1 attached"); }));
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    EXPECT_TRUE(Answers(desktop_));
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Corvane"));
}

// The standard plugins' library left out after its fault: the user is told
// the bar has no start button, task buttons or tray without it and may load
// it again at once; then every plugin is back in its place.
TEST_F(Watcher, TheStandardPluginsLeftOutAreOfferedAgainAndComeBackAtOnce) {
    WriteBar({"Moskin.dll,5", "Moskin.dll,23", "CPlugin.dll,4"});
    ASSERT_TRUE(StartWatched());
    ASSERT_TRUE(WaitUntil([&] { return (desktop_ = TopLevelOf("DesktopBackgroundClass")) != nullptr; }));
    ASSERT_TRUE(Answers(desktop_));
    MakeFaultEvent();
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    const MessageBoxInfo box = RestartBox();
    ASSERT_NE(nullptr, box.window) << "no shell came back";
    EXPECT_NE(std::string::npos, box.text.find("a fault in Moskin.dll")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("no start button")) << box.text;
    EXPECT_NE(std::string::npos, box.text.find("Load them again now?")) << box.text;
    EXPECT_EQ(static_cast<UINT>(MB_YESNO), box.buttons);
    std::vector<std::string> log = ReadTestLog();
    EXPECT_EQ(1, Count(log, "R5#1 Attach 0 0 (null)")) << "left out after the fault";
    // Loaded again at once; the fault it had is over.
    fault_.Reset(nullptr);
    PressMessageBoxButton(box.window, IDYES);
    EXPECT_TRUE(WaitUntil([] {
        const std::vector<std::string> lines = ReadTestLog();
        return Count(lines, "R5#1 Attach 0 0 (null)") == 2 && Count(lines, "R23#2 Attach 0 0 (null)") == 2;
    }, 20000)) << "the standard plugins came back";
    HWND desktop = RestartedDesktop();
    EXPECT_TRUE(Answers(desktop));
    log = ReadTestLog();
    // The bar was opened again whole, in its order.
    EXPECT_EQ(3, Attaches(log, "C4#"));
    StoredHost stored;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath))
        if (value.type == REG_SZ) stored.plugins.push_back(StoredText(value.data));
    EXPECT_EQ((std::vector<std::string>{"Moskin.dll,5", "Moskin.dll,23", "CPlugin.dll,4"}),
              stored.plugins);
}

// The real shell with its real bar, in a folder with a library of its own
// beside it (bin/menutest): the bar's menu lists the plugins of every
// library beside the shell and of the plugin map's libraries.
class BarMenuListing : public Watcher {
protected:
    void SetUp() override {
        Watcher::SetUp();
        WriteBar({"Moskin.dll,5", "Moskin.dll,2", "Moskin.dll,3"});
        program_ = ProgramPath("..") + "\\menutest\\corvane.exe";
    }
    HWND Bar(DWORD notOf = 0) {
        HWND bar = nullptr;
        WaitUntil([&] { return (bar = TopLevelOf("VarnetBar", notOf)) != nullptr && IsWindowVisible(bar); },
                  20000);
        return bar;
    }
    // A right-click on the bar's own area (its gripper) and the menu that
    // opens, closed again; false when no menu opened.
    bool OpenAndCloseMenu(HWND bar, DWORD process) {
        RECT rect;
        GetWindowRect(bar, &rect);
        const POINT at = {rect.left + 3, (rect.top + rect.bottom) / 2};
        HWND menu = nullptr;
        // The shell started here may end of the listing's fault; one the
        // watcher started is not ours to wait for.
        const auto ended = [&] { return process == shell_.Id() && shell_.Wait(0); };
        // A click that lands while a box of the shell's goes is tried again.
        for (int attempt = 0; attempt < 3 && menu == nullptr && !ended(); ++attempt) {
            SendMouse({MouseMoveInput(at), MouseMoveInput(at, MOUSEEVENTF_RIGHTDOWN),
                       MouseMoveInput(at, MOUSEEVENTF_RIGHTUP)});
            WaitUntil([&] {
                return (menu = FindTopLevelWindow([&](HWND window, DWORD owner, const std::string& name) {
                            return owner == process && name == "#32768" && IsWindowVisible(window);
                        })) != nullptr ||
                       ended();
            }, 4000);
        }
        if (menu == nullptr) return false;
        PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(menu, WM_KEYUP, VK_ESCAPE, 0);
        return WaitUntil([&] { return !IsWindowVisible(menu); }, 5000);
    }
    std::string program_;
};

// The plugin map names libraries outside the shell's folders: the menu's
// listing loads none of them (their DllMain would run in the shell).
TEST_F(BarMenuListing, LoadsNoLibraryTheShellWouldRefuse) {
    char drive[MAX_PATH];
    ASSERT_NE(0u, GetWindowsDirectoryA(drive, sizeof(drive)));
    const std::string root = std::string(drive, 3);  // "C:\"
    const std::string mark = ProgramPath("AttachMark.dll");
    const std::string evil = root + "corvane_evil";
    CreateDirectoryA(evil.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(mark.c_str(), (evil + "\\Evil.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(mark.c_str(), (evil + "\\Evil3.dll").c_str(), FALSE));
    // ..\..\x\Evil2.dll from the shell's folder.
    const std::string up = ProgramPath("..") + "\\..\\x";
    CreateDirectoryA(up.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA(mark.c_str(), (up + "\\Evil2.dll").c_str(), FALSE));
    const auto MapPlugin = [](const std::string& name, const std::string& reference) {
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, name, reference));
    };
    MapPlugin("Evil", evil + "\\Evil.dll,0");
    MapPlugin("Evil2", "..\\..\\x\\Evil2.dll,0");
    MapPlugin("Evil3", "\\\\?\\" + evil + "\\Evil3.dll,0");

    ASSERT_TRUE(shell_.Start(program_, "-noauto", false));
    HWND bar = Bar();
    ASSERT_NE(nullptr, bar);
    ASSERT_TRUE(OpenAndCloseMenu(bar, shell_.Id()));
    EXPECT_FALSE(shell_.Wait(0));
    for (const std::string& line : ReadTestLog())
        EXPECT_EQ(std::string::npos, line.find("attached")) << line;

    PostMessageA(TopLevelOf("DesktopBackgroundClass"), WM_CLOSE, 0, 0);
    EXPECT_TRUE(shell_.Wait(30000));
    DeleteFileA((evil + "\\Evil.dll").c_str());
    DeleteFileA((evil + "\\Evil3.dll").c_str());
    RemoveDirectoryA(evil.c_str());
    DeleteFileA((up + "\\Evil2.dll").c_str());
    RemoveDirectoryA(up.c_str());
}

// A library beside the shell that faults when the menu lists it ends the
// shell once; the shell that comes back leaves it out of the listing too, so
// the next right-click opens the menu.
TEST_F(BarMenuListing, ALibraryThatFaultsWhenListedIsLeftOutOfTheListingAfterwards) {
    ScopedVariable armed(TEST_PLUGIN_LIST_FAULT_VARIABLE, "1");
    ASSERT_TRUE(StartWatched(program_));
    HWND bar = Bar();
    ASSERT_NE(nullptr, bar);
    OpenAndCloseMenu(bar, shell_.Id());
    DWORD exitCode = 0;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode)) << "the listing did not fault";
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exitCode);
    EXPECT_TRUE(LogHas("faulting in DllGetObject"));
    const MessageBoxInfo box = RestartBox();
    ASSERT_NE(nullptr, box.window) << "no shell came back";
    EXPECT_NE(std::string::npos, box.text.find("ListFault.dll")) << box.text;
    DWORD process = 0;
    GetWindowThreadProcessId(box.window, &process);
    PressMessageBoxButton(box.window, IDOK);
    ClearTestLog();
    HWND again = Bar(0);
    ASSERT_NE(nullptr, again);
    ASSERT_TRUE(WaitUntil([&] {
        DWORD owner = 0;
        GetWindowThreadProcessId(again = TopLevelOf("VarnetBar"), &owner);
        return owner == process;
    }));
    ASSERT_TRUE(Answers(again));
    EXPECT_TRUE(OpenAndCloseMenu(again, process)) << "the menu opens";
    PumpMessagesFor(500);
    EXPECT_FALSE(LogHas("faulting in DllGetObject"));
    EXPECT_EQ(nullptr, FindWindowA("#32770", "Corvane")) << "no second fault";
}

}  // namespace
