// Icons and hotkeys of real files: shortcuts made through the platform's
// shell-link interface.
#include "platform/brisel.h"
#include "core/scoped.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/icons.h"

namespace {

// The process id in the name keeps test programs running at the same time out of each other's
// files. The result of CreateDirectoryA is not looked at, so a folder that already exists is
// simply used again; each test in this process gets the same one.
std::string TempFolder() {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string folder = std::string(path) + "brisel_files_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// The running test program serves as a file that surely exists, both as a shortcut target and as a
// source of icons.
std::string SelfPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// GoogleTest builds a new fixture for each test, so the ComScope member is constructed before
// SetUp and lasts until the test body is over. The shell-link calls in the bodies run within its
// lifetime.
class Files : public ::testing::Test {
protected:
    void SetUp() override { folder = TempFolder(); }
    ComScope com;
    std::string folder;
};

// One row: the word written into the shortcut (virtual key in the low byte, HOTKEYF_ flags in the
// high byte) and the MOD_ flags and key expected back. The name also becomes the shortcut's file
// name, so it must be valid and unique as one.
struct HotkeyCase {
    const char* name;
    WORD stored;
    UINT modifiers;
    UINT key;
};

// GoogleTest finds this by argument lookup and shows the row's name in its messages instead of the
// raw bytes of the struct.
void PrintTo(const HotkeyCase& row, std::ostream* os) { *os << row.name; }

// Files already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ShortcutHotkeys : public Files, public ::testing::WithParamInterface<HotkeyCase> {};

TEST_P(ShortcutHotkeys, ReportedInRegisterHotKeyForm) {
    const HotkeyCase& row = GetParam();
    std::string path = folder + "\\" + row.name + ".lnk";
    ASSERT_TRUE(MakeShortcut(path, SelfPath(), "", row.stored));
    // 99 is not expected by any row, so the row without a hotkey passes only if the call really
    // writes zeros.
    UINT modifiers = 99, key = 99;
    EXPECT_EQ(S_OK, GetHotKeyForFile(path.c_str(), &modifiers, &key));
    EXPECT_EQ(row.modifiers, modifiers);
    EXPECT_EQ(row.key, key);
    DeleteFileA(path.c_str());
}

// ShiftF5 is stored as 0x0174 and must come back as MOD_SHIFT (4) with key 0x74. A plain copy of
// the flag byte would give 1, which is MOD_ALT. The last row shows that a readable shortcut
// without a hotkey is still S_OK.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortcutHotkeys,
    ::testing::Values(HotkeyCase{"CtrlAltK", MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT),
                                 MOD_CONTROL | MOD_ALT, 'K'},
                      HotkeyCase{"ShiftF5", MAKEWORD(VK_F5, HOTKEYF_SHIFT), MOD_SHIFT, VK_F5},
                      HotkeyCase{"AllThree", MAKEWORD('9', HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT),
                                 MOD_SHIFT | MOD_CONTROL | MOD_ALT, '9'},
                      HotkeyCase{"None", 0, 0, 0}),
    [](const ::testing::TestParamInfo<HotkeyCase>& info) { return std::string(info.param.name); });

