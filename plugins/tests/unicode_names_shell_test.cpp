// The real shell with its real bar and libraries, copied into a folder of
// the test's making, as a second process: names of every script in the
// plugin map, in a bar's list and in the shell's own folder. What the menus
// show is read by a plugin of the test's own in the shell's bar (a menu's
// handle means nothing in another process), which logs every menu the shell
// shows; the menus are worked by keys posted to their windows, as a user's
// keyboard would.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "shell/recovery.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/message_box.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// Names no single code page carries together; the last one none but a
// Chinese one.
const char kCyrillic[] = "Заметки";
const char kGreek[] = "Σημειώσεις";
const char kChinese[] = "笔记";

// The menus the recording plugin logged, each item with its depth.
struct LoggedItem {
    int depth;
    std::string text;
};
using LoggedMenu = std::vector<LoggedItem>;

std::vector<LoggedMenu> LoggedMenus() {
    std::vector<LoggedMenu> menus;
    LoggedMenu current;
    bool open = false;
    for (const std::string& line : ReadTestLog()) {
        if (line == "menu begin") {
            current.clear();
            open = true;
        } else if (line == "menu end") {
            if (open) menus.push_back(current);
            open = false;
        } else if (open && line.rfind("menu ", 0) == 0) {
            const size_t space = line.find(' ', 5);
            if (space == std::string::npos) continue;
            current.push_back({atoi(line.substr(5, space - 5).c_str()), line.substr(space + 1)});
        }
    }
    return menus;
}

// The items right below the top item called parent, of the last menu
// logged that has one; false when none has.
bool ItemsUnder(const std::string& parent, std::vector<std::string>* items) {
    const std::vector<LoggedMenu> menus = LoggedMenus();
    for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu) {
        for (size_t i = 0; i < menu->size(); ++i) {
            if ((*menu)[i].depth != 0 || (*menu)[i].text != parent) continue;
            items->clear();
            for (size_t j = i + 1; j < menu->size() && (*menu)[j].depth > 0; ++j)
                if ((*menu)[j].depth == 1) items->push_back((*menu)[j].text);
            return true;
        }
    }
    return false;
}

// The keys that step down a menu to its item at position: separators are
// stepped over.
int StepsTo(const std::vector<std::string>& items, const std::string& wanted) {
    int steps = 0;
    for (const std::string& item : items) {
        if (item == wanted) return steps;
        if (item != "-") ++steps;
    }
    return -1;
}

