// The eight exports as a plain C caller finds and calls them by name in this
// program (which exports them as corvane.exe does): each forwarded to its
// service from the slots, and each answer for an empty slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/config_map.h"
#include "core/service_slots.h"
#include "launch/launch_manager.h"
#include "notify/notification_manager.h"
#include "plugins/plugin_library.h"
#include "plugins/tests/exports_caller.h"
#include "plugins/tests/plugin_fixture.h"
#include "tasks/task_manager.h"
#include "tests/support/files.h"
#include "tests/support/notification_recorder.h"
#include "tests/support/registry.h"
#include "tests/support/menu_driver.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tray/system_tray.h"

namespace {

using Lines = std::vector<std::string>;
// A non-null address that belongs to no object. As an out value it tells "set to null" from "not
// written", and as a plugin or host argument it stands for a pointer the manager does not know.
void* const kUntouched = reinterpret_cast<void*>(0x1234);
HMODULE const kUntouchedModule = reinterpret_cast<HMODULE>(0x1234);

// The slots are shared by the whole process, so they are emptied before a test rather than relied
// on to be empty: a service left by an earlier test would change the answers.
class EmptySlots : public ::testing::Test {
protected:
    void SetUp() override {
        for (int slot = 0; slot < SLOT_COUNT; ++slot)
            SetServiceSlot(static_cast<ServiceSlot>(slot), nullptr);
    }
};

TEST_F(EmptySlots, EveryExportAnswersWithoutItsService) {
    // Both names are known to the list export, so the empty slot behind them gives E_INVALIDARG.
    // The out value is set to null as well, which the sentinel makes visible.
    for (const char* name : {"tray", "task"}) {
        void* list = kUntouched;
        EXPECT_EQ(E_INVALIDARG, CallGetShellList(name, &list)) << name;
        EXPECT_EQ(nullptr, list) << name;
    }
    void* list = kUntouched;
    // An unknown list name answers E_NOTIMPL instead, so a caller can tell "no such list" from
    // "the list's service is absent".
    EXPECT_EQ(E_NOTIMPL, CallGetShellList("launch", &list));
    EXPECT_EQ(nullptr, list);
    void* tree = kUntouched;
    // Here "launch" is the right name for a tree, so the answer comes from the empty slot.
    EXPECT_EQ(E_INVALIDARG, CallGetShellTree("launch", &tree));
    EXPECT_EQ(nullptr, tree);
    // A real window, so that E_NOTIMPL below cannot be put down to a bad handle.
    HWND window = MakeTestWindow("CorvaneExportsTestWindow", DefWindowProcA);
    EXPECT_EQ(E_NOTIMPL, CallShellRegister(window, NOTIFY_CAT_TASKS));
    EXPECT_EQ(E_NOTIMPL, CallShellUnregister(window, NOTIFY_CAT_TASKS));
    EXPECT_EQ(E_NOTIMPL, CallShellLoadPlugin(nullptr, "RecPlugin.dll,1", 0));
    EXPECT_EQ(E_NOTIMPL, CallShellLoadPluginW(nullptr, L"RecPlugin.dll,1", 0));
    // With no manager in the slot the bogus pointers are answered without being followed; reading
    // through them would fault.
    EXPECT_EQ(E_NOTIMPL, CallShellUnloadPlugin(kUntouched));
    EXPECT_EQ(E_NOTIMPL, CallShellCloseHost(kUntouched));
    void* host = kUntouched;
    EXPECT_EQ(E_NOTIMPL, CallShellOpenHost(&host));
    // Unlike the list and tree exports, opening a host leaves the out value unwritten when its
    // service is absent.
    EXPECT_EQ(kUntouched, host);
    // Both load calls gave up before touching the library: it is not mapped into the process.
    EXPECT_EQ(nullptr, GetModuleHandleA("RecPlugin.dll"));
    DestroyWindow(window);
}

// The services in their slots, constructed and refused a start, as the
// lists and the tree need no more to be handed out.
class ServicesInSlots : public EmptySlots {
protected:
    void SetUp() override {
        // Run first so that the slots not filled below, such as the one for notifications, are
        // empty too.
        EmptySlots::SetUp();
        tasks_ = NewTaskManager();
        tray_ = NewSystemTray();
        launch_ = NewLaunchManager();
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks the pointers for null.
        ASSERT_TRUE(tasks_ && tray_ && launch_);
        // Null instance and null window: the results are not looked at, since the tests need the
        // objects and not running services.
        for (ShellService* service : {tasks_, tray_}) service->Start(nullptr, nullptr);
        SetServiceSlot(SLOT_TASKS, tasks_);
        SetServiceSlot(SLOT_TRAY, tray_);
        SetServiceSlot(SLOT_LAUNCH, launch_);
    }
    void TearDown() override {
        for (ShellService* service : {tasks_, tray_, launch_})
            if (service) service->Stop();
        // The base's SetUp serves as the cleanup: it empties the slots again, so that nothing
        // later reaches the stopped services through them.
        EmptySlots::SetUp();
    }
    ShellService* tasks_ = nullptr;
    ShellService* tray_ = nullptr;
    ShellService* launch_ = nullptr;
};

struct ListNameCase {
    const char* name;
    HRESULT result;
    int face;  // 0 none, 1 tray, 2 tasks
};

// Found by GoogleTest through the argument's type; without it a failing row would be shown as raw
// bytes instead of its name.
void PrintTo(const ListNameCase& row, std::ostream* os) {
    *os << '"' << row.name << '"';
}

class ListNames : public ServicesInSlots, public ::testing::WithParamInterface<ListNameCase> {};

TEST_P(ListNames, AreMatchedWholeInAnyCase) {
    const ListNameCase& row = GetParam();
    void* list = kUntouched;
    EXPECT_EQ(row.result, CallGetShellList(row.name, &list));
    // Stays null for face 0, so the last check also proves that a refused name sets the out value
    // to null.
    void* expected = nullptr;
    // The cast to ShellList comes before the conversion to void*, because a base's address may
    // differ from that of the whole object and the export hands out the ShellList one.
    if (row.face == 1) expected = static_cast<ShellList*>(ShellTray());
    if (row.face == 2) expected = static_cast<ShellList*>(ShellTasks());
    EXPECT_EQ(expected, list);
}

// "tra" and "trayx" rule out matching by prefix in either direction, "tasks" is one letter too
// long, and "launch" names the tree and not a list.
INSTANTIATE_TEST_SUITE_P(Cases, ListNames,
                         ::testing::Values(ListNameCase{"tray", S_OK, 1},
                                           ListNameCase{"TRAY", S_OK, 1},
                                           ListNameCase{"Task", S_OK, 2},
                                           ListNameCase{"tASK", S_OK, 2},
                                           ListNameCase{"trayx", E_NOTIMPL, 0},
                                           ListNameCase{"tasks", E_NOTIMPL, 0},
                                           ListNameCase{"tra", E_NOTIMPL, 0},
                                           ListNameCase{"", E_NOTIMPL, 0},
                                           ListNameCase{"launch", E_NOTIMPL, 0}));

// A null name is turned down before the out value is written, whereas an unknown name sets it to
// null. The null references are paired with valid names, so that the reference alone causes the
// refusal.
TEST_F(ServicesInSlots, NullArgumentsLeaveTheReferenceAlone) {
    void* list = kUntouched;
    EXPECT_EQ(E_INVALIDARG, CallGetShellList(nullptr, &list));
    EXPECT_EQ(kUntouched, list);
    EXPECT_EQ(E_INVALIDARG, CallGetShellList("tray", nullptr));
    void* tree = kUntouched;
    EXPECT_EQ(E_INVALIDARG, CallGetShellTree(nullptr, &tree));
    EXPECT_EQ(kUntouched, tree);
    EXPECT_EQ(E_INVALIDARG, CallGetShellTree("launch", nullptr));
}

TEST_F(ServicesInSlots, TheTreeIsTheLaunchManagersOwnFace) {
    void* tree = kUntouched;
    EXPECT_EQ(S_OK, CallGetShellTree("LAUNCH", &tree));
    EXPECT_EQ(static_cast<ShellTree*>(ShellLaunchManager()), tree);
    // Set back to the sentinel, so that the null below is known to come from the second call and
    // not to be left from the first.
    tree = kUntouched;
    EXPECT_EQ(E_NOTIMPL, CallGetShellTree("launcher", &tree));
    EXPECT_EQ(nullptr, tree);
}

TEST_F(EmptySlots, UnregisterLeavesTheRegistrationInForce) {
    ShellService* service = NewNotificationManager();
    ASSERT_NE(nullptr, service);
    HWND owner = MakeTestWindow("CorvaneExportsTestOwner", DefWindowProcA);
    // This service is really started, with an instance and an owner window, because the test needs
    // a notification delivered.
    ASSERT_EQ(S_OK, service->Start(GetModuleHandleA(nullptr), owner));
    SetServiceSlot(SLOT_NOTIFICATIONS, service);
    // The notification carries no entry to follow.
    NotificationRecorder recorder(false);
    HWND window = recorder.NewWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(S_OK, CallShellRegister(window, NOTIFY_CAT_TASKS | NOTIFY_CAT_TRAY));
    // The service is present and the arguments match the registration exactly, yet the answer is
    // E_NOTIMPL; the null window and zero mask below get the same.
    EXPECT_EQ(E_NOTIMPL, CallShellUnregister(window, NOTIFY_CAT_TASKS | NOTIFY_CAT_TRAY));
    EXPECT_EQ(E_NOTIMPL, CallShellUnregister(nullptr, 0));
    // Drops whatever was heard up to here, so that the count of one below belongs to the Notify
    // call alone.
    recorder.Clear();
    // One of the two categories registered above. Hearing it shows that the refused unregister
    // took nothing away.
    ShellNotifications()->Notify(NOTIFY_CAT_TRAY, NOTIFY_EVT_ADDED, 0, nullptr);
    ASSERT_EQ(1u, recorder.Heard().size());
    EXPECT_EQ(window, recorder.Heard()[0].receiver);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_CAT_TRAY), recorder.Heard()[0].record.category);
    EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_ADDED), recorder.Heard()[0].record.event);
    service->Stop();
    SetServiceSlot(SLOT_NOTIFICATIONS, nullptr);
    DestroyWindow(window);
    DestroyWindow(owner);
}

