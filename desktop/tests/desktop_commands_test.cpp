// The desktop's commands in this process: the menu read from its real
// window and chosen by keys, its placement by screen quarter, every action
// of the menu and of the five hotkeys, with the plugin manager of the test
// host library behind them and recorders where the platform would log off.
#include <gtest/gtest.h>

#include <stdio.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/service_slots.h"
#include "desktop/desktop_calls.h"
#include "desktop/desktop_commands.h"
#include "desktop/desktop_service.h"
#include "plugins/tests/plugin_fixture.h"
#include "tests/support/menu_driver.h"
#include "tests/support/message_box.h"
#include "tests/support/wait.h"

namespace {

using Lines = std::vector<std::string>;

// The recorders are plain functions whose addresses go into g_desktopCalls, so they can hold no
// state of their own. They append one line per call here, in order, and SetUp empties the list for
// each test.
Lines g_calls;
// What RecordRunDialog returns. A test sets a failure here to see the hotkey's answer change.
HRESULT g_runAnswer = S_OK;
// When true, RecordedOrdinal finds no function under any ordinal, as with a SHELL32 that lacks the
// dialogs.
bool g_noDialogs = false;

// The cast to unsigned long keeps 32 bits; window handles have no more significant bits than that,
// so two windows still give different texts.
std::string Handle(HWND window) {
    char text[32];
    snprintf(text, sizeof(text), "%lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)));
    return text;
}

// Keeps a null pointer apart from an empty string: the first gives null without quotes, the second
// a pair of quotes.
std::string Text(LPCSTR text) {
    return text ? std::string("\"") + text + "\"" : "null";
}

// Returns success without ending the session. The peek leaves a pending quit message in the queue,
// so the line records whether it was posted before this call and QuitPosted can still find it
// afterwards.
BOOL WINAPI RecordExitWindows(UINT flags, DWORD reason) {
    MSG message;
    bool quitFirst = PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    g_calls.push_back("ExitWindowsEx " + std::to_string(flags) + " " + std::to_string(reason) +
                      (quitFirst ? " after quit" : " before quit"));
    return TRUE;
}

void WINAPI RecordShutdownDialog(HWND owner) {
    g_calls.push_back("shutdown dialog " + Handle(owner));
}

HRESULT WINAPI RecordRunDialog(HWND owner, HICON icon, LPCSTR folder, LPCSTR title, LPCSTR prompt,
                               UINT flags) {
    g_calls.push_back("run dialog " + Handle(owner) + " " + std::to_string(icon != nullptr) + " " +
                      Text(folder) + " " + Text(title) + " " + Text(prompt) + " " +
                      std::to_string(flags));
    return g_runAnswer;
}

// Stands in for the lookup of SHELL32 functions by ordinal and hands out the recorders. An ordinal
// other than the two dialogs' gives null.
FARPROC RecordedOrdinal(WORD ordinal) {
    if (g_noDialogs) return nullptr;
    if (ordinal == SHELL_ORDINAL_SHUTDOWN_DIALOG)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordShutdownDialog));
    if (ordinal == SHELL_ORDINAL_RUN_DIALOG)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(RecordRunDialog));
    return nullptr;
}

HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                    LPCSTR folder, INT show) {
    g_calls.push_back("ShellExecute " + Handle(owner) + " " + Text(verb) + " " + Text(file) + " " +
                      Text(parameters) + " " + Text(folder) + " " + std::to_string(show));
    // ShellExecute reports success with a value above 32, so the caller takes 42 as a started
    // program.
    return reinterpret_cast<HINSTANCE>(42);
}