// Attaches of the plugin of that index with those arguments, whichever
// object of its library it is.
int Attaches(LONG index, const std::string& arguments) {
    const std::string prefix = "R" + std::to_string(index) + "#";
    const std::string suffix = " Attach 0 0 " + arguments;
    int count = 0;
    for (const std::string& line : ReadTestLog())
        if (line.rfind(prefix, 0) == 0 && line.size() > suffix.size() &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++count;
    return count;
}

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

HWND TopLevelOf(const char* className, DWORD of = 0) {
    return FindTopLevelWindow([&](HWND window, DWORD owner, const std::string& found) {
        return (of == 0 || owner == of) && found == className && IsWindowVisible(window);
    });
}

std::wstring FolderOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

// bin/, where the real shell and its libraries are built.
std::wstring BinFolder() {
    WCHAR self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return FolderOf(FolderOf(std::wstring(self, length)));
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

class NamesShell : public ShellFixture {
protected:
    void TearDown() override {
        // Every shell of the test ends (one the watcher started too), so
        // that its folder can go.
        for (int round = 0; round < 3 && ProcessesNamed("corvane.exe") > 0; ++round) {
            for (int box = 0; box < 5; ++box) {
                HWND found = WaitForMessageBox(0, 0);
                if (found == nullptr) break;
                PressMessageBoxButton(found, IDNO);
                PressMessageBoxButton(found, IDOK);
                Sleep(200);
            }
            HWND desktop = TopLevelOf("DesktopBackgroundClass");
            if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
            WaitUntil([] { return ProcessesNamed("corvane.exe") == 0; }, 15000);
        }
        ShellFixture::TearDown();
        DeleteRegistryTree(HKEY_CURRENT_USER, kRecoveryPath);
        RemoveFolderTreeW(folder_);
    }

    // folder (below bin/) with the real shell, its libraries, the example
    // plugin and the recording plugins; false when a copy failed.
    bool MakeShellFolder(const std::string& name) {
        const std::wstring bin = BinFolder();
        folder_ = bin + L"\\" + Utf8Wide(name);
        RemoveFolderTreeW(folder_);
        if (!CreateDirectoryW(folder_.c_str(), nullptr)) return false;
        for (const wchar_t* file : {L"corvane.exe", L"Brisel.dll", L"Varnet.dll", L"Moskin.dll",
                                    L"LabelPlugin.dll"}) {
            if (!CopyFileW((bin + L"\\" + file).c_str(), (folder_ + L"\\" + file).c_str(), FALSE))
                return false;
        }
        return CopyLibrary("RecPlugin.dll");
    }
    // The recording plugins' library beside the shell under name (a path
    // below the shell's folder in UTF-8).
    bool CopyLibrary(const std::string& name) {
        const std::wstring source = BinFolder() + L"\\hosttest\\RecPlugin.dll";
        return CopyFileW(source.c_str(), (folder_ + L"\\" + Utf8Wide(name)).c_str(), FALSE) != FALSE;
    }
    void MapName(const std::string& name, const std::string& reference) {
        ASSERT_TRUE(SetRegistryTextUtf8(HKEY_CURRENT_USER, kPluginMapPath, name, reference));
    }
    // The default bar with the menu recorder first, then plugins by these
    // names (UTF-8), written as wide text.
    void WriteNamesBar(const std::vector<std::string>& names) {
        WriteBar({"RecPlugin.dll," + std::to_string(TEST_PLUGIN_RECORDS_MENUS)});
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE(SetRegistryTextUtf8(HKEY_CURRENT_USER, kDefaultHostPath,
                                            std::to_string(i + 1), names[i]));
    }
    std::string Stored(int position, const std::string& key = kDefaultHostPath) {
        std::string text = "(none)";
        ReadRegistryTextUtf8(HKEY_CURRENT_USER, key, std::to_string(position), &text);
        return text;
    }

    // The shell of the folder, once its loop runs and its bar shows.
    bool Start() {
        if (!shell_.StartWide(folder_ + L"\\corvane.exe", L"-noauto", false)) return false;
        if (!WaitUntil([&] {
                desktop_ = WindowOfProcess(shell_.Id(), "DesktopBackgroundClass");
                return desktop_ != nullptr || shell_.Wait(0);
            }, 20000) ||
            desktop_ == nullptr)
            return false;
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutA(desktop_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) == 0)
            return false;
        return WaitUntil([&] { return TopLevelOf("VarnetBar", shell_.Id()) != nullptr; }, 20000);
    }
    // A right-click on the bar's own area (its gripper) of process.
    void RightClickBar(DWORD process) {
        RECT rect = {};
        GetWindowRect(TopLevelOf("VarnetBar", process), &rect);
        const POINT at = {rect.left + 3, (rect.top + rect.bottom) / 2};
        SendMouse({MouseMoveInput(at), MouseMoveInput(at, MOUSEEVENTF_RIGHTDOWN),
                   MouseMoveInput(at, MOUSEEVENTF_RIGHTUP)});
    }
    // The items below parent once the recorder has logged a menu with it.
    std::vector<std::string> MenuItemsUnder(const std::string& parent) {
        std::vector<std::string> items;
        WaitUntil([&] { return ItemsUnder(parent, &items); }, 10000);
        return items;
    }
    // Keys posted to the menu process shows, as a user's (a letter as its
    // character: the items' mnemonics); false when no menu shows. The
    // pointer may rest on the menu where it opened: mnemonics, not arrows
    // from no item, open a submenu. Posted all at once: a bar takes no
    // activation, and outside a virtual desktop Wine's X11 driver takes
    // the front from it soon after a submenu of its menu shows, which ends
    // the menu before keys that come later.
    bool PressMenuKeys(DWORD process, const std::vector<UINT>& keys) {
        HWND menu = nullptr;
        if (!WaitUntil([&] { return (menu = TopLevelOf("#32768", process)) != nullptr; }, 5000))
            return false;
        for (UINT key : keys) {
            if (key >= 'a' && key <= 'z') {
                PostMessageA(menu, WM_CHAR, key, 1);
            } else {
                PostMessageA(menu, WM_KEYDOWN, key, 1);
                PostMessageA(menu, WM_KEYUP, key, 0xC0000001);
            }
        }
        return true;
    }
    static std::vector<UINT> Down(int steps, std::vector<UINT> keys) {
        keys.insert(keys.end(), steps, VK_DOWN);
        keys.push_back(VK_RETURN);
        return keys;
    }

    RegistrySnapshot savedRecovery_{HKEY_CURRENT_USER, kRecoveryPath};
    std::wstring folder_;
};

// A name of the plugin map in any script is listed by that name in the
// bar's Add Plugin, loads from there, is saved in the bar's list as it is
// and loads again by it at the next start.
TEST_F(NamesShell, MapNamesOfEveryScriptAreAddedSavedAndLoadedAgainByTheirNames) {
    ASSERT_TRUE(MakeShellFolder("namestest"));
    MapName(kCyrillic, "RecPlugin.dll,0,cyrillic");
    MapName(kGreek, "RecPlugin.dll,1,greek");
    MapName(kChinese, "RecPlugin.dll,2,chinese");
    WriteNamesBar({});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([] { return Attaches(TEST_PLUGIN_RECORDS_MENUS, "(null)") == 1; }));

    RightClickBar(shell_.Id());
    std::vector<std::string> added = MenuItemsUnder("&Add Plugin");
    ASSERT_GE(added.size(), 3u) << "no Add Plugin logged";
    // The map's names first, in the registry's order.
    std::vector<std::string> mapped(added.begin(), added.begin() + 3);
    std::sort(mapped.begin(), mapped.end());
    std::vector<std::string> names = {kCyrillic, kGreek, kChinese};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, mapped);
    const int steps = StepsTo(added, kChinese);
    ASSERT_GE(steps, 0);
    ASSERT_TRUE(PressMenuKeys(shell_.Id(), Down(steps, {'a'})));
    ASSERT_TRUE(WaitUntil([] { return Attaches(2, "chinese") == 1; })) << "not added";

    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(kChinese, Stored(1)) << "saved as it is";

    ClearTestLog();
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitUntil([] { return Attaches(2, "chinese") == 1; })) << "not loaded again by its name";
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(kChinese, Stored(1));
}

