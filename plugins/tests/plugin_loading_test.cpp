// Plugins: names resolved through the plugin map, libraries loaded and
// released, records attached and taken out in the order the host and the
// plugin see, and plugins that call back into the shell from their own code.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/message_loop.h"
#include "core/scoped.h"
#include "plugins/plugin_library.h"
#include "plugins/tests/plugin_fixture.h"
#include "plugins/tests/test_libraries.h"
#include "tests/support/alloc_faults.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

using Lines = std::vector<std::string>;

// ERROR_BAD_PATHNAME: a plugin library name that is not looked for at all.
const HRESULT kRefused = static_cast<HRESULT>(0x800700A1);

class PluginLoading : public PluginFixture {
protected:
    // A manager with one open, empty bar.
    PluginHost* StartWithOneHost() {
        WriteHost({"TeskBar (0)", 1});
        StartManager();
        ClearTestLog();
        HostRecord* record = HostAt(manager_, 0);
        return record ? record->host : nullptr;
    }
};

struct NameCase {
    const char* title;
    const char* name;
    const char* mapped;  // the plugin map's entry for name, or null
    HRESULT result;
    Lines log;  // what the plugin and the host see
};

void PrintTo(const NameCase& row, std::ostream* os) {
    *os << row.title;
}

class NameTable : public PluginLoading, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTable, LoadsWhatTheNameResolvesTo) {
    const NameCase& row = GetParam();
    MapPlugin("Unrelated", "RecPlugin.dll,9");
    if (row.mapped != nullptr) MapPlugin(row.name, row.mapped);
    PluginHost* host = StartWithOneHost();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(row.result, manager_->LoadPlugin(host, row.name));
    EXPECT_EQ(row.log, ReadTestLog());
    HostRecord* record = HostAt(manager_, 0);
    EXPECT_EQ(row.result == S_OK ? 1 : 0, PluginCount(record));
    if (row.result != S_OK) {
        // Released before the failure is answered: no plugin code ran.
        EXPECT_FALSE(Loaded("RecPlugin.dll"));
        EXPECT_FALSE(Loaded("NoEntry.dll"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameTable,
    ::testing::Values(
        NameCase{"Reference", "RecPlugin.dll,5", nullptr, S_OK,
                 {"R5#1 Attach 0 0 (null)", "H1 AddPlugin RecPlugin.dll,5 (null)"}},
        NameCase{"NoComma", "RecPlugin.dll", nullptr, S_OK,
                 {"R0#1 Attach 0 0 (null)", "H1 AddPlugin RecPlugin.dll (null)"}},
        NameCase{"ThreeCommas", "RecPlugin.dll,3,a,b", nullptr, S_OK,
                 {"R3#1 Attach 0 0 a,b", "H1 AddPlugin RecPlugin.dll,3,a,b a,b"}},
        NameCase{"IndexNotANumber", "RecPlugin.dll,clock,x", nullptr, S_OK,
                 {"R0#1 Attach 0 0 x", "H1 AddPlugin RecPlugin.dll,clock,x x"}},
        NameCase{"IndexBeyond32Bits", "RecPlugin.dll,99999999999", nullptr, S_OK,
                 {"R2147483647#1 Attach 0 0 (null)",
                  "H1 AddPlugin RecPlugin.dll,99999999999 (null)"}},
        NameCase{"MappedName", "Clock", "RecPlugin.dll,6,big", S_OK,
                 {"R6#1 Attach 0 0 big", "H1 AddPlugin Clock big"}},
        NameCase{"UnmappedNameIsItsOwnReference", "Clock", nullptr,
                 static_cast<HRESULT>(0x8007007E), {}},
        NameCase{"LibraryMissing", "Missing.dll,1", nullptr, static_cast<HRESULT>(0x8007007E), {}},
        NameCase{"NoDllGetObject", "NoEntry.dll,1", nullptr, static_cast<HRESULT>(0x8007007F), {}},
        NameCase{"DllGetObjectFails", "RecPlugin.dll,-4", nullptr, E_NOTIMPL, {"R-4 refused"}},
        NameCase{"EmptyName", "", nullptr, static_cast<HRESULT>(0x8007007E), {}}));

TEST_F(PluginLoading, TheMapIsReadAtEveryStartAndTheNameIsSaved) {
    MapPlugin("Clock", "RecPlugin.dll,1");
    WriteHost({"TeskBar (0)", 1, -1, -1, {"Clock"}});
    StartManager();
    EXPECT_TRUE(LogHas("R1#1 Attach 0 0 (null)"));
    StopManager();
    EXPECT_EQ(Lines{"Clock"}, ReadHost("TeskBar (0)").plugins);
    MapPlugin("Clock", "RecPlugin.dll,2");
    ClearTestLog();
    StartManager();
    EXPECT_TRUE(LogHas("R2#1 Attach 0 0 (null)"));
    EXPECT_TRUE(LogHas("H1 AddPlugin Clock (null)"));
}

TEST_F(PluginLoading, EachPluginHoldsItsOwnLoadOfTheLibrary) {
    PluginHost* host = StartWithOneHost();
    ASSERT_EQ(S_OK, manager_->LoadPlugin(host, "RecPlugin.dll,1"));
    ASSERT_EQ(S_OK, manager_->LoadPlugin(host, "RecPlugin.dll,2"));
    ShellPlugin* first = PluginAt(manager_, 0, 0)->plugin;
    ShellPlugin* second = PluginAt(manager_, 0, 1)->plugin;
    ClearTestLog();
    EXPECT_EQ(S_FALSE, manager_->UnloadPlugin(first));
    EXPECT_EQ((Lines{"H1 RemovePlugin RecPlugin.dll,1", "R1#1 Release"}), ReadTestLog());
    ASSERT_TRUE(WaitForReleases());
    EXPECT_TRUE(Loaded("RecPlugin.dll"));
    EXPECT_EQ(1, PluginCount(HostAt(manager_, 0)));
    EXPECT_EQ(S_FALSE, manager_->UnloadPlugin(second));
    ASSERT_TRUE(WaitForReleases());
    EXPECT_FALSE(Loaded("RecPlugin.dll"));
    EXPECT_EQ(0, PluginCount(HostAt(manager_, 0)));
}

TEST_F(PluginLoading, UnloadingAnObjectThatIsNoPluginChangesNothing) {
    PluginHost* host = StartWithOneHost();
    ASSERT_EQ(S_OK, manager_->LoadPlugin(host, "RecPlugin.dll,1"));
    ClearTestLog();
    EXPECT_EQ(S_FALSE, manager_->UnloadPlugin(reinterpret_cast<ShellPlugin*>(host)));
    EXPECT_EQ(S_FALSE, manager_->UnloadPlugin(nullptr));
    EXPECT_TRUE(ReadTestLog().empty());
    EXPECT_EQ(1, PluginCount(HostAt(manager_, 0)));
    EXPECT_EQ(0, manager_->PendingReleases());
}

TEST_F(PluginLoading, IntoABarThatIsNotOpenFails) {
    PluginHost* host = StartWithOneHost();
    manager_->CloseHostByObject(host);
    ClearTestLog();
    EXPECT_EQ(E_FAIL, manager_->LoadPlugin(host, "RecPlugin.dll,1"));
    EXPECT_EQ(E_FAIL, manager_->LoadPlugin(reinterpret_cast<PluginHost*>(&host), "RecPlugin.dll,1"));
    EXPECT_TRUE(ReadTestLog().empty());
    EXPECT_EQ(0, HostCount(manager_));
}

TEST_F(PluginLoading, WithoutHostAndNameANewEmptyBarStaysOpen) {
    StartManager();
    EXPECT_EQ(E_FAIL, manager_->LoadPlugin(nullptr, nullptr));
    // No layout message for a bar filled this way.
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50)}), ReadTestLog());
    ASSERT_EQ(1, HostCount(manager_));
    EXPECT_STREQ("TeskBar (0)", HostAt(manager_, 0)->keyName);
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
}

