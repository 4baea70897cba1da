// corvane.exe of bin/hosttest as a second process, on bar keys of the test's
// making, read back from the real registry after a start and a stop: names
// that did not load keep their places, a rewritten key keeps no stale value
// but keeps the subkeys others put there, a closed bar stays closed, numbers
// stored as text read as numbers, a missing bars key is made again, long
// names come back whole; and the end of the session saves every bar before
// the process is ended at once.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// values with the number of each of count plugins' own keys, as a
// configuration saved for the first time numbers them: 1, 2, ...
std::vector<std::string> WithInstances(std::vector<std::string> values, int count) {
    for (int i = 0; i < count; ++i)
        values.push_back("Instance " + std::to_string(i) + "=dword:" + std::to_string(i + 1));
    return values;
}

using Lines = std::vector<std::string>;

std::string HostPath(const std::string& key) {
    return std::string(kHostsPath) + "\\" + key;
}

Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// "name=type:text" for each value, texts without the platform's terminator,
// numbers in decimal; sorted, as the registry's order is its own.
Lines ValuesOf(const std::string& path) {
    Lines values;
    for (const RegistryValue& value : ReadRegistryValues(HKEY_CURRENT_USER, path)) {
        std::string shown;
        if (value.type == REG_DWORD && value.data.size() == 4) {
            DWORD number = 0;
            memcpy(&number, value.data.data(), 4);
            shown = "dword:" + std::to_string(static_cast<long>(number));
        } else if (value.type == REG_SZ) {
            shown = "sz:" + StoredText(value.data);
        } else {
            shown = "type" + std::to_string(value.type);
        }
        values.push_back(value.name + "=" + shown);
    }
    return Sorted(values);
}

class KeptConfiguration : public ShellFixture {
protected:
    // Starts the shell and waits until its bar H1 was laid out.
    void StartAndWaitForBar() {
        ASSERT_TRUE(StartShell());
        ASSERT_TRUE(WaitUntil([] { return LogHas("H1 SendMessage 1025 0 0"); }));
    }
    void CloseAndExpectZero() {
        DWORD exitCode = 1;
        ASSERT_TRUE(CloseShell(&exitCode));
        EXPECT_EQ(0u, exitCode);
    }
    std::string BarPath() const { return kDefaultHostPath; }
};

// One that cannot be loaded and one whose Attach fails keep their places in
// the list; the failed one is released at once, never laid out.
TEST_F(KeptConfiguration, NamesThatDidNotLoadKeepTheirPlaces) {
    const std::string attachFails = "RecPlugin.dll," + std::to_string(TEST_PLUGIN_ATTACH_FAILS);
    WriteBar({"RecPlugin.dll,1", "Missing.dll,1", attachFails, "RecPlugin.dll,2"});
    StartAndWaitForBar();
    EXPECT_TRUE(LogHas("R28#2 Release"));
    EXPECT_FALSE(LogHas("R28#2 GetSize"));
    CloseAndExpectZero();
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:100", "Left=dword:200", "Autostart=dword:1",
                                    "0=sz:RecPlugin.dll,1", "1=sz:Missing.dll,1",
                                    "2=sz:" + attachFails, "3=sz:RecPlugin.dll,2"},
                                   4)),
              ValuesOf(BarPath()));
}

// A saved bar keeps only what was written now, and the subkeys others keep
// in its key; a bar closed for good (by its plugin, or configured closed) is
// gone with whatever its key held.
TEST_F(KeptConfiguration, ARewrittenKeyKeepsNoStaleValueAndOthersSubkeys) {
    WriteBar({"RecPlugin.dll,1", "RecPlugin.dll,2"});
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), "5", "RecPlugin.dll,3"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), "Stale", "x"));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, BarPath() + "\\AutoHide", "Enabled", 1));
    const std::string closing = HostPath("TeskBar (1)");
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, closing, kHostAutostartValue, 1));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, closing, "0",
                                  "RecPlugin.dll," + std::to_string(TEST_PLUGIN_CLOSES_HOST_IN_ATTACH)));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, closing + "\\AutoHide", "Enabled", 1));
    const std::string closed = HostPath("TeskBar (2)");
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, closed, kHostAutostartValue, 0));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, closed, "0", "RecPlugin.dll,4"));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, closed + "\\AutoHide\\Deeper", "Enabled", 1));

    StartAndWaitForBar();
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, closing));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, closed));
    CloseAndExpectZero();
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:100", "Left=dword:200", "Autostart=dword:1",
                                    "0=sz:RecPlugin.dll,1", "1=sz:RecPlugin.dll,2"},
                                   2)),
              ValuesOf(BarPath()));
    EXPECT_EQ(Lines{"Enabled=dword:1"}, ValuesOf(BarPath() + "\\AutoHide"));
    EXPECT_EQ(Lines{"TeskBar (0)"}, ReadRegistrySubkeys(HKEY_CURRENT_USER, kHostsPath));
}