// The desktop's New lists the same names, and opens the one chosen in a
// new bar, which keeps its name.
TEST_F(NamesShell, TheDesktopsNewMenuListsAndOpensMapNamesOfEveryScript) {
    ASSERT_TRUE(MakeShellFolder("namestest"));
    MapName(kCyrillic, "RecPlugin.dll,0,cyrillic");
    MapName(kGreek, "RecPlugin.dll,1,greek");
    MapName(kChinese, "RecPlugin.dll,2,chinese");
    WriteNamesBar({});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([] { return Attaches(TEST_PLUGIN_RECORDS_MENUS, "(null)") == 1; }));

    PostMessageA(desktop_, WM_RBUTTONUP, 0, MAKELPARAM(500, 500));
    std::vector<std::string> items = MenuItemsUnder("&New");
    ASSERT_EQ(5u, items.size()) << "no New logged";
    EXPECT_EQ("&TeskBar", items[0]);
    EXPECT_EQ("-", items[1]);
    std::vector<std::string> mapped(items.begin() + 2, items.end());
    std::sort(mapped.begin(), mapped.end());
    std::vector<std::string> names = {kCyrillic, kGreek, kChinese};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, mapped);
    const int steps = StepsTo(items, kCyrillic);
    ASSERT_GE(steps, 1);
    ASSERT_TRUE(PressMenuKeys(shell_.Id(), Down(steps, {'n'})));
    ASSERT_TRUE(WaitUntil([] { return Attaches(0, "cyrillic") == 1; })) << "not opened";

    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(kCyrillic, Stored(0, std::string(kHostsPath) + "\\TeskBar (1)"));
}