// The bar made for a plugin that did not load is closed again, its key gone.
TEST_F(PluginLoading, WithoutHostAFailedLoadClosesTheBarMadeForIt) {
    StartManager();
    EXPECT_EQ(static_cast<HRESULT>(0x8007007E), manager_->LoadPlugin(nullptr, "Missing.dll,1"));
    EXPECT_EQ(0, HostCount(manager_));
    EXPECT_EQ(Lines{}, HostKeys());
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "H1 Destroy"}), ReadTestLog());
}

TEST_F(PluginLoading, APluginInANewBarComesBackAfterARestart) {
    StartManager();
    EXPECT_EQ(S_OK, manager_->LoadPlugin(nullptr, "RecPlugin.dll,5,x"));
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "R5#1 Attach 0 0 x",
                     "H1 AddPlugin RecPlugin.dll,5,x x"}),
              ReadTestLog());
    StopManager();
    ClearTestLog();
    StartManager();
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "R5#1 Attach 0 0 x",
                     "H1 AddPlugin RecPlugin.dll,5,x x", "H1 SendMessage 1025 0 0"}),
              ReadTestLog());
    EXPECT_EQ(Lines{"TeskBar (0)"}, HostKeys());
}

TEST_F(PluginLoading, LibrariesAreNotTakenFromTheCurrentFolderOrThePath) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    std::string folder = std::string(temp) + "corvane_planted_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string planted = folder + "\\Planted.dll";
    ASSERT_TRUE(CopyFileA(ProgramPath("RecPlugin.dll").c_str(), planted.c_str(), FALSE));
    char oldFolder[MAX_PATH];
    GetCurrentDirectoryA(sizeof(oldFolder), oldFolder);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    char path[4096];
    GetEnvironmentVariableA("PATH", path, sizeof(path));
    SetEnvironmentVariableA("PATH", (folder + ";" + path).c_str());

    PluginHost* host = StartWithOneHost();
    EXPECT_EQ(static_cast<HRESULT>(0x8007007E), manager_->LoadPlugin(host, "Planted.dll,1"));
    EXPECT_EQ(static_cast<HRESULT>(0x8007007E), manager_->LoadPlugin(host, ".\\Planted.dll,1"));
    // Named with its whole path, outside the program's folder and the
    // system folder, it is refused all the same.
    EXPECT_EQ(kRefused, manager_->LoadPlugin(host, (planted + ",1").c_str()));
    EXPECT_EQ(0, PluginCount(HostAt(manager_, 0)));

    SetEnvironmentVariableA("PATH", path);
    SetCurrentDirectoryA(oldFolder);
    StopManager();
    DeleteFileA(planted.c_str());
    RemoveDirectoryA(folder.c_str());
}

