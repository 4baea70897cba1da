// Names in every script: a Launch folder whose own name, subfolders and
// shortcuts are Cyrillic, Greek, Chinese and beyond the basic plane is
// listed with its wide names whole, ordered as the user's locale orders
// them, and each entry starts its own program, also two names that the code
// page turns into the same string of "?".
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "core/config_map.h"
#include "core/scoped.h"
#include "launch/tests/launch_fixture.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

// Spelled in UTF-8.
const char kAlpha[] = "\xD0\x90\xD0\xBB\xD1\x8C\xD1\x84\xD0\xB0";    // Альфа
const char kOmega[] = "\xD0\x9E\xD0\xBC\xD0\xB5\xD0\xB3\xD0\xB0";    // Омега
const char kGreek[] = "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";    // Ωμέγα
const char kChinese[] = "\xE7\xA8\x8B\xE5\xBA\x8F";                  // 程序
const char kClef[] = "\xF0\x9D\x84\x9E Notes";                       // 𝄞 Notes
const char kFolder[] = "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";   // Папка
const char kRoot[] = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B";  // Программы

std::wstring W(const char* utf8) {
    return Utf8Wide(utf8);
}

std::wstring Quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

void SetLaunchValue(const std::wstring& name, const std::wstring& data) {
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, kLaunchPath));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>(data.size() * sizeof(WCHAR))));
}

// A Programs folder named in Cyrillic holding shortcuts of every script to
// the mark program, each leaving its own mark, and a Cyrillic subfolder.
class LaunchUnicode : public ::testing::Test {
protected:
    void SetUp() override {
        root = WideText(temp.Path()) + L"\\" + W(kRoot);
        ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((root + L"\\" + W(kFolder)).c_str(), nullptr));
        const char* names[] = {kAlpha, kOmega, kGreek, kChinese, kClef};
        for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i)
            ASSERT_TRUE(Shortcut(root, names[i], "mark" + std::to_string(i)));
        ASSERT_TRUE(Shortcut(root + L"\\" + W(kFolder), "Beta", "inner"));
        SetLaunchValue(L"Programs", root);
        ASSERT_EQ(S_OK, manager.Start());
        ASSERT_EQ(S_OK, manager->Find("Programs", &programs));
    }
    bool Shortcut(const std::wstring& folder, const char* name, const std::string& mark,
                  WORD hotkey = 0) {
        std::wstring markPath = WideText(marks / mark);
        return MakeShortcutW(folder + L"\\" + W(name) + L".lnk", WideText(MarkProgram()),
                             Quoted(markPath) + L" ran " + WideText(mark), hotkey);
    }
    static const LaunchNodeW* Wide(const LaunchNode* node) { return LaunchNodeWide(node); }
    const LaunchNode* Named(const LaunchNode* folder, const char* name) const {
        for (LaunchNode* child : Siblings(folder->firstChild))
            if (Wide(child)->name != nullptr && W(name) == Wide(child)->name) return child;
        return nullptr;
    }
    // Runs the entry and answers the mark it left.
    std::string Run(const LaunchNode* node, const std::string& mark) {
        if (node == nullptr) return "(no entry)";
        if (manager->Execute(const_cast<LaunchNode*>(node), WM_COMMAND) != S_OK) return "(not started)";
        std::string content;
        if (!WaitForMark(marks / mark, &content)) return "(no mark)";
        return content;
    }

    TempFolder temp, marks;
    std::wstring root;
    LaunchValues values;
    StartedManager manager;
    LaunchNode* programs = nullptr;
};

TEST_F(LaunchUnicode, ListsEveryNameWholeBesideItsAnsiForm) {
    std::vector<std::wstring> names;
    for (LaunchNode* child : Siblings(programs->firstChild)) {
        const LaunchNodeW* wide = Wide(child);
        ASSERT_NE(nullptr, wide->name);
        ASSERT_NE(nullptr, wide->path);
        names.push_back(wide->name);
        // The ANSI texts stay the platform's conversion of the wide ones.
        EXPECT_EQ(AnsiText(wide->name), child->name);
        EXPECT_EQ(AnsiText(wide->path), child->path);
        // The wide path names the very file.
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(wide->path)) << WideUtf8(wide->path);
        EXPECT_EQ(nullptr, wide->arguments);
    }
    std::vector<std::wstring> expected = {W(kFolder), W(kAlpha), W(kOmega), W(kGreek), W(kChinese),
                                          W(kClef)};
    std::vector<std::wstring> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, sorted);
    EXPECT_EQ(W(kFolder), names.at(0)) << "folders first";
    EXPECT_EQ(root + L"\\" + W(kFolder), Wide(programs->firstChild)->path);
    const LaunchNode* inner = Named(programs->firstChild, "Beta");
    ASSERT_NE(nullptr, inner);
    EXPECT_EQ(root + L"\\" + W(kFolder) + L"\\Beta.lnk", Wide(inner)->path);
    // The top-level folder's own path, read from the registry, is whole too.
    EXPECT_EQ(root, Wide(programs)->path);
}

TEST_F(LaunchUnicode, OrdersNamesAsTheUsersLocaleDoes) {
    // Latin, then Greek, then Cyrillic in its alphabet's order.
    std::vector<std::wstring> order;
    for (LaunchNode* child : Siblings(programs->firstChild)) {
        std::wstring name = Wide(child)->name;
        if (name == W(kAlpha) || name == W(kOmega) || name == W(kGreek)) order.push_back(name);
    }
    EXPECT_EQ((std::vector<std::wstring>{W(kGreek), W(kAlpha), W(kOmega)}), order);
}

TEST_F(LaunchUnicode, TwoNamesOfOneLengthStartEachItsOwnProgram) {
    // Both names are "?????" in the code page.
    ASSERT_EQ(AnsiText(W(kAlpha)), AnsiText(W(kOmega)));
    EXPECT_EQ("ran mark1", Run(Named(programs, kOmega), "mark1"));
    EXPECT_EQ("ran mark0", Run(Named(programs, kAlpha), "mark0"));
    EXPECT_EQ("ran mark2", Run(Named(programs, kGreek), "mark2"));
    EXPECT_EQ("ran mark3", Run(Named(programs, kChinese), "mark3"));
    EXPECT_EQ("ran mark4", Run(Named(programs, kClef), "mark4"));
    EXPECT_EQ("ran inner", Run(Named(Named(programs, kFolder), "Beta"), "inner"));
}

TEST_F(LaunchUnicode, ShortcutHotkeysOfSuchNamesAreRegisteredAndRun) {
    manager.Stop();
    ASSERT_TRUE(Shortcut(root, kClef, "keyed", MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT)));
    StartedManager again;
    ASSERT_EQ(S_OK, again.Start());
    LaunchNode* folder = nullptr;
    ASSERT_EQ(S_OK, again->Find("Programs", &folder));
    const LaunchNode* keyed = Named(folder, kClef);
    ASSERT_NE(nullptr, keyed);
    EXPECT_EQ(static_cast<UINT>('K'), keyed->hotkeyKey);
    EXPECT_EQ(static_cast<UINT>(MOD_CONTROL | MOD_ALT), keyed->hotkeyModifiers);
    ASSERT_EQ(1, again->HotkeyCount());
    EXPECT_EQ(S_OK, again->ExecuteHotkey(0, WM_HOTKEY));
    std::string content;
    ASSERT_TRUE(WaitForMark(marks / "keyed", &content));
    EXPECT_EQ("ran keyed", content);
}

}  // namespace