// Takes the quit message out of the queue, so a second call is true only if another was posted in
// between.
bool QuitPosted() {
    MSG message;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Runs the real desktop service and plugin manager, with the platform calls that would leave the
// process replaced by recorders. Messages are sent, not posted, so whatever a command does
// directly is done when RightClick or Hotkey returns.
class DesktopCommands : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        // Kept before the table is replaced, and replaced before the service starts, so the
        // service never runs here with the platform's own calls.
        saved_ = g_desktopCalls;
        g_desktopCalls = {RecordExitWindows, RecordedOrdinal, RecordShellExecute};
        g_calls.clear();
        g_runAnswer = S_OK;
        g_noDialogs = false;
        service_ = NewDesktopService();
        // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs; that is
        // why TearDown checks service_ for null.
        ASSERT_NE(nullptr, service_);
        ASSERT_EQ(S_OK, service_->Start(GetModuleHandleA(nullptr), GetDesktopWindow()));
        SetServiceSlot(SLOT_DESKTOP, service_);
        desktop_ = DesktopWindowOf(service_)->GetWindow();
        ASSERT_NE(nullptr, desktop_);
        StartManager();
        // Drops what starting the manager may have logged, so a test can compare the whole log
        // with its own lines.
        ClearTestLog();
    }
    // Undoes SetUp from the end: the manager stops while the desktop service is still in its slot,
    // and the recorders stay in place until the service has stopped.
    void TearDown() override {
        StopManager();
        if (service_ != nullptr) service_->Stop();
        SetServiceSlot(SLOT_DESKTOP, nullptr);
        g_desktopCalls = saved_;
        // A quit message left by a test would end the next message loop on this thread, so it is
        // removed here.
        QuitPosted();
        PluginFixture::TearDown();
    }
    // A right-button release at x, y; driver reads and drives the menu.
    void RightClick(int x, int y) { SendMessageA(desktop_, WM_RBUTTONUP, 0, MAKELPARAM(x, y)); }
    // Builds WM_HOTKEY as the platform does, with the modifiers in the low word of lParam and the
    // key in the high word, and returns the window's answer.
    LRESULT Hotkey(WPARAM id, UINT modifiers, UINT key) {
        return SendMessageA(desktop_, WM_HOTKEY, id, MAKELPARAM(modifiers, key));
    }

    DesktopCalls saved_ = {};
    ShellService* service_ = nullptr;
    HWND desktop_ = nullptr;
};

// The state stays at MenuEntry's default, which stands for an ordinary item.
MenuEntry Item(UINT id, const char* text) {
    MenuEntry entry;
    entry.id = id;
    entry.text = text;
    return entry;
}

// The platform's menus report separators as disabled too, so both flags are expected.
MenuEntry Separator() {
    MenuEntry entry;
    entry.state = MF_SEPARATOR | MF_DISABLED;
    return entry;
}

// Wine reports a disabled item as MFS_DISABLED, which holds MF_GRAYED too.
std::string Describe(const std::vector<MenuEntry>& items, const std::string& indent = "") {
    // One line per entry, with submenus two spaces deeper, so whole menus compare as text and a
    // mismatch shows the differing line. The "&New" entry, with id 0xFFFFFFFF and state MF_POPUP,
    // becomes "-1 0x10 &New".
    std::string text;
    for (const MenuEntry& entry : items) {
        UINT state = entry.state;
        // MFS_DISABLED is 3, the sum of MF_GRAYED (1) and MF_DISABLED (2). A separator read as
        // 0x803 is thus described as 0x802, the same as one from Separator().
        if (state & MF_DISABLED) state &= ~static_cast<UINT>(MF_GRAYED);
        // Holds only the two numbers. The entry's text is appended separately, so its length does
        // not matter.
        char line[64];
        snprintf(line, sizeof(line), "%d %#x ", static_cast<int>(entry.id), state);
        text += indent + line + entry.text + "\n";
        text += Describe(entry.items, indent + "  ");
    }
    return text;
}

TEST_F(DesktopCommands, TheMenuHoldsItsItemsAndThePluginMap) {
    MapPlugin("Alpha", "RecPlugin.dll,1");
    MapPlugin("Beta", "RecPlugin.dll,2");
    MapPlugin("Gamma", "RecPlugin.dll,3");
    // The driver has to exist before the click, because the menu runs its own loop inside
    // SendMessageA. With no keys it reads the menu and dismisses it.
    MenuDriver driver({});
    EXPECT_EQ(0, SendMessageA(desktop_, WM_RBUTTONUP, 0, MAKELPARAM(100, 100)));
    ASSERT_TRUE(driver.Finish());
    MenuEntry plugins;
    // The platform gives -1 as the identifier of an item that opens a submenu.
    plugins.id = 0xFFFFFFFF;
    plugins.state = MF_POPUP;
    plugins.text = "&New";
    // Plugins are numbered from 100 in the order they were mapped, clear of the fixed commands 1
    // to 6.
    plugins.items = {Item(2, "&TeskBar"), Separator(), Item(100, "Alpha"), Item(101, "Beta"),
                     Item(102, "Gamma")};
    std::vector<MenuEntry> expected = {
        Item(6, "&About Corvane"), Separator(),       Item(5, "Re&fresh"),   Separator(),
        plugins,                   Separator(),       Item(1, "P&roperties"), Separator(),
        Item(3, "&Log Off"),       Item(4, "Sh&ut Down")};
    EXPECT_EQ(Describe(expected), Describe(driver.Items()));
    // Dismissed: nothing happened.
    EXPECT_TRUE(ReadTestLog().empty());
    EXPECT_TRUE(g_calls.empty());
}

