// The desktop's hotkeys seen from another program, with corvane.exe of
// bin/hosttest as a second process: the five combinations are the shell's
// while it runs and free again afterwards, Win+X on the real keyboard ends
// it, the other four open a bar and the platform's dialogs, a shortcut's
// hotkey on the real keyboard starts its program, combinations that would
// take typing are left to other programs, and a hung program holds none of
// it up.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "core/config_map.h"
#include "desktop/desktop_commands.h"
#include "plugins/tests/plugin_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/keys.h"
#include "tests/support/message_box.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

using Lines = std::vector<std::string>;

// A window of this program, to try combinations with.
class Probe {
public:
    Probe() : window_(MakeTestWindow("CorvaneHotkeyProbe", DefWindowProcA)) {}
    ~Probe() { DestroyWindow(window_); }
    // 0 when this program could take the combination (it is let go again),
    // else the platform's error.
    DWORD TryToTake(UINT modifiers, UINT key) {
        if (RegisterHotKey(window_, 1, modifiers, key)) {
            UnregisterHotKey(window_, 1);
            return 0;
        }
        return GetLastError();
    }

private:
    HWND window_;
};

// A "#32770" dialog of process titled title, or null.
HWND DialogOf(DWORD process, const char* title) {
    return WindowOfProcess(process, "#32770", title);
}

bool Gone(HWND window) {
    return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); });
}

class DesktopShell : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        WriteBar({});
    }
};

TEST_F(DesktopShell, TheFiveCombinationsAreTheShellsUntilWinXEndsIt) {
    ASSERT_TRUE(StartShell());
    Probe probe;
    for (const DesktopHotkey& hotkey : kDesktopHotkeys) {
        EXPECT_EQ(static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED), probe.TryToTake(MOD_WIN, hotkey.key))
            << hotkey.atomName;
        EXPECT_NE(0, GlobalFindAtomA(hotkey.atomName)) << hotkey.atomName;
    }
    ClearTestLog();
    PressKeys({VK_LWIN, 'X'});
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    // Every service stopped on the way out: the plugin manager saved and
    // closed its bar.
    EXPECT_EQ(Lines{"H1 Destroy"}, ReadTestLog());
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, &exitCode));
    for (const DesktopHotkey& hotkey : kDesktopHotkeys) {
        EXPECT_EQ(0u, probe.TryToTake(MOD_WIN, hotkey.key)) << hotkey.atomName;
        EXPECT_EQ(0, GlobalFindAtomA(hotkey.atomName)) << hotkey.atomName;
    }
}

TEST_F(DesktopShell, WinXUnderAnyIdentifierEndsTheShell) {
    ASSERT_TRUE(StartShell());
    PostHotkey(MOD_WIN, 'X', 777);
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

TEST_F(DesktopShell, TheOtherFourOpenABarAndThePlatformsDialogs) {
    ASSERT_TRUE(StartShell());
    ClearTestLog();
    PostHotkey(MOD_WIN, 'H');
    ASSERT_TRUE(WaitUntil([] { return LogHas("H2 SendMessage 1025 0 0"); }));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, std::string(kHostsPath) + "\\TeskBar (1)"));

    // The platform's Run dialog, owned by the desktop window.
    PostHotkey(MOD_WIN, 'R');
    HWND run = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (run = DialogOf(shell_.Id(), "Run")) != nullptr; }));
    EXPECT_EQ(desktop_, GetWindow(run, GW_OWNER));
    PostMessageA(run, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(Gone(run));

    // The platform's shut-down dialog asks first (under Wine: "Shutdown").
    PostHotkey(MOD_WIN, 'Q');
    HWND shutdown = WaitForMessageBox(shell_.Id(), 20000);
    ASSERT_NE(nullptr, shutdown);
    MessageBoxInfo asked = ReadMessageBox(shutdown);
    EXPECT_FALSE(asked.text.empty());
    EXPECT_EQ(desktop_, asked.owner);
    PressMessageBoxButton(shutdown, IDNO);
    ASSERT_TRUE(Gone(shutdown));

    PostHotkey(MOD_WIN, 'L');
    HWND logOff = WaitForMessageBox(shell_.Id(), 20000);
    ASSERT_NE(nullptr, logOff);
    MessageBoxInfo question = ReadMessageBox(logOff);
    EXPECT_EQ(kLogOffCaption, question.caption);
    EXPECT_EQ(kLogOffText, question.text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), question.Flags());
    EXPECT_EQ(desktop_, question.owner);
    EXPECT_NE(0, GetWindowLongA(logOff, GWL_EXSTYLE) & WS_EX_TOPMOST);
    PressMessageBoxButton(logOff, IDNO);
    ASSERT_TRUE(Gone(logOff));

    PumpMessagesFor(300);
    EXPECT_FALSE(shell_.Wait(0));
    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(0u, exitCode);
}

