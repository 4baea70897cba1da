// The tree follows its folders while the shell runs: what was added, removed
// or renamed in a folder already read is there (or gone) the next time Find
// answers its top-level folder, at any depth; the entries that stayed keep
// their records, and the records of those that went stay readable.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "launch/tests/launch_fixture.h"

namespace {

constexpr BYTE kFlags = HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT;
constexpr UINT kModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;

bool KeyFree(BYTE key) {
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    bool free = RegisterHotKey(probe, 9, kModifiers, key) != FALSE;
    if (free) UnregisterHotKey(probe, 9);
    DestroyWindow(probe);
    return free;
}

// Names below a node, depth first: "name/" for folders, "{...}" their children.
std::string Names(const LaunchNode* first) {
    std::string text;
    for (const LaunchNode* node = first; node != nullptr; node = node->next) {
        text += std::string(node->name ? node->name : "?") + (node->isFolder ? "/" : "") + ";";
        if (node->firstChild != nullptr) text += "{" + Names(node->firstChild) + "}";
    }
    return text;
}

struct Followed : ::testing::Test {
    void SetUp() override {
        MakeFolder(tools / "Deep");
        MakeFolder(tools / "Deep\\Deeper");
        MakeFile(tools / "Deep\\Deeper\\Old.txt");
        MakeFile(tools / "alpha.txt");
        MakeFile(tools / "Beta.txt");
        MakeFolder(tools / "Gone");
        MakeFile(tools / "Gone\\Inside.txt");
        MakeShortcut(tools / "Keyed.lnk", MarkProgram(), "", MAKEWORD(VK_F9, kFlags));
        MakeFile(start / "One.txt");
        values.Set("Tools", tools.Path());
        values.Set("Start", start.Path());
        values.Set("Drives", "");
        ASSERT_EQ(S_OK, manager.Start());
        tree = manager.Get();
    }
    LaunchNode* Find(const char* name) {
        LaunchNode* node = nullptr;
        EXPECT_EQ(S_OK, tree->Find(name, &node));
        return node;
    }
    TempFolder tools, start;
    LaunchValues values;
    StartedManager manager;
    ShellTree* tree = nullptr;
};

TEST_F(Followed, WhatChangedInAFolderAtAnyDepthIsThereAtTheNextFind) {
    LaunchNode* top = Find("Tools");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ("Deep/;{Deeper/;{Old;}}Gone/;{Inside;}alpha;Beta;Keyed;", Names(top->firstChild));
    LaunchNode* deep = Child(top, "Deep");
    LaunchNode* alpha = Child(top, "alpha");
    LaunchNode* gone = Child(top, "Gone");
    ASSERT_TRUE(deep && alpha && gone);
    EXPECT_FALSE(KeyFree(VK_F9));

    // Three folders deep, a new folder with its own entries, a removal, a
    // rename, and a whole folder gone.
    ASSERT_TRUE(MakeFile(tools / "Deep\\Deeper\\New.txt"));
    ASSERT_TRUE(MakeFolder(tools / "Deep\\Fresh"));
    ASSERT_TRUE(MakeFolder(tools / "Deep\\Fresh\\Inner"));
    ASSERT_TRUE(MakeFile(tools / "Deep\\Fresh\\Inner\\Item.txt"));
    ASSERT_TRUE(DeleteFileA((tools / "alpha.txt").c_str()));
    ASSERT_TRUE(MoveFileA((tools / "Beta.txt").c_str(), (tools / "Gamma.txt").c_str()));
    ASSERT_TRUE(DeleteFileA((tools / "Gone\\Inside.txt").c_str()));
    ASSERT_TRUE(RemoveDirectoryA((tools / "Gone").c_str()));
    ASSERT_TRUE(DeleteFileA((tools / "Keyed.lnk").c_str()));

    EXPECT_EQ(top, Find("Tools"));
    EXPECT_EQ("Deep/;{Deeper/;{New;Old;}Fresh/;{Inner/;{Item;}}}Gamma;", Names(top->firstChild));
    // What stayed is the same record; what went can still be read.
    EXPECT_EQ(deep, Child(top, "Deep"));
    EXPECT_STREQ("alpha", alpha->name);
    EXPECT_STREQ(L"Gone", LaunchNodeWide(gone)->name);
    // The removed shortcut's combination goes back to other programs.
    EXPECT_TRUE(KeyFree(VK_F9));

    // Nothing changed: the same tree again.
    EXPECT_EQ(top, Find("Tools"));
    EXPECT_EQ("Deep/;{Deeper/;{New;Old;}Fresh/;{Inner/;{Item;}}}Gamma;", Names(top->firstChild));
}

TEST_F(Followed, ANewShortcutsHotkeyIsRegisteredAndRunsIt) {
    ASSERT_NE(nullptr, Find("Tools"));
    ASSERT_TRUE(MakeFolder(tools / "Deep\\Keys"));
    const std::string mark = tools / "keyed.mark";
    ASSERT_TRUE(MakeShortcut(tools / "Deep\\Keys\\Later.lnk", MarkProgram(), mark, MAKEWORD(VK_F8, kFlags)));
    EXPECT_TRUE(KeyFree(VK_F8));
    ASSERT_NE(nullptr, Find("Tools"));
    EXPECT_FALSE(KeyFree(VK_F8));
    bool ran = false;
    for (LONG id = 0; id < manager->HotkeyCount(); ++id)
        if (manager->ExecuteHotkey(id, WM_HOTKEY) == S_OK) ran = true;
    EXPECT_TRUE(ran);
    std::string content;
    EXPECT_TRUE(WaitForMark(mark, &content));
}

TEST_F(Followed, AStartFolderStaysFlat) {
    LaunchNode* first = Find("Start");
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(MakeFolder(start / "Folder"));
    ASSERT_TRUE(MakeFile(start / "Folder\\Below.txt"));
    ASSERT_TRUE(MakeFile(start / "Two.txt"));
    EXPECT_EQ(first, Find("Start"));
    EXPECT_EQ("One;Two;", Names(first->firstChild));
}

}  // namespace