// The manager is not started by the fixture: a test calls StartManager itself, after writing the
// registry entries that the start is to find.
class PluginExports : public PluginFixture {};

TEST_F(PluginExports, ForwardToTheManagerWithItsAnswers) {
    StartManager();
    void* host = nullptr;
    EXPECT_EQ(S_OK, CallShellOpenHost(&host));
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(HostAt(manager_, 0)->host, host);
    // Without a place for the result the answer is an error, but the bar is opened and stays open,
    // hence the count of two.
    EXPECT_EQ(E_OUTOFMEMORY, CallShellOpenHost(nullptr));
    EXPECT_EQ(2, HostCount(manager_));
    // The 77 goes nowhere: the log below shows the plugin attached with "0 0 x", where x is the
    // text after the second comma of the name.
    EXPECT_EQ(S_OK, CallShellLoadPlugin(host, "RecPlugin.dll,1,x", 77));
    ASSERT_EQ(1, PluginCount(HostAt(manager_, 0)));
    // A host the manager does not know is refused before the plugin is made, so this call adds no
    // line to the log.
    EXPECT_EQ(E_FAIL, CallShellLoadPlugin(kUntouched, "RecPlugin.dll,1", 0));
    // Done, and answered S_FALSE all the same.
    EXPECT_EQ(S_FALSE, CallShellUnloadPlugin(PluginAt(manager_, 0, 0)->plugin));
    EXPECT_EQ(0, PluginCount(HostAt(manager_, 0)));
    // S_FALSE is the answer both for a bar that was closed and for one already gone, so the host
    // count is what tells them apart.
    EXPECT_EQ(S_FALSE, CallShellCloseHost(host));
    EXPECT_EQ(1, HostCount(manager_));
    EXPECT_EQ(S_FALSE, CallShellCloseHost(host));
    EXPECT_EQ(S_FALSE, CallShellUnloadPlugin(kUntouched));
    // The bar made for a plugin that does not load goes again.
    EXPECT_EQ(static_cast<HRESULT>(0x8007007E), CallShellLoadPlugin(nullptr, "Missing.dll", 0));
    EXPECT_EQ(1, HostCount(manager_));
    // With neither host nor name a bar is still made, and here it stays: H4 in the log has no
    // Destroy line, and the count rises from 1 to 2.
    EXPECT_EQ(E_FAIL, CallShellLoadPlugin(nullptr, nullptr, 0));
    EXPECT_EQ(2, HostCount(manager_));
    // The log pins the order of the calls: Attach before AddPlugin, RemovePlugin before Release,
    // and Destroy last. H3 is created and destroyed with nothing between, as Missing.dll did not
    // load.
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "H1 SendMessage 1025 0 0",
                     "DllGetPluginHost H2", CreateLine(2, 50, 50), "H2 SendMessage 1025 0 0",
                     "R1#1 Attach 0 0 x", "H1 AddPlugin RecPlugin.dll,1,x x",
                     "H1 RemovePlugin RecPlugin.dll,1,x", "R1#1 Release", "H1 Destroy",
                     "DllGetPluginHost H3", CreateLine(3, 50, 50), "H3 Destroy",
                     "DllGetPluginHost H4", CreateLine(4, 50, 50)}),
              ReadTestLog());
}