// The text of window's first child of class, or "".
std::string ChildText(HWND window, const char* cls) {
    HWND child = FindWindowExA(window, nullptr, cls, nullptr);
    char text[256] = "";
    if (child != nullptr) SendMessageTimeoutA(child, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                                              SMTO_NORMAL, 2000, nullptr);
    return text;
}

// A program started from the Run dialog comes to the front and takes the
// keys typed next, as when the user runs it from the platform's shell.
TEST_F(DesktopShell, TheProgramStartedFromRunComesToTheFrontAndTakesTheKeyboard) {
    ASSERT_TRUE(StartShell());
    PostHotkey(MOD_WIN, 'R');
    HWND run = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (run = DialogOf(shell_.Id(), "Run")) != nullptr; }));
    HWND combo = nullptr;
    HWND edit = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        combo = FindWindowExA(run, nullptr, "ComboBox", nullptr);
        edit = combo != nullptr ? FindWindowExA(combo, nullptr, "Edit", nullptr) : nullptr;
        return edit != nullptr;
    }));
    // Typed and entered on the real keyboard, as a user does.
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == run; }, 5000)) << "the Run dialog is not in front";
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    for (char c : std::string("NOTEPAD")) PressKeys({static_cast<WORD>(c)});
    ASSERT_TRUE(WaitUntil([&] { return ChildText(combo, "Edit") == "notepad"; }, 5000))
        << "the Run dialog holds \"" << ChildText(combo, "Edit") << "\"";
    PressKeys({VK_RETURN});
    HWND notepad = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (notepad = FindWindowA("Notepad", nullptr)) != nullptr && IsWindowVisible(notepad); }));
    DWORD process = 0;
    GetWindowThreadProcessId(notepad, &process);
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notepad; }, 5000))
        << "the foreground is " << GetForegroundWindow() << ", not Notepad's " << notepad;
    // Give the shell's window time to take it back, as it did.
    PumpMessagesFor(500);
    EXPECT_EQ(notepad, GetForegroundWindow());
    PressKeys({'Q'});
    PressKeys({'Z'});
    EXPECT_TRUE(WaitUntil([&] { return ChildText(notepad, "Edit") == "qz"; }, 5000))
        << "Notepad holds \"" << ChildText(notepad, "Edit") << "\"";
    if (HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process)) {
        TerminateProcess(handle, 0);
        WaitForSingleObject(handle, 5000);
        CloseHandle(handle);
    }
    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(0u, exitCode);
}

// Shortcuts with hotkeys in a launch folder, each starting the mark program.
struct HotkeyShortcut {
    const char* name;
    BYTE key;
    BYTE flags;  // HOTKEYF_
    UINT modifiers;
    bool taken;  // registered by the shell
};

const HotkeyShortcut kShortcuts[] = {
    {"CtrlAltK", 'K', HOTKEYF_CONTROL | HOTKEYF_ALT, MOD_CONTROL | MOD_ALT, true},
    {"F9Alone", VK_F9, 0, 0, true},
    {"ShiftF10", VK_F10, HOTKEYF_SHIFT, MOD_SHIFT, true},
    {"JAlone", 'J', 0, 0, false},
    {"ShiftJ", 'J', HOTKEYF_SHIFT, MOD_SHIFT, false},
    {"SpaceAlone", VK_SPACE, 0, 0, false},
    {"DigitAlone", '7', 0, 0, false},
};

TEST_F(DesktopShell, ShortcutHotkeysStartTheirProgramsAndLeaveTypingAlone) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    std::string folder = std::string(temp) + "corvane_hotkeys_" + std::to_string(GetCurrentProcessId());
    RemoveFolderTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    CoInitialize(nullptr);
    std::string mark = ProgramPath("..") + "\\launch_mark.exe";
    for (const HotkeyShortcut& shortcut : kShortcuts) {
        ASSERT_TRUE(MakeShortcut(folder + "\\" + shortcut.name + ".lnk", mark,
                                 "\"" + folder + "\\" + shortcut.name + ".mark\" ran",
                                 MAKEWORD(shortcut.key, shortcut.flags)));
    }
    CoUninitialize();
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Programs", folder));
    ASSERT_TRUE(StartShell());

    // Pressed on the keyboard, each registered one starts its program. The
    // shell reads the folder, and registers its hotkeys, once its bars are
    // up: the keys are pressed again until the program has started.
    const struct {
        const char* name;
        std::vector<WORD> keys;
    } pressed[] = {
        {"CtrlAltK", {VK_CONTROL, VK_MENU, 'K'}},
        {"F9Alone", {VK_F9}},
        {"ShiftF10", {VK_SHIFT, VK_F10}},
    };
    for (const auto& press : pressed) {
        std::string path = folder + "\\" + press.name + ".mark";
        DWORD lastPress = GetTickCount() - 1000;
        EXPECT_TRUE(WaitUntil([&] {
            if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            if (GetTickCount() - lastPress >= 500) {
                PressKeys(press.keys);
                lastPress = GetTickCount();
            }
            return false;
        })) << press.name;
    }
    // Those three are registered now, and the folder is read whole.
    Probe probe;
    for (const HotkeyShortcut& shortcut : kShortcuts) {
        DWORD expected = shortcut.taken ? ERROR_HOTKEY_ALREADY_REGISTERED : 0;
        EXPECT_EQ(expected, probe.TryToTake(shortcut.modifiers, shortcut.key)) << shortcut.name;
    }
    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(0u, exitCode);
    for (const char* name : {"JAlone", "ShiftJ", "SpaceAlone", "DigitAlone"}) {
        std::string path = folder + "\\" + name + ".mark";
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.c_str())) << name;
    }
    RemoveFolderTree(folder);
}