// A separator parts the bar from the plugins only when there are plugins: a
// menu never ends in one.
TEST_F(DesktopCommands, WithoutAPluginMapTheNewMenuHoldsOnlyTheBar) {
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kPluginMapPath));
    MenuDriver driver({});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    // Separators count as entries: five commands, "&New" and four separators make ten, with "&New"
    // at index 4 after About, Refresh and a separator behind each.
    ASSERT_EQ(10u, driver.Items().size());
    EXPECT_EQ("&New", driver.Items()[4].text);
    EXPECT_EQ(Describe({Item(2, "&TeskBar")}), Describe(driver.Items()[4].items));
}

TEST_F(DesktopCommands, WithAnEmptyPluginMapTheNewMenuHoldsOnlyTheBar) {
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kPluginMapPath));
    HKEY map = nullptr;
    // Creates the key without any values, which differs from the test above, where the key itself
    // is absent.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, kPluginMapPath, 0, nullptr, 0,
                                             KEY_WRITE, nullptr, &map, nullptr));
    RegCloseKey(map);
    MenuDriver driver({});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    ASSERT_EQ(10u, driver.Items().size());
    EXPECT_EQ(Describe({Item(2, "&TeskBar")}), Describe(driver.Items()[4].items));
}

TEST_F(DesktopCommands, ThePluginChosenInTheNewMenuOpensInANewBar) {
    MapPlugin("Alpha", "RecPlugin.dll,1");
    MapPlugin("Beta", "RecPlugin.dll,2,from the menu");
    MapPlugin("Gamma", "RecPlugin.dll,3");
    // Into "&New": "&TeskBar" is selected; down past the separator to the
    // first plugin, then the second.
    MenuDriver driver({Mnemonic('n'), VirtualKey(VK_DOWN), VirtualKey(VK_DOWN),
                       VirtualKey(VK_RETURN)});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    // The map's value is split at its commas: 2 selects the plugin logged as R2, and the text
    // after the second comma reaches both Attach and AddPlugin.
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "R2#1 Attach 0 0 from the menu",
                     "H1 AddPlugin Beta from the menu"}),
              ReadTestLog());
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
}

// One that does not load is told in a box with the loader's reason, and
// the bar made for it does not stay.
TEST_F(DesktopCommands, APluginOfTheNewMenuThatDoesNotLoadIsToldAndLeavesNoBar) {
    MapPlugin("Broken", "Missing.dll,1");
    // Made before the click, since the box is modal and RightClick cannot return until someone
    // answers it.
    MessageBoxAnswerer answerer({IDOK});
    MenuDriver driver({Mnemonic('n'), VirtualKey(VK_DOWN), VirtualKey(VK_RETURN)});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Plugin Error", boxes[0].caption);
    // rfind with position 0 can match only at the start, so this checks the beginning of the text
    // and leaves the loader's reason after it free.
    EXPECT_EQ(0u, boxes[0].text.rfind("The plugin 'Broken' could not be loaded.\n", 0))
        << boxes[0].text;
    // 0x8007007E is Win32 error 126, module not found, as an HRESULT: the reason for Missing.dll.
    EXPECT_NE(std::string::npos, boxes[0].text.find("(0x8007007E)")) << boxes[0].text;
    EXPECT_EQ(desktop_, boxes[0].owner);
    // The bar is created before the plugin is loaded, so the failure shows as a creation followed
    // by a destruction, and no host key may remain.
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "H1 Destroy"}), ReadTestLog());
    EXPECT_EQ(Lines{}, HostKeys());
}

struct ActionCase {
    const char* name;
    std::vector<MenuKey> keys;  // the menu's, or none for the hotkey
    UINT hotkey;                // the key with MOD_WIN, or 0 for the menu
};

// Google Test prints a parameter through this when a case fails; without it the struct would
// appear as raw bytes.
void PrintTo(const ActionCase& row, std::ostream* os) {
    *os << row.name;
}

class NewBarAction : public DesktopCommands, public ::testing::WithParamInterface<ActionCase> {};