// The bar host library's way to list a library's plugins: the plugins' own
// loader, called as a plain C caller would. Names the loader refuses and a
// library left out of this run are not loaded.
TEST(PluginLibraryExport, LoadsOnlyWhatAPluginsLoadWould) {
    HMODULE library = nullptr;
    ASSERT_EQ(S_OK, CallShellLoadPluginLibrary("RecPlugin.dll", &library));
    ASSERT_NE(nullptr, library);
    // Finding the plugin entry point shows that the handle is the real plugin library, mapped with
    // its exports.
    EXPECT_NE(nullptr, GetProcAddress(library, "DllGetObject"));
    // The caller owns the reference it was given and must release it, or the library stays loaded
    // for the tests that follow.
    FreeLibrary(library);
    // The first three carry a folder part and are refused for their path. Missing.dll is a bare
    // name, so it passes that check and fails when the library is looked for.
    const struct {
        const char* name;
        HRESULT answer;
    } refused[] = {
        {"C:\\evil\\Evil.dll", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {"..\\..\\x\\Evil2.dll", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {"\\\\?\\C:\\evil\\Evil3.dll", HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME)},
        {"Missing.dll", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
    };
    for (const auto& c : refused) {
        library = kUntouchedModule;
        EXPECT_EQ(c.answer, CallShellLoadPluginLibrary(c.name, &library)) << c.name;
        EXPECT_EQ(nullptr, library) << c.name;
    }
    // The folder given here is not the one the library loads from, yet the bare name is refused
    // below: the match goes by file name.
    LeaveOutLibrary("C:\\somewhere\\RecPlugin.dll");
    library = kUntouchedModule;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DISABLED_BY_POLICY),
              CallShellLoadPluginLibrary("RecPlugin.dll", &library));
    EXPECT_EQ(nullptr, library);
    // Null lifts the exclusion. It outlasts a single call, so leaving it set would make later
    // loads of RecPlugin.dll in this process fail.
    LeaveOutLibrary(nullptr);
    EXPECT_EQ(E_INVALIDARG, CallShellLoadPluginLibrary(nullptr, &library));
    EXPECT_EQ(E_INVALIDARG, CallShellLoadPluginLibrary("RecPlugin.dll", nullptr));
}

