// Logon programs named in every script: a Startup folder whose own name is
// Cyrillic, holding programs and a shortcut named in Cyrillic, Greek and
// Chinese (two of them "?????" alike in the code page), and a Run value
// whose command line names such a program with such an argument. Each runs
// once, itself.
#include "startup/startup_runner.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "core/scoped.h"
#include "startup/tests/startup_scene.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

const char kFolder[] = "\xD0\x90\xD0\xB2\xD1\x82\xD0\xBE\xD0\xB7\xD0\xB0\xD0\xBF\xD1\x83\xD1\x81\xD0\xBA";  // Автозапуск
const char kAlpha[] = "\xD0\x90\xD0\xBB\xD1\x8C\xD1\x84\xD0\xB0";    // Альфа
const char kOmega[] = "\xD0\x9E\xD0\xBC\xD0\xB5\xD0\xB3\xD0\xB0";    // Омега
const char kGreek[] = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";    // Ωμέγα
const char kChinese[] = "\xE7\xA8\x8B\xE5\xBA\x8F";                  // 程序
const char kArgument[] = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // привет

bool SetWide(HKEY root, const char* path, const wchar_t* name, const std::wstring& data) {
    ScopedKey key;
    if (key.Create(root, path) != ERROR_SUCCESS) return false;
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>((data.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

size_t CountFile(const std::vector<RecorderEntry>& log, const std::string& name) {
    size_t count = 0;
    for (const RecorderEntry& entry : log)
        if (entry.FileName() == name) ++count;
    return count;
}

TEST(StartupUnicode, ProgramsOfEveryScriptRunOnceEach) {
    StartupScene scene;
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    std::wstring folder = WideText(scene.Root()) + L"\\" + Utf8Wide(kFolder);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring recorder = WideText(StartupScene::RecorderPath());
    for (const char* name : {kAlpha, kOmega, kGreek})
        ASSERT_TRUE(CopyFileW(recorder.c_str(), (folder + L"\\" + Utf8Wide(name) + L".exe").c_str(), FALSE));
    {
        ComScope com;
        ASSERT_TRUE(MakeShortcutW(folder + L"\\" + Utf8Wide(kChinese) + L".lnk", recorder,
                                  L"shortcut " + Utf8Wide(kChinese)));
    }
    // Saving a shortcut starts Wine's menu builder, which puts back the
    // real Shell Folders: once it has ended the test's are set.
    ASSERT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
    // The Run value names a program in the Cyrillic folder and a Cyrillic
    // argument; its own name is Greek.
    std::wstring runProgram = folder + L"\\" + Utf8Wide(kGreek) + L".exe";
    ASSERT_TRUE(SetWide(HKEY_CURRENT_USER, kRunKey, Utf8Wide(kGreek).c_str(),
                        L"\"" + runProgram + L"\" " + Utf8Wide(kArgument)));
    ASSERT_TRUE(SetWide(HKEY_LOCAL_MACHINE, kShellFoldersKey, L"Common Startup", WideText(scene.CommonFolder())));
    ASSERT_TRUE(SetWide(HKEY_CURRENT_USER, kShellFoldersKey, L"Startup", folder));

    HWND owner = CreateWindowExA(0, "STATIC", "startup owner", WS_POPUP, 0, 0, 1, 1, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_EQ(S_OK, StartupRunner(owner));
    // The folder's three programs, the shortcut, and the Run value's.
    std::vector<RecorderEntry> log = scene.WaitForEntries(5);
    ASSERT_TRUE(ProcessCounter::WaitUntilChildrenEnd());
    log = scene.Log();
    DestroyWindow(owner);
    EXPECT_EQ(5u, log.size());
    EXPECT_EQ(1u, CountFile(log, std::string(kAlpha) + ".exe"));
    EXPECT_EQ(1u, CountFile(log, std::string(kOmega) + ".exe"));
    EXPECT_EQ(2u, CountFile(log, std::string(kGreek) + ".exe")) << "from the folder and from Run";
    EXPECT_EQ(1u, scene.Count("shortcut " + std::string(kChinese)));
    EXPECT_EQ(1u, scene.Count(kArgument));
    for (const RecorderEntry& entry : log)
        if (entry.arguments == kArgument)
            EXPECT_EQ(WideUtf8(runProgram), entry.path);
}

}  // namespace