// As "reg add" writes them without /t: numbers as text. A number inside the
// list is stepped over, and the plugins after it stay.
TEST_F(KeptConfiguration, NumbersGivenAsTextAndValuesOfTheWrongType) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), kHostAutostartValue, "1"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), kHostTopValue, "120"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), kHostLeftValue, " 300"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), "0", "RecPlugin.dll,1"));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, BarPath(), "1", 7));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, BarPath(), "2", "RecPlugin.dll,2"));
    StartAndWaitForBar();
    EXPECT_TRUE(WaitUntil([] { return LogHas("H1 AddPlugin RecPlugin.dll,2 (null)"); }));
    EXPECT_TRUE(LogHas("H1 AddPlugin RecPlugin.dll,1 (null)"));
    bool createdThere = false;
    for (const std::string& line : ReadTestLog())
        createdThere |= line.rfind("H1 Create 300 120 ", 0) == 0;
    EXPECT_TRUE(createdThere);
    CloseAndExpectZero();
    EXPECT_EQ(Sorted(WithInstances({"Autostart=dword:1", "Top=dword:120", "Left=dword:300",
                                    "0=sz:RecPlugin.dll,1", "1=sz:RecPlugin.dll,2"},
                                   2)),
              ValuesOf(BarPath()));
}

// Deleted to reset the bars: the shell starts without a box and without
// bars, and a bar opened then is saved.
TEST_F(KeptConfiguration, AMissingBarsKeyIsMadeAgain) {
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kHostsPath));
    MessageBoxAnswerer answerer({IDOK}, 0);
    ASSERT_TRUE(StartShell());
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kHostsPath));
    PostHotkey(MOD_WIN, 'H');
    ASSERT_TRUE(WaitUntil([] { return LogHas("H1 SendMessage 1025 0 0"); }));
    CloseAndExpectZero();
    EXPECT_TRUE(answerer.Stop().empty());
    EXPECT_EQ(Lines{"TeskBar (0)"}, ReadRegistrySubkeys(HKEY_CURRENT_USER, kHostsPath));
    EXPECT_EQ(Sorted(Lines{"Top=dword:50", "Left=dword:50", "Autostart=dword:1"}), ValuesOf(BarPath()));
}

TEST_F(KeptConfiguration, LongNamesComeBackWhole) {
    const std::string longName = "RecPlugin.dll,1," + std::string(400, 'a');
    WriteBar({longName, "Missing.dll,1," + std::string(300, 'b')});
    StartAndWaitForBar();
    CloseAndExpectZero();
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:100", "Left=dword:200", "Autostart=dword:1",
                                    "0=sz:" + longName,
                                    "1=sz:Missing.dll,1," + std::string(300, 'b')},
                                   2)),
              ValuesOf(BarPath()));
}

// A bar whose window the host made under the desktop window: ended by a
// close of the desktop window, the shell still saves where the bar is.
TEST_F(KeptConfiguration, ACloseOfTheDesktopWindowSavesBarsWhileTheirWindowsExist) {
    WriteBar({"RecPlugin.dll,1"});
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, BarPath(), kHostLeftValue, TEST_HOST_X_OWNED));
    StartAndWaitForBar();
    CloseAndExpectZero();
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:100",
                                    "Left=dword:" + std::to_string(TEST_HOST_X_OWNED),
                                    "Autostart=dword:1", "0=sz:RecPlugin.dll,1"},
                                   1)),
              ValuesOf(BarPath()));
}