// Plugin names of any script through the wide exports, called as a plain C
// caller would: a map name the code page cannot carry loads by its name,
// and its record carries it whole after the six fields, beside the code
// page's form (read through the C header); that form names nothing. The
// bar's listing loads a library from a folder of any script.
TEST_F(PluginExports, NamesOfAnyScriptLoadWholeAndTheRecordCarriesThem) {
    const std::wstring name = Utf8Wide("笔记");
    ASSERT_TRUE(SetRegistryTextUtf8(HKEY_CURRENT_USER, kPluginMapPath, "笔记", "RecPlugin.dll,1,x"));
    StartManager();
    void* host = nullptr;
    ASSERT_EQ(S_OK, CallShellOpenHost(&host));
    // Drops the lines of the bar's opening, so that the log below holds the load alone.
    ClearTestLog();
    EXPECT_EQ(S_OK, CallShellLoadPluginW(host, name.c_str(), 0));
    ASSERT_EQ(1, PluginCount(HostAt(manager_, 0)));
    const PluginRecord* record = PluginAt(manager_, 0, 0);
    // Checked with ASSERT first, since comparing the string with a null pointer on the next line
    // would crash.
    ASSERT_NE(nullptr, CallerWidePluginName(record));
    EXPECT_EQ(name, CallerWidePluginName(record));
    EXPECT_EQ(AnsiText(name), CallerAnsiPluginName(record));
    // The host logs the code page's form: two characters it cannot carry come out as two question
    // marks.
    EXPECT_EQ(Lines({"R1#1 Attach 0 0 x", "H1 AddPlugin ?? x"}), ReadTestLog());
    EXPECT_LT(CallShellLoadPlugin(host, AnsiText(name).c_str(), 0), 0) << "the ANSI form names nothing";
    EXPECT_EQ(1, PluginCount(HostAt(manager_, 0)));
    EXPECT_EQ(E_FAIL, CallShellLoadPluginW(kUntouched, name.c_str(), 0));
    // Brought into another bar, it is made anew there by its name.
    void* other = nullptr;
    ASSERT_EQ(S_OK, CallShellOpenHost(&other));
    ClearTestLog();
    // The plugin is released here and made anew in the other bar, so record must not be used after
    // this call; the checks below look the new one up in bar 1.
    EXPECT_EQ(S_OK, CallShellMovePlugin(record->plugin, other, -1));
    ASSERT_EQ(1, PluginCount(HostAt(manager_, 1)));
    EXPECT_EQ(name, CallerWidePluginName(PluginAt(manager_, 1, 0)));
    const Lines moved = ReadTestLog();
    // The #2 marks a second instance. Its line is counted within the log instead of comparing the
    // whole, so the order of the other calls of the move is left open.
    EXPECT_EQ(1, std::count(moved.begin(), moved.end(), std::string("R1#2 Attach 0 0 x")))
        << ::testing::PrintToString(moved);

    WCHAR self[MAX_PATH];
    // The arguments are evaluated before the constructor runs, so the buffer is already filled and
    // the returned length cuts the string to the path.
    std::wstring program(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    // Cuts the path before its last backslash: "C:\dir\test.exe" becomes "C:\dir".
    program.resize(program.find_last_of(L'\\'));
    const std::wstring folder = program + L"\\" + Utf8Wide("Библиотеки");
    // The result is not checked, since a folder left by an interrupted run will do as well; the
    // copy below overwrites an old file for the same reason.
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\RecPlugin.dll";
    ASSERT_TRUE(CopyFileW((program + L"\\RecPlugin.dll").c_str(), copy.c_str(), FALSE));
    HMODULE library = nullptr;
    EXPECT_EQ(S_OK, CallShellLoadPluginLibraryW(copy.c_str(), &library));
    EXPECT_NE(nullptr, library);
    // Must come before the file is deleted: Windows does not delete a library that is still
    // mapped, and the folder can be removed only once it is empty.
    if (library != nullptr) FreeLibrary(library);
    EXPECT_EQ(E_INVALIDARG, CallShellLoadPluginLibraryW(nullptr, &library));
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The third revision's exports, called as a plain C caller would: each
// plugin's own key below its bar's, one each also for two plugins of one
// library, and plugins moved in their bar (told to the bar in their new
// order) and into another, their keys going along.
TEST_F(PluginExports, EachPluginsKeyAndItsPlaceInTheBar) {
    // The first two names are equal on purpose: keys made from the name would collide, so they
    // must be told apart in another way.
    WriteHost({"TeskBar (0)", 1, 0, 0, {"RecPlugin.dll,1", "RecPlugin.dll,1", "RecPlugin.dll,2"}});
    StartManager();
    HostRecord* bar = HostAt(manager_, 0);
    ASSERT_EQ(3, PluginCount(bar));
    char key[MAX_PATH] = "x";
    const std::string barKey = std::string(kHostsPath) + "\\TeskBar (0)\\";
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(S_OK, CallShellGetPluginKey(PluginAt(manager_, 0, i)->plugin, key, sizeof(key)));
        keys.push_back(key);
        EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, key)) << key;
    }
    // The numbers start at 1, so the plugin at index 0 has "Plugin 1" and the one at index 2 has
    // "Plugin 3".
    EXPECT_EQ((Lines{barKey + "Plugin 1", barKey + "Plugin 2", barKey + "Plugin 3"}), keys);
    // On failure the buffer is emptied, so the path from the loop above does not linger. The same
    // holds for a buffer too small: 10 bytes yield an empty string and not a cut path.
    EXPECT_EQ(E_FAIL, CallShellGetPluginKey(kUntouched, key, sizeof(key)));
    EXPECT_STREQ("", key);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
              CallShellGetPluginKey(PluginAt(manager_, 0, 0)->plugin, key, 10));
    EXPECT_STREQ("", key);
    EXPECT_EQ(E_INVALIDARG, CallShellGetPluginKey(PluginAt(manager_, 0, 0)->plugin, nullptr, 10));
    // A mark in the third plugin's key, by which the key's contents can be recognised after the
    // moves.
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, keys[2], "Kept", 42));

    // The last to the front: the bar hears the new order.
    ShellPlugin* third = PluginAt(manager_, 0, 2)->plugin;
    ClearTestLog();
    // A null host means the bar the plugin already stands in.
    EXPECT_EQ(S_OK, CallShellMovePlugin(third, nullptr, 0));
    EXPECT_EQ(third, PluginAt(manager_, 0, 0)->plugin);
    // The message carries the address of the head of the bar's plugin list. It is read here after
    // the move, so the expected value is the new first record.
    EXPECT_TRUE(LogHas("H1 SendMessage " + std::to_string(HOST_MSG_ORDER) + " 0 " +
                       std::to_string(reinterpret_cast<LONG_PTR>(bar->plugins))));
    // Already at position 0 of that bar, so there is nothing to do and the answer is S_FALSE.
    EXPECT_EQ(S_FALSE, CallShellMovePlugin(third, bar->host, 0));
    EXPECT_EQ(E_INVALIDARG, CallShellMovePlugin(kUntouched, nullptr, 0));
    EXPECT_EQ(E_INVALIDARG, CallShellMovePlugin(third, kUntouched, 0));
    // The key follows the plugin and not its position: now first in the bar, it still has "Plugin
    // 3".
    ASSERT_EQ(S_OK, CallShellGetPluginKey(third, key, sizeof(key)));
    EXPECT_EQ(keys[2], key) << "its key stays its own";

    // Into another bar: made anew there, its key moved along.
    void* other = nullptr;
    ASSERT_EQ(S_OK, CallShellOpenHost(&other));
    // From here on third is stale: the move replaces the object, and moved below is its successor.
    EXPECT_EQ(S_OK, CallShellMovePlugin(third, other, -1));
    ASSERT_EQ(2, PluginCount(HostAt(manager_, 0)));
    ASSERT_EQ(1, PluginCount(HostAt(manager_, 1)));
    ShellPlugin* moved = PluginAt(manager_, 1, 0)->plugin;
    ASSERT_EQ(S_OK, CallShellGetPluginKey(moved, key, sizeof(key)));
    DWORD kept = 0;
    // The value 42 turns up under the new key while the old key is gone, so the contents were
    // carried over and not created empty.
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, key, "Kept", &kept)) << key;
    EXPECT_EQ(42u, kept);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, keys[2]));

    // Removed: its key goes; the others' stay.
    EXPECT_EQ(S_FALSE, CallShellUnloadPlugin(moved));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, key));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, keys[0]));
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, keys[1]));
}