// A bar's own list in any script: a reference through a folder named in
// Cyrillic loads from there, a name that does not load stays in its place
// and its bar's Remove Plugin names it as it is, and both are saved whole.
TEST_F(NamesShell, ABarsListInAnyScriptLoadsIsListedAndIsSavedWhole) {
    ASSERT_TRUE(MakeShellFolder("namestest"));
    ASSERT_TRUE(CreateDirectoryW((folder_ + L"\\" + Utf8Wide("Папка")).c_str(), nullptr));
    ASSERT_TRUE(CopyLibrary("Папка\\RecFolder.dll"));
    const std::string reference = "Папка\\RecFolder.dll,3";
    const std::string missing = "Ελλάδα";
    WriteNamesBar({reference, missing});
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntil([] { return Attaches(TEST_PLUGIN_RECORDS_MENUS, "(null)") == 1; }));
    EXPECT_TRUE(WaitUntil([] { return Attaches(3, "(null)") == 1; })) << "not loaded from its folder";

    RightClickBar(shell_.Id());
    const std::vector<std::string> removable = MenuItemsUnder("&Remove Plugin");
    EXPECT_NE(removable.end(), std::find(removable.begin(), removable.end(), missing + " (not loaded)"))
        << ::testing::PrintToString(removable);
    ASSERT_TRUE(PressMenuKeys(shell_.Id(), {VK_ESCAPE}));

    DWORD exitCode = 1;
    ASSERT_TRUE(CloseShell(&exitCode));
    EXPECT_EQ(reference, Stored(1));
    EXPECT_EQ(missing, Stored(2));
}

// The shell in a folder named in Cyrillic, with libraries named so beside
// it: it lists them in its bar's menu, tells where its libraries belong in
// its folder's own name, and, watched, comes back after a fault with the
// library that faulted named as it is and left out, and only that one.
TEST_F(NamesShell, AShellInACyrillicFolderListsItsLibrariesAndComesBackAfterAFault) {
    ASSERT_TRUE(MakeShellFolder("Оболочка"));
    ASSERT_TRUE(CopyLibrary("Сбой.dll"));
    ASSERT_TRUE(CopyLibrary("Тест.dll"));
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kRecoveryPath));
    MapName("Missing", "Missing.dll,0");
    WriteNamesBar({"Сбой.dll," + std::to_string(TEST_PLUGIN_FAULTS_FROM_TIMER), "Тест.dll,4"});
    ScopedVariable watched(kNoRestartVariable, nullptr);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitUntil([] { return TopLevelOf("CorvaneWatcher") != nullptr ||
                                      FindWindowA("CorvaneWatcher", nullptr) != nullptr; }, 10000))
        << "no watcher started";
    ASSERT_TRUE(WaitUntil([] { return Attaches(4, "(null)") == 1; }));

    // The libraries beside the shell, by their plugins' titles.
    RightClickBar(shell_.Id());
    const std::vector<std::string> added = MenuItemsUnder("&Add Plugin");
    EXPECT_NE(added.end(), std::find(added.begin(), added.end(), "Label"))
        << ::testing::PrintToString(added);
    EXPECT_NE(added.end(), std::find(added.begin(), added.end(), "Task Buttons"));
    // A library that is nowhere: the box names the shell's folder as it is.
    ASSERT_TRUE(PressMenuKeys(shell_.Id(), Down(StepsTo(added, "Missing"), {'a'})));
    HWND error = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (error = FindWindowA("#32770", "Plugin Error")) != nullptr; }));
    const MessageBoxInfo told = ReadMessageBox(error);
    EXPECT_NE(std::string::npos, told.textUtf8.find(WideUtf8(folder_) + ")")) << told.textUtf8;
    PressMessageBoxButton(error, IDOK);

    HANDLE fault = CreateEventA(nullptr, TRUE, FALSE, TEST_PLUGIN_FAULT_EVENT);
    ASSERT_NE(nullptr, fault);
    DWORD exitCode = 0;
    const bool ended = shell_.Wait(30000, &exitCode);
    CloseHandle(fault);
    ASSERT_TRUE(ended) << "the plugin did not fault";
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), exitCode);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindWindowA("#32770", "Corvane")) != nullptr; }, 30000))
        << "no shell came back";
    const MessageBoxInfo restart = ReadMessageBox(box);
    EXPECT_NE(std::string::npos, restart.textUtf8.find("a fault in Сбой.dll")) << restart.textUtf8;
    EXPECT_NE(std::string::npos, restart.textUtf8.find("The plugins of Сбой.dll were left out"))
        << restart.textUtf8;
    PressMessageBoxButton(box, IDOK);
    // The other library of a name as long is not taken for it.
    EXPECT_TRUE(WaitUntil([] { return Attaches(4, "(null)") == 2; })) << "Тест.dll was left out too";
    EXPECT_EQ(1, Attaches(TEST_PLUGIN_FAULTS_FROM_TIMER, "(null)"));
}

}  // namespace