// "&TeskBar" and Win+H: a new empty bar with a reserved key.
TEST_P(NewBarAction, OpensANewEmptyBar) {
    const ActionCase& row = GetParam();
    if (row.hotkey) {
        EXPECT_EQ(0, Hotkey(0xC001, MOD_WIN, row.hotkey));
    } else {
        MenuDriver driver(row.keys);
        RightClick(100, 100);
        ASSERT_TRUE(driver.Finish());
    }
    // Both ways in must leave the same log, the same reserved key and one bar.
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "H1 SendMessage 1025 0 0"}),
              ReadTestLog());
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
    EXPECT_EQ(1, HostCount(manager_));
}

INSTANTIATE_TEST_SUITE_P(Cases, NewBarAction,
                         ::testing::Values(ActionCase{"Menu", {Mnemonic('n'), Mnemonic('t')}, 0},
                                           ActionCase{"Hotkey", {}, 'H'}));

// menu selects the menu item or Win+L as the way in; answer is the button pressed in the question
// box.
struct LogOffCase {
    const char* name;
    bool menu;
    int answer;
};

void PrintTo(const LogOffCase& row, std::ostream* os) {
    *os << row.name;
}

class LogOff : public DesktopCommands, public ::testing::WithParamInterface<LogOffCase> {};

TEST_P(LogOff, AsksAndOnlyYesEndsTheSession) {
    const LogOffCase& row = GetParam();
    // Must be waiting before either way in, because both block in the question box until it is
    // answered.
    MessageBoxAnswerer answerer({row.answer});
    if (row.menu) {
        MenuDriver driver({Mnemonic('l')});
        RightClick(100, 100);
        ASSERT_TRUE(driver.Finish());
    } else {
        EXPECT_EQ(0, Hotkey(0xC005, MOD_WIN, 'L'));
    }
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(kLogOffCaption, boxes[0].caption);
    EXPECT_EQ(kLogOffText, boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), boxes[0].Flags());
    EXPECT_EQ(desktop_, boxes[0].owner);
    // The shell does not end before the session does: no quit on the way.
    if (row.answer == IDYES) {
        // The zeros are the flags, where 0 is EWX_LOGOFF, and the reason. "before quit" covers the
        // moment of the call; the next check covers the time after it.
        EXPECT_EQ(Lines{"ExitWindowsEx 0 0 before quit"}, g_calls);
        EXPECT_FALSE(QuitPosted());
    } else {
        EXPECT_TRUE(g_calls.empty());
        EXPECT_FALSE(QuitPosted());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogOff,
                         ::testing::Values(LogOffCase{"MenuNo", true, IDNO},
                                           LogOffCase{"MenuYes", true, IDYES},
                                           LogOffCase{"HotkeyNo", false, IDNO},
                                           LogOffCase{"HotkeyYes", false, IDYES}));

TEST_F(DesktopCommands, ShutDownInTheMenuIsWinQ) {
    MenuDriver driver({Mnemonic('u')});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    EXPECT_EQ(0, Hotkey(0xC004, MOD_WIN, 'Q'));
    // The menu item and the hotkey must each add one identical line, with the desktop window as
    // owner.
    EXPECT_EQ((Lines{"shutdown dialog " + Handle(desktop_), "shutdown dialog " + Handle(desktop_)}),
              g_calls);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(DesktopCommands, WinRShowsTheRunDialogAndAnswersItsOutcome) {
    std::string call = "run dialog " + Handle(desktop_) + " 0 null null null 0";
    // The answer is 1 when the dialog returns S_OK and 0 when it fails.
    EXPECT_EQ(1, Hotkey(0xC003, MOD_WIN, 'R'));
    g_runAnswer = E_FAIL;
    EXPECT_EQ(0, Hotkey(0xC003, MOD_WIN, 'R'));
    EXPECT_EQ((Lines{call, call}), g_calls);
    // SHELL32 without the dialogs: nothing, and 0.
    g_noDialogs = true;
    EXPECT_EQ(0, Hotkey(0xC003, MOD_WIN, 'R'));
    EXPECT_EQ(0, Hotkey(0xC004, MOD_WIN, 'Q'));
    // Still the two earlier calls: neither key reached a recorder while the dialogs were missing.
    EXPECT_EQ(2u, g_calls.size());
}

TEST_F(DesktopCommands, OnlyLParamDecidesWhichHotkeyArrived) {
    // Win+X under any identifier ends the shell.
    EXPECT_EQ(0, Hotkey(3, MOD_WIN, 'X'));
    // This also removes the quit message, so the later check sees only what the following hotkeys
    // do.
    EXPECT_TRUE(QuitPosted());
    // Other modifiers with the same key, and Win with another key, do not.
    EXPECT_EQ(0, Hotkey(GlobalFindAtomA("TeskDesktop_Exit"), MOD_WIN | MOD_SHIFT, 'X'));
    // Elsewhere 0xC001 arrives with Win+H and opens a bar; with a key that has no command it does
    // nothing.
    EXPECT_EQ(0, Hotkey(0xC001, MOD_WIN, 'Z'));
    EXPECT_EQ(0, Hotkey(0xC001, MOD_WIN | MOD_CONTROL, 'H'));
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(ReadTestLog().empty());
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DesktopCommands, PropertiesOpensTheDisplayProperties) {
    MenuDriver driver({Mnemonic('r')});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof(system));
    // The system directory is the working folder, and the closing 1 is SW_SHOWNORMAL.
    EXPECT_EQ((Lines{"ShellExecute " + Handle(desktop_) +
                     " \"open\" \"rundll32.exe\" \"shell32.dll,Control_RunDLL desk.cpl\" \"" + system +
                     "\" 1"}),
              g_calls);
}

