// Shortcut hotkeys: made through the platform's shell link, registered for
// the owner window while the tree is built, and run by identifier.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <climits>

#include "launch/tests/launch_fixture.h"
#include "tests/support/keys.h"
#include "tests/support/wait.h"

namespace {

constexpr BYTE kFlags = HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT;
constexpr UINT kModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;

// 51 distinct keys: A to Z, 0 to 9, F1 to F15.
BYTE KeyOf(int i) {
    if (i < 26) return static_cast<BYTE>('A' + i);
    if (i < 36) return static_cast<BYTE>('0' + i - 26);
    return static_cast<BYTE>(VK_F1 + i - 36);
}

std::string Quoted(const std::string& text) {
    return std::string(1, '"') + text + '"';
}

struct Shortcut {
    std::string path;
    BYTE key;
};

// 51 shortcuts with hotkeys, some in a subfolder, between files without:
// each runs the mark program with its own mark.
struct HotkeyFolder {
    TempFolder root;
    TempFolder marks;
    HotkeyFolder() {
        MakeFolder(root / "Sub");
        for (int i = 0; i < 51; ++i) {
            std::string folder = i % 4 == 3 ? root / "Sub" : root.Path();
            std::string number = std::to_string(i);
            MakeShortcut(folder + "\\Key" + number + ".lnk", MarkProgram(),
                         Quoted(Mark(i)) + " key " + number, MAKEWORD(KeyOf(i), kFlags));
            MakeFile(folder + "\\Plain" + number + ".txt");
        }
        MakeShortcut(root / "NoKey.lnk", MarkProgram(), Quoted(marks / "none"));
    }
    std::string Mark(int i) const { return marks / ("mark" + std::to_string(i)); }
    // The shortcuts with hotkeys in scan order: value by value, depth first
    // through each folder in the order the file system gives.
    std::vector<Shortcut> ScanOrder() const {
        std::vector<Shortcut> order;
        Walk(root.Path(), &order);
        return order;
    }
    void Walk(const std::string& folder, std::vector<Shortcut>* order) const {
        for (const std::string& name : FolderOrder(folder)) {
            std::string path = folder + "\\" + name;
            if (name.rfind("Key", 0) == 0)
                order->push_back({path, KeyOf(std::stoi(name.substr(3)))});
            if (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) Walk(path, order);
        }
    }
};

// A window of another owner, to probe which combinations are taken.
struct ProbeWindow {
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ~ProbeWindow() { DestroyWindow(window); }
    // True when the combination is held by someone else.
    bool Taken(BYTE key) {
        if (RegisterHotKey(window, 7, kModifiers, key)) {
            UnregisterHotKey(window, 7);
            return false;
        }
        EXPECT_EQ(static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED), GetLastError());
        return true;
    }
};

LaunchNode* FindByPath(LaunchNode* first, const std::string& path) {
    for (LaunchNode* node : Siblings(first)) {
        if (node->path && path == node->path) return node;
        if (LaunchNode* inside = FindByPath(node->firstChild, path)) return inside;
    }
    return nullptr;
}

class LaunchHotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        values.Set("Keys", folder.root.Path());
        ASSERT_EQ(S_OK, manager.Start());
        order = folder.ScanOrder();
        ASSERT_EQ(51u, order.size());
    }
    HotkeyFolder folder;
    LaunchValues values;
    StartedManager manager;
    std::vector<Shortcut> order;
    ProbeWindow probe;
};

TEST_F(LaunchHotkeys, FirstFiftyInScanOrderAreRegisteredAsZeroToFortyNine) {
    EXPECT_EQ(50, manager->HotkeyCount());
    for (int id = 0; id < 50; ++id) {
        SCOPED_TRACE(order[id].path);
        EXPECT_TRUE(probe.Taken(order[id].key));
        // Identifier id holds exactly this combination: freeing it frees the keys.
        EXPECT_TRUE(UnregisterHotKey(manager.Owner(), id));
        EXPECT_FALSE(probe.Taken(order[id].key));
    }
    EXPECT_FALSE(UnregisterHotKey(manager.Owner(), 50));
}

TEST_F(LaunchHotkeys, FiftyFirstKeepsItsFieldsWithoutRegistration) {
    LaunchNode* node = FindByPath(manager->TopLevel()->firstChild, order[50].path);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(kModifiers, node->hotkeyModifiers);
    EXPECT_EQ(order[50].key, node->hotkeyKey);
    EXPECT_FALSE(probe.Taken(order[50].key));
    LaunchNode* none = FindByPath(manager->TopLevel()->firstChild, folder.root / "NoKey.lnk");
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->hotkeyKey);
    EXPECT_EQ(0u, none->hotkeyModifiers);
}

// Stop gives the combinations back while the owner window still exists.
TEST_F(LaunchHotkeys, StopReleasesTheCombinations) {
    EXPECT_TRUE(probe.Taken(order[0].key));
    EXPECT_EQ(S_OK, manager.Stop());
    ASSERT_TRUE(IsWindow(manager.Owner()));
    for (int id = 0; id < 50; ++id) EXPECT_FALSE(probe.Taken(order[id].key)) << order[id].path;
}

TEST_F(LaunchHotkeys, EveryIdentifierRunsItsOwnShortcut) {
    ExecuteRecorder recorder;
    for (LONG id = 0; id < 50; ++id) EXPECT_EQ(S_OK, manager->ExecuteHotkey(id, WM_HOTKEY));
    ASSERT_EQ(50u, recorder.Calls().size());
    for (size_t id = 0; id < 50; ++id) {
        EXPECT_EQ(order[id].path, recorder.Calls()[id].file);
        EXPECT_FALSE(recorder.Calls()[id].hasParameters);
    }
}

TEST_F(LaunchHotkeys, IdentifierOutsideTheTableRunsNothing) {
    ExecuteRecorder recorder;
    for (LONG id : {50L, 51L, -1L, LONG_MIN, LONG_MAX})
        EXPECT_EQ(S_FALSE, manager->ExecuteHotkey(id, WM_HOTKEY)) << id;
    EXPECT_TRUE(recorder.Calls().empty());
}

TEST_F(LaunchHotkeys, OtherMessageIsNotActedOn) {
    ExecuteRecorder recorder;
    EXPECT_EQ(E_NOTIMPL, manager->ExecuteHotkey(0, WM_RBUTTONUP));
    EXPECT_TRUE(recorder.Calls().empty());
}

// The key combination pressed: WM_HOTKEY reaches the owner window with the
// identifier, and the shortcut's program really runs.
TEST_F(LaunchHotkeys, PressedHotkeyRunsTheProgram) {
    int id = 49;
    int shortcut = std::stoi(order[id].path.substr(order[id].path.rfind("Key") + 3));
    ASSERT_EQ(8u, PressKeys({VK_CONTROL, VK_MENU, VK_SHIFT, order[id].key}));
    ASSERT_TRUE(WaitUntil([&] { return !manager.HotkeyAnswers().empty(); }));
    EXPECT_EQ(S_OK, manager.HotkeyAnswers()[0]);
    std::string mark;
    ASSERT_TRUE(WaitForMark(folder.Mark(shortcut), &mark));
    EXPECT_EQ("key " + std::to_string(shortcut), mark);
}

}  // namespace