// Plugin libraries come from the program's folder or the system folder and
// nowhere else: a name that climbs out through "..", a network name and one
// that hangs on the current drive are refused before anything is looked
// for, also when a library of that name is there; a full or relative name
// that stays inside loads.
TEST_F(PluginLoading, OnlyLibrariesInsideTheProgramsAndTheSystemFolderAreLoaded) {
    const std::string program = ProgramPath("");
    const std::string folder = program.substr(0, program.size() - 1);
    const std::string leaf = folder.substr(folder.find_last_of('\\') + 1);
    const char* drive = program.c_str() + 2;  // the program's folder without its drive
    PluginHost* host = StartWithOneHost();
    const struct {
        std::string reference;
        HRESULT expected;
    } cases[] = {
        {"..\\" + leaf + "\\RecPlugin.dll,1", kRefused},
        {"sub\\..\\RecPlugin.dll,1", kRefused},
        {folder + "\\sub\\..\\RecPlugin.dll,1", kRefused},
        {"\\\\server\\share\\RecPlugin.dll,1", kRefused},
        {"//server/share/RecPlugin.dll,1", kRefused},
        {"\\\\server@SSL\\DavWWWRoot\\RecPlugin.dll,1", kRefused},
        {"\\\\?\\" + folder + "\\RecPlugin.dll,1", kRefused},
        {std::string(drive) + "RecPlugin.dll,1", kRefused},
        {"C:RecPlugin.dll,1", kRefused},
        {"RecPlugin.dll:stream,1", kRefused},
        {"RecPlugin.dll,1", S_OK},
        {".\\RecPlugin.dll,1", S_OK},
        {folder + "\\RecPlugin.dll,1", S_OK},
    };
    int loaded = 0;
    for (const auto& test : cases) {
        EXPECT_EQ(test.expected, manager_->LoadPlugin(host, test.reference.c_str())) << test.reference;
        if (test.expected == S_OK) ++loaded;
    }
    EXPECT_EQ(loaded, PluginCount(HostAt(manager_, 0)));
}