// The shell's desktop menu open, as a right-click on the desktop opens it.
HWND OpenDesktopMenu(const ChildProcess& shell, HWND desktop) {
    PostMessageA(desktop, WM_RBUTTONUP, 0, MAKELPARAM(300, 300));
    HWND menu = nullptr;
    WaitUntil([&] { return (menu = WindowOfProcess(shell.Id(), "#32768")) != nullptr && IsWindowVisible(menu); });
    return menu;
}

// Ending the shell while one of its menus is open (the desktop's here; a
// bar's start menu is the same loop) ends it: the menu does not hold it.
// The close comes at different moments of the menu's loop: Wine's takes the
// quit message when the close comes while it removes one of its own (one
// close in ten or so, with a few milliseconds between the menu showing and
// the close).
TEST_F(DesktopShell, ClosingItWhileAMenuIsOpenEndsIt) {
    for (int round = 0; round < 21; ++round) {
        const DWORD pause = (round % 7) * 3;
        SCOPED_TRACE("closed " + std::to_string(pause) + " ms after the menu showed");
        ASSERT_TRUE(StartShell());
        ASSERT_NE(nullptr, OpenDesktopMenu(shell_, desktop_));
        Sleep(pause);
        DWORD exitCode = 1;
        ASSERT_TRUE(CloseShell(&exitCode));
        EXPECT_EQ(0u, exitCode);
    }
}

TEST_F(DesktopShell, WinXWhileAMenuIsOpenEndsIt) {
    ASSERT_TRUE(StartShell());
    ASSERT_NE(nullptr, OpenDesktopMenu(shell_, desktop_));
    PostHotkey(MOD_WIN, 'X');
    DWORD exitCode = 1;
    ASSERT_TRUE(shell_.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
}

// A program in front that no longer answers its messages: the menu opens and
// acts, and the hotkeys act, all the same.
TEST_F(DesktopShell, AHungProgramHoldsUpNeitherTheMenuNorTheHotkeys) {
    ASSERT_TRUE(StartShell());
    ChildProcess hung;
    ASSERT_TRUE(hung.Start(ProgramPath("..") + "\\hung_program.exe", "30", false));
    // Its title changes once it has taken its last message.
    HWND hungWindow = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (hungWindow = FindTopLevelWindow([&](HWND window, DWORD process, const std::string&) {
                    char title[32] = {};
                    GetWindowTextA(window, title, sizeof(title));
                    return process == hung.Id() && std::string(title) == "Hung program";
                })) != nullptr;
    }));
    DWORD_PTR answer = 0;
    EXPECT_FALSE(SendMessageTimeoutA(hungWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &answer));

    PostMessageA(desktop_, WM_RBUTTONUP, 0, MAKELPARAM(300, 300));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        return (menu = WindowOfProcess(shell_.Id(), "#32768")) != nullptr && IsWindowVisible(menu);
    }));
    PostMessageA(menu, WM_CHAR, 'a', 1);
    HWND about = WaitForMessageBox(shell_.Id(), 20000);
    ASSERT_NE(nullptr, about);
    EXPECT_EQ(kAboutCaption, ReadMessageBox(about).caption);
    PressMessageBoxButton(about, IDOK);
    ASSERT_TRUE(Gone(about));

    ClearTestLog();
    PostHotkey(MOD_WIN, 'H');
    ASSERT_TRUE(WaitUntil([] { return LogHas("H2 SendMessage 1025 0 0"); }));
    PostHotkey(MOD_WIN, 'L');
    HWND logOff = WaitForMessageBox(shell_.Id(), 20000);
    ASSERT_NE(nullptr, logOff);
    PressMessageBoxButton(logOff, IDNO);
    ASSERT_TRUE(Gone(logOff));

    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(0u, exitCode);
    hung.Kill();
}

}  // namespace