TEST_F(Files, OnlyShortcutsCarryHotkeys) {
    std::string text = folder + "\\notes.txt";
    // The wrapper is a temporary destroyed at the end of this statement; the test needs only the
    // empty file, not an open handle.
    ScopedHandle(CreateFileA(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    UINT modifiers = 99, key = 99;
    // A file that is no shortcut answers S_FALSE, which is 1 and so not a failure code. The
    // unreadable shortcut below must give a negative one.
    EXPECT_GE(GetHotKeyForFile(text.c_str(), &modifiers, &key), 0);
    EXPECT_EQ(0u, modifiers);
    EXPECT_EQ(0u, key);
    // A shortcut that cannot be read has no hotkey either.
    std::string missing = folder + "\\missing.lnk";
    modifiers = key = 99;
    EXPECT_LT(GetHotKeyForFile(missing.c_str(), &modifiers, &key), 0);
    EXPECT_EQ(0u, key);
    EXPECT_EQ(E_INVALIDARG, GetHotKeyForFile(nullptr, &modifiers, &key));
    DeleteFileA(text.c_str());
}

TEST_F(Files, IconsOfFilesAndFolders) {
    for (const std::string& path : {SelfPath(), folder}) {
        HICON large = nullptr, small = nullptr;
        EXPECT_EQ(S_OK, GetIconForFile(path.c_str(), &large, &small)) << path;
        EXPECT_NE(nullptr, large) << path;
        EXPECT_NE(nullptr, small) << path;
        // The caller owns them.
        if (large) {
            EXPECT_TRUE(DestroyIcon(large));
        }
        if (small) {
            EXPECT_TRUE(DestroyIcon(small));
        }
    }
    // The outputs start as a non-null dummy value, so the null checks below prove that the call
    // clears them when it finds no icon.
    HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
    std::string missing = folder + "\\no such file.exe";
    EXPECT_EQ(S_FALSE, GetIconForFile(missing.c_str(), &large, &small));
    EXPECT_EQ(nullptr, large);
    EXPECT_EQ(nullptr, small);
}

TEST_F(Files, IconsAreTheImagesThePlatformGivesInEachSize) {
    std::string shortcut = folder + "\\Self.lnk", document = folder + "\\notes.txt";
    ASSERT_TRUE(MakeShortcut(shortcut, SelfPath()));
    ScopedHandle(CreateFileA(document.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // The shortcut matters most: the platform may draw its large icon apart
    // from its small one (Wine puts the arrow on the large one only).
    for (const std::string& path : {shortcut, document, folder, SelfPath()}) {
        SCOPED_TRACE(path);
        ScopedIcon large, small;
        // ASSERT rather than EXPECT, since the comparisons below need both icons.
        ASSERT_EQ(S_OK, GetIconForFile(path.c_str(), large.Out(), small.Out()));
        EXPECT_TRUE(PlatformFileImage(path.c_str(), SHGFI_LARGEICON) == ReadIconImage(large));
        EXPECT_TRUE(PlatformFileImage(path.c_str(), SHGFI_SMALLICON) == ReadIconImage(small));
        // 32 and 16 pixels are the shell's large and small icon sizes at 96 DPI.
        EXPECT_EQ(32, ReadIconImage(large).width);
        EXPECT_EQ(16, ReadIconImage(small).width);
    }
    DeleteFileA(shortcut.c_str());
    DeleteFileA(document.c_str());
}

}  // namespace

namespace {

// A shortcut and a document named in Cyrillic: the wide calls find them by
// their names; the ANSI calls, given the code page's "?????", do not.
TEST_F(Files, WideCallsFindFilesNamedInAnyScript) {
    const std::wstring base = WideText(folder) + L"\\";
    const std::wstring link = base + L"\x0410\x043B\x044C\x0444\x0430.lnk";     // Альфа.lnk
    const std::wstring text = base + L"\x041E\x043C\x0435\x0433\x0430.txt";     // Омега.txt
    ASSERT_TRUE(MakeShortcutW(link, WideText(SelfPath()), L"", MAKEWORD('J', HOTKEYF_CONTROL | HOTKEYF_ALT)));
    ScopedHandle(CreateFileW(text.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr));
    UINT modifiers = 0, key = 0;
    // The extension test looks only at the text from the last dot, so the Cyrillic name does not
    // matter to it; the rest of the path must reach the shell link unchanged.
    EXPECT_EQ(S_OK, GetHotKeyForFileW(link.c_str(), &modifiers, &key));
    EXPECT_EQ(static_cast<UINT>('J'), key);
    EXPECT_EQ(static_cast<UINT>(MOD_CONTROL | MOD_ALT), modifiers);
    EXPECT_EQ(E_INVALIDARG, GetHotKeyForFileW(nullptr, &modifiers, &key));
    ScopedIcon large, small;
    EXPECT_EQ(S_OK, GetIconForFileW(text.c_str(), large.Out(), small.Out()));
    EXPECT_NE(nullptr, large.Get());
    EXPECT_NE(nullptr, small.Get());
    EXPECT_EQ(E_INVALIDARG, GetIconForFileW(nullptr, large.Out(), small.Out()));
    DeleteFileW(link.c_str());
    DeleteFileW(text.c_str());
}

TEST(WideStrings, CopiesAndTheCodePagesBestConversion) {
    const WCHAR name[] = L"\x041F\x0440\x0438\x0432\x0435\x0442 caf\x00E9";  // Привет café
    LPWSTR copy = AllocWideString(name);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ(name, copy);
    // This compares addresses, not text: the copy must be a block of its own.
    EXPECT_NE(name, copy);
    FreeWideString(copy);
    LPSTR ansi = AllocAnsiString(name);
    ASSERT_NE(nullptr, ansi);
    // The name has 11 characters. In UTF-8 it takes 18 bytes and a terminator, so 64 leaves ample
    // room.
    char expected[64];
    WideCharToMultiByte(CP_ACP, 0, name, -1, expected, sizeof(expected), nullptr, nullptr);
    EXPECT_STREQ(expected, ansi) << "the platform's own conversion";
    FreeString(ansi);
    EXPECT_EQ(nullptr, AllocWideString(nullptr));
    EXPECT_EQ(nullptr, AllocAnsiString(nullptr));
    // Releasing null must do nothing, so callers can pass on a failed allocation unchecked.
    FreeWideString(nullptr);
}

}  // namespace
