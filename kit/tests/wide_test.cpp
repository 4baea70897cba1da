// The wide text addition of the contract seen from plain C: the C header
// lays the wide forms out where the C++ header does, and a C reader gets
// the real launch tree's names whole through them beside their ANSI forms.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>

#include "core/config_map.h"
#include "core/scoped.h"
#include "kit/shell_api.h"
#include "kit/tests/wide_records.h"
#include "launch/launch_manager.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/windows.h"

namespace {

// Each figure is checked twice: against what the C++ compiler makes of the header here, and
// against a written number, so a change that moves both headers alike still fails. The table's
// order is the field numbering of CWideOffset.
TEST(WideRecords, TheCHeaderLaysThemOutAsTheCppOne) {
    const unsigned expected[] = {
        offsetof(LaunchNodeW, name), offsetof(LaunchNodeW, path), offsetof(LaunchNodeW, arguments),
        sizeof(LaunchNodeW),         offsetof(TaskItemW, title),  sizeof(TaskItemW),
        offsetof(TrayIconW, tip),    sizeof(TrayIconW),           offsetof(TrayBalloonW, title),
        offsetof(TrayBalloonW, text), sizeof(TrayBalloonW),       offsetof(PluginRecordW, name),
        sizeof(PluginRecordW),       PLUGIN_MSG_TITLEW};
    // The numbers hold for a 32-bit build with 4-byte pointers: LaunchNodeW's name at 40, path at
    // 44 and arguments at 48 end the record at 52.
    const unsigned fixed[] = {40, 44, 48, 52, 24, 28, 20, 24, 28, 32, 36, 24, 28, WM_USER + 111};
    // The count must match both tables and the cases of CWideOffset. A number without a case gives
    // 0, which equals no entry of fixed.
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(expected[i], CWideOffset(i)) << i;
        EXPECT_EQ(fixed[i], CWideOffset(i)) << i;
    }
    EXPECT_EQ(3, CORVANE_WIDE_TEXT_REVISION);
    EXPECT_GE(CORVANE_CONTRACT_REVISION, CORVANE_WIDE_TEXT_REVISION);
}

TEST(WideRecords, ACReaderGetsTheLaunchTreesNamesWhole) {
    // Taken before the key is deleted below, while it still holds the user's own values.
    RegistrySnapshot saved(HKEY_CURRENT_USER, kLaunchPath);
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"corvane-wide-" + std::to_wstring(GetCurrentProcessId());
    // Written as escapes, so the name does not depend on the encoding the compiler assumes for the
    // source.
    const std::wstring name = L"\x041F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0430";  // Программа
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\" + name + L".txt";
    // The temporary ends with this statement, so the file, opened without sharing, is not held
    // while the tree is read.
    ScopedHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    {
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kLaunchPath));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"Programs", 0, REG_SZ,
                                                reinterpret_cast<const BYTE*>(folder.c_str()),
                                                static_cast<DWORD>(folder.size() * sizeof(WCHAR))));
    }
    LaunchManager* manager = new LaunchManager;
    HWND owner = MakeTestWindow("WideRecordsOwner", DefWindowProcA);
    ASSERT_EQ(S_OK, manager->Start(GetModuleHandleA(nullptr), owner));
    manager->ReadAll();
    ShellTree* tree = manager;
    LaunchNode* programs = nullptr;
    ASSERT_EQ(S_OK, tree->Find("Programs", &programs));
    ASSERT_NE(nullptr, programs->firstChild);
    // The folder holds a single file, so the first child is its node.
    const void* node = programs->firstChild;
    ASSERT_NE(nullptr, CWideLaunchName(node));
    // The name comes without the extension, while the path below keeps ".txt".
    EXPECT_EQ(name, std::wstring(CWideLaunchName(node)));
    EXPECT_EQ(file, std::wstring(CWideLaunchPath(node)));
    // The ANSI bytes depend on the system's code page, so the expected text is converted at run
    // time.
    EXPECT_EQ(AnsiText(name), std::string(CAnsiLaunchName(node)));
    manager->Stop();
    DestroyWindow(owner);
    // The file goes first, as RemoveDirectoryW removes only an empty folder.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

}  // namespace