TEST_F(DesktopCommands, RefreshRepaintsTheWholeDesktop) {
    // Paints what is still pending, so the update region starts empty; otherwise an old one could
    // pass for the work of Refresh.
    UpdateWindow(desktop_);
    RECT before = {};
    EXPECT_FALSE(GetUpdateRect(desktop_, &before, FALSE));
    MenuDriver driver({Mnemonic('f')});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    RECT update = {}, client = {};
    GetClientRect(desktop_, &client);
    // Read before a paint is handled, since painting empties the region.
    ASSERT_TRUE(GetUpdateRect(desktop_, &update, FALSE));
    EXPECT_TRUE(EqualRect(&client, &update));
}

TEST_F(DesktopCommands, AboutShowsItsBox) {
    MessageBoxAnswerer answerer({IDOK});
    MenuDriver driver({Mnemonic('a')});
    RightClick(100, 100);
    ASSERT_TRUE(driver.Finish());
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("About Corvane...", boxes[0].caption);
    EXPECT_EQ("Corvane\nA replacement shell for Windows.\n\nCopyright (c) Tesk.\nAll rights reserved.",
              boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION), boxes[0].Flags());
    EXPECT_EQ(desktop_, boxes[0].owner);
}

// 512 and 513 are not taken as fractions: they mean exactly half the screen and one pixel beyond
// it.
struct PlacementCase {
    const char* name;
    int x, y;  // at a fraction of the screen, in 1/1024ths
    bool right, bottom;  // the menu ends at x, at y
};

void PrintTo(const PlacementCase& row, std::ostream* os) {
    *os << row.name;
}

class MenuPlacement : public DesktopCommands, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(MenuPlacement, OpensAwayFromTheNearestCorner) {
    const PlacementCase& row = GetParam();
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The fraction alone could miss the pixel past the middle: with a width of 800, 800 * 513 /
    // 1024 is 400, which is the half itself, so 513 is worked out as 800 / 2 + 1 = 401.
    int x = row.x == 512 ? width / 2 : row.x == 513 ? width / 2 + 1 : width * row.x / 1024;
    int y = row.y == 512 ? height / 2 : row.y == 513 ? height / 2 + 1 : height * row.y / 1024;
    MenuDriver driver({});
    RightClick(x, y);
    ASSERT_TRUE(driver.Finish());
    const RECT& rect = driver.Rect();
    // Past the middle the menu's right edge lies on the click, otherwise its left edge; the height
    // follows the same rule with bottom and top.
    if (row.right) {
        EXPECT_EQ(x, rect.right);
    } else {
        EXPECT_EQ(x, rect.left);
    }
    if (row.bottom) {
        EXPECT_EQ(y, rect.bottom);
    } else {
        EXPECT_EQ(y, rect.top);
    }
}

// The middle cases pin the comparison: exactly half still opens to the right and downward, and one
// pixel more turns the menu round.
INSTANTIATE_TEST_SUITE_P(Cases, MenuPlacement,
                         ::testing::Values(PlacementCase{"UpperLeft", 100, 100, false, false},
                                           PlacementCase{"UpperRight", 900, 100, true, false},
                                           PlacementCase{"LowerLeft", 100, 900, false, true},
                                           PlacementCase{"LowerRight", 900, 900, true, true},
                                           PlacementCase{"ExactlyHalfTheWidth", 512, 100, false, false},
                                           PlacementCase{"JustRightOfHalf", 513, 100, true, false},
                                           PlacementCase{"ExactlyHalfTheHeight", 100, 512, false, false},
                                           PlacementCase{"JustBelowHalf", 100, 513, false, true}));

}  // namespace