// The second revision's exports, called as a plain C caller would.
TEST(RevisionTwoExports, TheVersionAndTheRevision) {
    DWORD version = 0, revision = 0;
    EXPECT_EQ(S_OK, CallShellGetVersion(&version, &revision));
    // The major number sits in the top byte and the build in the low bits: 16777216 + 394 =
    // 16777610.
    EXPECT_EQ((1u << 24) | 394u, version);
    EXPECT_EQ(static_cast<DWORD>(CORVANE_CONTRACT_REVISION), revision);
    // The literal is checked beside the constant, so raising the constant in the header fails here
    // until this number is changed too.
    EXPECT_EQ(3u, revision);
    // Both out values are optional.
    EXPECT_EQ(S_OK, CallShellGetVersion(nullptr, nullptr));
}

TEST(RevisionTwoExports, TrackMenuAnswersTheChoiceAndRefusesWhatItCannotShow) {
    HWND owner = MakeTestWindow("RevisionTwoOwner", DefWindowProcA);
    ASSERT_NE(nullptr, owner);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 7, "&First");
    AppendMenuA(menu, MF_STRING, 9, "&Second");

    struct Case {
        const char* what;
        std::vector<MenuKey> keys;
        HRESULT answer;
        UINT chosen;
    } cases[] = {
        {"Escape", {VirtualKey(VK_ESCAPE)}, S_FALSE, 0},
        {"the second by its letter", {Mnemonic('s')}, S_OK, 9},
        {"the first by the arrows", {VirtualKey(VK_DOWN), VirtualKey(VK_RETURN)}, S_OK, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set up before the call, because tracking a menu does not return until the menu has
        // closed; the keys must be ready by then.
        MenuDriver driver(c.keys);
        // A value that no item has, so the 0 expected after Escape proves that the call wrote it.
        UINT chosen = 12345;
        EXPECT_EQ(c.answer, CallShellTrackMenu(menu, TPM_LEFTALIGN, 100, 100, owner, &chosen));
        EXPECT_TRUE(driver.Finish());
        EXPECT_EQ(c.chosen, chosen);
    }

    // No menu, no owner, or an owner of another thread: nothing shows.
    // The other thread keeps its window until the checks are done.
    HWND other = nullptr;
    HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // A window belongs to the thread that creates it: it goes when that thread ends, and no other
    // thread can destroy it. The thread therefore waits for done and then destroys the window
    // itself.
    std::thread keeper([&] {
        other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                nullptr);
        SetEvent(made);
        WaitForSingleObject(done, 30000);
        if (other != nullptr) DestroyWindow(other);
    });
    // The variable other may be read only after this event, as the second thread writes it.
    WaitForSingleObject(made, 30000);
    UINT chosen = 12345;
    EXPECT_EQ(E_INVALIDARG, CallShellTrackMenu(nullptr, 0, 0, 0, owner, &chosen));
    EXPECT_EQ(0u, chosen);
    EXPECT_EQ(E_INVALIDARG, CallShellTrackMenu(menu, 0, 0, 0, nullptr, &chosen));
    // Were it null, the next call would merely repeat the check for a missing owner.
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(E_INVALIDARG, CallShellTrackMenu(menu, 0, 0, 0, other, &chosen));
    SetEvent(done);
    keeper.join();
    CloseHandle(made);
    CloseHandle(done);
    DestroyMenu(menu);
    // The handle is not null but its menu is destroyed, and that is refused as well.
    EXPECT_EQ(E_INVALIDARG, CallShellTrackMenu(menu, 0, 0, 0, owner, &chosen));
    DestroyWindow(owner);
}