// The platform's end of the session: WM_QUERYENDSESSION, then WM_ENDSESSION
// to each of the shell's windows, then the process is ended at once, or
// left to end by itself.
class EndOfSession : public KeptConfiguration, public ::testing::WithParamInterface<bool> {};

// Sends message to every top-level window of process, as the platform does;
// the desktop window's answer goes into *desktopAnswer.
void SendToEveryWindowOf(DWORD process, UINT message, WPARAM wParam, LPARAM lParam,
                         HWND desktop, LRESULT* desktopAnswer) {
    std::vector<HWND> windows;
    FindTopLevelWindow([&](HWND window, DWORD owner, const std::string&) {
        if (owner == process) windows.push_back(window);
        return false;
    });
    for (HWND window : windows) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 20000, &answer);
        if (window == desktop) *desktopAnswer = static_cast<LRESULT>(answer);
    }
}

TEST_P(EndOfSession, SavesEveryBarBeforeTheProcessEnds) {
    const bool endedAtOnce = GetParam();
    WriteBar({"RecPlugin.dll,1"});
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, BarPath(), kHostLeftValue, TEST_HOST_X_OWNED));
    StartAndWaitForBar();
    // A bar opened in this session: its key holds nothing yet.
    PostHotkey(MOD_WIN, 'H');
    ASSERT_TRUE(WaitUntil([] { return LogHas("H2 SendMessage 1025 0 0"); }));

    LRESULT allowed = 0, ended = 1;
    SendToEveryWindowOf(shell_.Id(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, desktop_, &allowed);
    EXPECT_NE(0, allowed);
    SendToEveryWindowOf(shell_.Id(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, desktop_, &ended);
    EXPECT_EQ(0, ended);
    if (endedAtOnce) {
        shell_.Kill();
        ASSERT_TRUE(shell_.Wait(10000));
    } else {
        DWORD exitCode = 1;
        ASSERT_TRUE(shell_.Wait(30000, &exitCode));
        EXPECT_EQ(0u, exitCode);
    }
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:100",
                                    "Left=dword:" + std::to_string(TEST_HOST_X_OWNED),
                                    "Autostart=dword:1", "0=sz:RecPlugin.dll,1"},
                                   1)),
              ValuesOf(BarPath()));
    EXPECT_EQ(Sorted(Lines{"Top=dword:50", "Left=dword:50", "Autostart=dword:1"}),
              ValuesOf(HostPath("TeskBar (1)")));
}

// The session ends while a bar is still opening (its plugin's box is up in
// its Attach, and the end's quit closes it): that bar's key is left as it
// was then, and once the bar has opened the shell's stop writes it.
TEST_F(KeptConfiguration, ABarStillOpeningWhenTheSessionEndsIsWrittenAtTheStop) {
    WriteBar({"RecPlugin.dll,1"});
    const std::string opening = HostPath("TeskBar (1)");
    const std::string boxPlugin = "RecPlugin.dll," + std::to_string(TEST_PLUGIN_BOX_IN_ATTACH);
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, opening, kHostAutostartValue, 1));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, opening, "0", boxPlugin));
    ASSERT_TRUE(StartShell());
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowA("#32770", TEST_PLUGIN_BOX_CAPTION)) != nullptr; }));

    LRESULT allowed = 0, ended = 1;
    SendToEveryWindowOf(shell_.Id(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, desktop_, &allowed);
    EXPECT_NE(0, allowed);
    SendToEveryWindowOf(shell_.Id(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, desktop_, &ended);
    EXPECT_EQ(0, ended);
    if (IsWindow(box)) PressMessageBoxButton(box, IDOK);
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(LogHas("R32#2 attached")) << "the bar never opened";
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:100", "Left=dword:200", "Autostart=dword:1",
                                    "0=sz:RecPlugin.dll,1"},
                                   1)),
              ValuesOf(BarPath()));
    EXPECT_EQ(Sorted(WithInstances({"Top=dword:50", "Left=dword:50", "Autostart=dword:1",
                                    "0=sz:" + boxPlugin},
                                   1)),
              ValuesOf(opening))
        << "the bar that was opening when the session ended was never written";
}

INSTANTIATE_TEST_SUITE_P(Cases, EndOfSession, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "EndedAtOnce" : "EndingByItself");
                         });

}  // namespace