// Where the platform lacks the restricted search (Windows 7 without its
// update), the library is loaded by its full name from the same two
// folders, with the same refusals.
TEST_F(PluginLoading, WithoutTheRestrictedSearchALibraryIsLoadedByItsFullName) {
    const std::string program = ProgramPath("");
    char system[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(system, sizeof(system)));
    HMODULE own = LoadLibraryByFullPath("NoEntry.dll");
    ASSERT_NE(nullptr, own);
    char path[MAX_PATH];
    GetModuleFileNameA(own, path, sizeof(path));
    EXPECT_EQ(0, lstrcmpiA((program + "NoEntry.dll").c_str(), path));
    FreeLibrary(own);
    HMODULE systems = LoadLibraryByFullPath("shlwapi.dll");
    ASSERT_NE(nullptr, systems);
    GetModuleFileNameA(systems, path, sizeof(path));
    EXPECT_EQ(0, lstrcmpiA((std::string(system) + "\\shlwapi.dll").c_str(), path));
    FreeLibrary(systems);
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryByFullPath("Missing.dll"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_MOD_NOT_FOUND), GetLastError());
    for (const char* refused : {"..\\hosttest\\NoEntry.dll", "\\\\server\\share\\NoEntry.dll",
                                "C:\\windows\\temp\\NoEntry.dll"}) {
        SetLastError(0);
        EXPECT_EQ(nullptr, LoadLibraryByFullPath(refused)) << refused;
        EXPECT_EQ(static_cast<DWORD>(ERROR_BAD_PATHNAME), GetLastError()) << refused;
    }
}

// The plugin's own window procedure asks the shell to unload it: it is
// released while it still runs, and its library goes only after the call
// has returned into it.
TEST_F(PluginLoading, APluginUnloadsItselfFromItsOwnCode) {
    PluginHost* host = StartWithOneHost();
    ASSERT_EQ(S_OK, manager_->LoadPlugin(host, "RecPlugin.dll,7"));
    HWND window = PluginAt(manager_, 0, 0)->plugin->GetWindow();
    ASSERT_NE(nullptr, window);
    ClearTestLog();
    ASSERT_TRUE(PostMessageA(window, TEST_PLUGIN_MSG_UNLOAD, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return LogHas("R7#1 unload returned 1"); }));
    EXPECT_EQ((Lines{"H1 RemovePlugin RecPlugin.dll,7", "R7#1 Release", "R7#1 unload returned 1"}),
              ReadTestLog());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0, PluginCount(HostAt(manager_, 0)));
    ASSERT_TRUE(WaitForReleases());
    EXPECT_FALSE(Loaded("RecPlugin.dll"));
}

void CALLBACK QuitTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}

// The shell's loop lets the library go only once the plugin's code has
// returned, even when that code runs a modal loop of its own after
// unloading itself: released there, it would return into a library that is
// gone.
TEST_F(PluginLoading, APluginThatServesMessagesAfterUnloadingItselfKeepsItsLibraryUntilItReturns) {
    PluginHost* host = StartWithOneHost();
    ASSERT_EQ(S_OK, manager_->LoadPlugin(host, "RecPlugin.dll,7"));
    HWND window = PluginAt(manager_, 0, 0)->plugin->GetWindow();
    ASSERT_NE(nullptr, window);
    ClearTestLog();
    ASSERT_TRUE(PostMessageA(window, TEST_PLUGIN_MSG_UNLOAD_AND_PUMP, 400, 0));
    const UINT_PTR quit = SetTimer(nullptr, 0, 1500, QuitTimer);
    ASSERT_NE(0u, quit);
    EXPECT_EQ(S_OK, RunMessageLoop());
    EXPECT_EQ((Lines{"H1 RemovePlugin RecPlugin.dll,7", "R7#1 Release", "R7#1 unload returned 1",
                     "R7#1 pumped"}),
              ReadTestLog());
    EXPECT_EQ(0, manager_->PendingReleases());
    EXPECT_FALSE(Loaded("RecPlugin.dll"));
}