// An owner-drawn item is measured and drawn by the owner; an owner that goes
// while its menu is open (its plugin released) ends the menu, and the call
// answers E_ABORT without writing chosen again.
int g_measured = 0, g_drawn = 0;
// Counts the measuring and drawing requests, and destroys its own window on the first timer
// message. The timer is stopped first, so this happens once.
LRESULT CALLBACK DrawingOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MEASUREITEM) {
        ++g_measured;
        // The size must be given by the owner, since the system knows nothing of an owner-drawn
        // item's content.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemWidth = 60;
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 18;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        ++g_drawn;
        return TRUE;
    }
    if (message == WM_TIMER) {
        KillTimer(window, wParam);
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(RevisionTwoExports, TrackMenuOwnerDrawsAndAnOwnerThatGoesEndsTheMenu) {
    HWND owner = MakeTestWindow("RevisionTwoDrawingOwner", DrawingOwner);
    ASSERT_NE(nullptr, owner);
    HMENU menu = CreatePopupMenu();
    // With MF_OWNERDRAW the last argument is plain item data and not a string. DrawingOwner does
    // not read it, so an arbitrary value will do.
    AppendMenuA(menu, MF_OWNERDRAW, 7, reinterpret_cast<LPCSTR>(0x1234));
    AppendMenuA(menu, MF_STRING, 9, "&Second");
    // Started before the blocking call: the menu's own message loop delivers the timer to the
    // owner. The half second lets the menu be measured and drawn before the owner goes.
    SetTimer(owner, 1, 500, nullptr);
    UINT chosen = 12345;
    EXPECT_EQ(E_ABORT, CallShellTrackMenu(menu, TPM_LEFTALIGN, 100, 100, owner, &chosen));
    EXPECT_EQ(0u, chosen) << "set at the start, not written again";
    EXPECT_FALSE(IsWindow(owner));
    // At least once and not exactly once, because the system may ask again, for instance when an
    // item is repainted.
    EXPECT_GE(g_measured, 1);
    EXPECT_GE(g_drawn, 1);
    // The menu was not attached to the owner, so it did not go with that window and has to be
    // destroyed here.
    DestroyMenu(menu);
}

}  // namespace