TEST_F(PluginLoading, APluginClosesItsOwnBarFromItsOwnCode) {
    WriteHost({"TeskBar (0)", 1, -1, -1, {"RecPlugin.dll,7", "CPlugin.dll,1"}});
    StartManager();
    HWND window = PluginAt(manager_, 0, 0)->plugin->GetWindow();
    ASSERT_NE(nullptr, window);
    ClearTestLog();
    ASSERT_TRUE(PostMessageA(window, TEST_PLUGIN_MSG_CLOSE_HOST, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return LogHas("R7#1 close returned 1"); }));
    EXPECT_EQ((Lines{"H1 RemovePlugin RecPlugin.dll,7", "R7#1 Release",
                     "H1 RemovePlugin CPlugin.dll,1", "C1#1 Release", "H1 Destroy",
                     "R7#1 close returned 1"}),
              ReadTestLog());
    EXPECT_EQ(0, HostCount(manager_));
    EXPECT_TRUE(HostKeys().empty());
    ASSERT_TRUE(WaitForReleases());
    EXPECT_FALSE(Loaded("RecPlugin.dll"));
    EXPECT_FALSE(Loaded("CPlugin.dll"));
}

TEST_F(PluginLoading, APluginThatUnloadsItselfInAttachIsNeverAdded) {
    PluginHost* host = StartWithOneHost();
    EXPECT_EQ(S_OK, manager_->LoadPlugin(host, "RecPlugin.dll,20"));
    EXPECT_EQ((Lines{"R20#1 Attach 0 0 (null)", "H1 RemovePlugin RecPlugin.dll,20",
                     "R20#1 Release", "R20#1 unload returned 1"}),
              ReadTestLog());
    EXPECT_EQ(0, PluginCount(HostAt(manager_, 0)));
    ASSERT_TRUE(WaitForReleases());
    EXPECT_FALSE(Loaded("RecPlugin.dll"));
}

// Closing its bar from inside Attach: the bar is opened to its end first,
// then closed and forgotten.
TEST_F(PluginLoading, APluginThatClosesItsBarInAttachClosesItAfterTheOpening) {
    WriteHost({"TeskBar (0)", 1, -1, -1, {"RecPlugin.dll,21", "RecPlugin.dll,1"}});
    WriteHost({"TeskBar (1)", 1});
    StartManager();
    EXPECT_EQ((Lines{"DllGetPluginHost H1", CreateLine(1, 50, 50), "R21#1 Attach 0 0 (null)",
                     "R21#1 close returned 1", "H1 AddPlugin RecPlugin.dll,21 (null)",
                     "R1#2 Attach 0 0 (null)", "H1 AddPlugin RecPlugin.dll,1 (null)",
                     "H1 SendMessage 1025 0 0", "H1 RemovePlugin RecPlugin.dll,21",
                     "R21#1 Release", "H1 RemovePlugin RecPlugin.dll,1", "R1#2 Release",
                     "H1 Destroy", "DllGetPluginHost H2", CreateLine(2, 50, 50),
                     "H2 SendMessage 1025 0 0"}),
              ReadTestLog());
    EXPECT_EQ(Lines{"TeskBar (1)"}, HostKeys());
    EXPECT_EQ(1, HostCount(manager_));
}

// Every allocation of a load failing in turn: each outcome is whole.
TEST_F(PluginLoading, AllocationFailuresLeaveNoHalfLinkedRecord) {
    StartManager();
    const HRESULT expected[] = {E_FAIL, E_OUTOFMEMORY, S_OK};
    for (int allowed = 0; allowed < 3; ++allowed) {
        int hostsBefore = HostCount(manager_);
        ClearTestLog();
        FailAllocationsAfter(allowed);
        HRESULT result = manager_->LoadPlugin(nullptr, "RecPlugin.dll,1,arg");
        AllowAllAllocations();
        EXPECT_EQ(expected[allowed], result) << allowed;
        Lines log = ReadTestLog();
        if (allowed == 0) {
            // No record for the bar: it is destroyed unopened.
            EXPECT_EQ(hostsBefore, HostCount(manager_));
            ASSERT_EQ(2u, log.size());
            EXPECT_NE(std::string::npos, log[1].find(" Destroy"));
        } else if (allowed == 1) {
            // The bar made for the plugin does not stay without it.
            EXPECT_EQ(hostsBefore, HostCount(manager_));
            ASSERT_FALSE(log.empty());
            EXPECT_NE(std::string::npos, log.back().find(" Destroy"));
        } else {
            EXPECT_EQ(hostsBefore + 1, HostCount(manager_));
            HostRecord* made = HostAt(manager_, hostsBefore);
            ASSERT_NE(nullptr, made);
            EXPECT_EQ(allowed == 2 ? 1 : 0, PluginCount(made));
        }
        if (allowed == 1) {
            // The plugin object was made, but never attached: it ends
            // before its library is released.
            ASSERT_EQ(4u, log.size());
            EXPECT_NE(std::string::npos, log[2].find("Release"));
        }
    }
    for (HostRecord* record = manager_->FirstHost(); record != nullptr; record = record->next) {
        EXPECT_NE(nullptr, record->host);
        EXPECT_NE(nullptr, record->keyName);
        for (PluginRecord* loaded = record->plugins; loaded != nullptr; loaded = loaded->next) {
            EXPECT_NE(nullptr, loaded->library);
            EXPECT_NE(nullptr, loaded->plugin);
            EXPECT_STREQ("RecPlugin.dll,1,arg", loaded->name);
            EXPECT_STREQ("arg", loaded->arguments);
        }
    }
}

}  // namespace

namespace {

// Two folders beside the program whose Cyrillic names the code page turns
// into the same "?????", each holding a different library under one file
// name: each reference, read from the plugin map, loads its own.
TEST_F(PluginLoading, LibrariesInFoldersOfAnyScriptLoadFromTheirOwnFolder) {
    const std::wstring program = WideText(ProgramPath(""));
    const std::wstring alpha = program + L"\x0410\x043B\x044C\x0444\x0430";  // Альфа
    const std::wstring omega = program + L"\x041E\x043C\x0435\x0433\x0430";  // Омега
    ASSERT_EQ(AnsiText(alpha), AnsiText(omega));
    for (const std::wstring& folder : {alpha, omega}) CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring alphaLibrary = alpha + L"\\Plugin.dll", omegaLibrary = omega + L"\\Plugin.dll";
    ASSERT_TRUE(CopyFileW((program + L"RecPlugin.dll").c_str(), alphaLibrary.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((program + L"CPlugin.dll").c_str(), omegaLibrary.c_str(), FALSE));
    auto map = [](const wchar_t* name, const std::wstring& reference) {
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kPluginMapPath));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, name, 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(reference.c_str()),
                                                static_cast<DWORD>(reference.size() * sizeof(WCHAR))));
    };
    map(L"omega", omegaLibrary + L",0");
    map(L"alpha", alphaLibrary + L",1");
    PluginHost* host = StartWithOneHost();
    ASSERT_NE(nullptr, host);
    EXPECT_EQ(S_OK, manager_->LoadPlugin(host, "omega"));
    EXPECT_EQ(S_OK, manager_->LoadPlugin(host, "alpha"));
    std::vector<std::wstring> loaded;
    for (int i = 0; PluginRecord* record = PluginAt(manager_, 0, i); ++i) {
        WCHAR path[MAX_PATH] = L"";
        GetModuleFileNameW(record->library, path, MAX_PATH);
        loaded.push_back(path);
    }
    EXPECT_EQ((std::vector<std::wstring>{omegaLibrary, alphaLibrary}), loaded);
    StopManager();
    WaitForReleases();
    for (const std::wstring& folder : {alpha, omega}) {
        DeleteFileW((folder + L"\\Plugin.dll").c_str());
        RemoveDirectoryW(folder.c_str());
    }
}

}  // namespace
