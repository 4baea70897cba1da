// Reading the tree after Start: the folders come in from the idle message
// loop, a folder asked for by Find is read whole at once, and the plugins
// hear once when the whole tree is there.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include "core/message_loop.h"
#include "core/service_slots.h"
#include "launch/tests/launch_fixture.h"
#include "notify/notification_manager.h"
#include "tests/support/windows.h"

namespace {

constexpr BYTE kFlags = HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT;
constexpr UINT kModifiers = MOD_CONTROL | MOD_ALT | MOD_SHIFT;
constexpr BYTE kToolsKey = VK_F11;

// "Tools": folders two deep, documents and a shortcut with a hotkey;
// "Games": a flat list of shortcuts.
struct TwoFolders {
    TempFolder tools, games;
    LaunchValues values;
    TwoFolders() {
        MakeFolder(tools / "Zeta");
        MakeFolder(tools / "Zeta\\Inner");
        MakeFile(tools / "Zeta\\Inner\\Deep.txt");
        MakeFile(tools / "alpha.txt");
        MakeFile(tools / "Beta.rtf");
        MakeShortcut(tools / "Keyed.lnk", MarkProgram(), "", MAKEWORD(kToolsKey, kFlags));
        for (int i = 0; i < 30; ++i)
            MakeShortcut(games / ("Game " + std::to_string(i) + ".lnk"), MarkProgram());
        values.Set("Tools", tools.Path());
        values.Set("Games", games.Path());
        values.Set("Drives", "");
    }
};

// A folder's subtree as text: names, kinds and paths in list order.
std::string Dump(const LaunchNode* first) {
    std::string text;
    for (const LaunchNode* node = first; node != nullptr; node = node->next) {
        text += std::string(node->name ? node->name : "?") + (node->isFolder ? "/" : "") + "=" +
                (node->path ? node->path : "") + (node->largeIcon ? " icon" : "") + ";";
        if (node->firstChild != nullptr) text += "{" + Dump(node->firstChild) + "}";
    }
    return text;
}

// The tree a start that reads everything at once gives.
std::string WholeTree() {
    StartedManager manager;
    EXPECT_EQ(S_OK, manager.Start());
    return Dump(manager->TopLevel());
}

// True when the combination is free for another window.
bool KeyFree(BYTE key) {
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    bool free = RegisterHotKey(probe, 9, kModifiers, key) != FALSE;
    if (free) UnregisterHotKey(probe, 9);
    DestroyWindow(probe);
    return free;
}

TEST(LaunchRead, FindReadsTheFolderItAnswersWholeAndLeavesTheRest) {
    TwoFolders folders;
    const std::string whole = WholeTree();
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.StartOnly());
    // Every top-level folder is there at once; their contents are not yet.
    LaunchNode* tools = manager.TopLevel("Tools");
    LaunchNode* games = manager.TopLevel("Games");
    ASSERT_NE(nullptr, tools);
    ASSERT_NE(nullptr, games);
    EXPECT_EQ(nullptr, tools->firstChild);
    EXPECT_FALSE(manager->Complete());
    EXPECT_EQ(0, manager->HotkeyCount());

    LaunchNode* found = nullptr;
    ShellTree* tree = manager.Get();
    ASSERT_EQ(S_OK, tree->Find("tools", &found));
    EXPECT_EQ(tools, found);
    // Read whole and ordered, with its hotkey registered.
    EXPECT_EQ(1, manager->HotkeyCount());
    EXPECT_FALSE(KeyFree(kToolsKey));
    EXPECT_EQ(nullptr, games->firstChild);
    EXPECT_FALSE(manager->Complete());

    // The drives are asked for their volumes later too, and at once by Find.
    LaunchNode* drives = manager.TopLevel("Drives");
    ASSERT_NE(nullptr, drives);
    EXPECT_EQ(nullptr, drives->firstChild);
    ASSERT_EQ(S_OK, tree->Find("Drives", &found));
    ASSERT_EQ(drives, found);
    ASSERT_NE(nullptr, drives->firstChild);
    EXPECT_STREQ("My Computer", drives->firstChild->name);
    EXPECT_EQ(nullptr, games->firstChild);

    manager->ReadAll();
    EXPECT_TRUE(manager->Complete());
    EXPECT_EQ(whole, Dump(manager->TopLevel()));
    ASSERT_EQ(S_OK, manager.Stop());
    EXPECT_TRUE(KeyFree(kToolsKey));
}

TEST(LaunchRead, StopWhileReadingReleasesWhatWasRead) {
    TwoFolders folders;
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.StartOnly());
    LaunchNode* found = nullptr;
    ShellTree* tree = manager.Get();
    ASSERT_EQ(S_OK, tree->Find("Tools", &found));
    EXPECT_FALSE(KeyFree(kToolsKey));
    // "Games" is still being read when the shell stops.
    EXPECT_FALSE(manager->Complete());
    EXPECT_EQ(S_OK, manager.Stop());
    EXPECT_TRUE(KeyFree(kToolsKey));
}

// The notifications a test window got: the records' categories and data.
std::vector<ShellNotification> g_heard;
bool g_quitOnLaunch = false;
// Whether the tree was complete when the first posted message came.
int g_postedWhileReading = -1;
LaunchManager* g_reading = nullptr;

LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHELL_NOTIFICATION && lParam != 0) {
        const ShellNotification* note = reinterpret_cast<const ShellNotification*>(lParam);
        g_heard.push_back(*note);
        if (g_quitOnLaunch && note->category == NOTIFY_CAT_LAUNCH) PostQuitMessage(0);
        return 0;
    }
    if (message == WM_APP) {
        g_postedWhileReading = g_reading != nullptr && !g_reading->Complete();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A started notification manager in its slot with a listener for the
// launch tree; both gone at the end.
struct Listener {
    NotificationManager* notifications = static_cast<NotificationManager*>(NewNotificationManager());
    HWND window = MakeTestWindow("LaunchReadListener", ListenerProc);
    Listener() {
        g_heard.clear();
        notifications->Start(GetModuleHandleA(nullptr), window);
        SetServiceSlot(SLOT_NOTIFICATIONS, notifications);
        EXPECT_EQ(S_OK, notifications->Register(window, NOTIFY_CAT_LAUNCH));
    }
    ~Listener() {
        SetServiceSlot(SLOT_NOTIFICATIONS, nullptr);
        notifications->Stop();
        DestroyWindow(window);
    }
    // The launch notifications heard, to the registered window only.
    int LaunchNotes(ShellTree* tree) const {
        int count = 0;
        for (const ShellNotification& note : g_heard) {
            if (note.category != NOTIFY_CAT_LAUNCH) continue;
            EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_CHANGED), note.event);
            EXPECT_EQ(0, note.index);
            EXPECT_EQ(static_cast<void*>(tree), note.data);
            ++count;
        }
        return count;
    }
};

TEST(LaunchRead, StepsReadEverythingAndTellOnceWhenDone) {
    TwoFolders folders;
    const std::string whole = WholeTree();
    Listener listener;
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.StartOnly());
    ShellTree* tree = manager.Get();
    int steps = 0;
    while (manager->ReadStep()) {
        ++steps;
        // Nothing is announced before the last folder is read.
        ASSERT_EQ(0, listener.LaunchNotes(tree)) << "after step " << steps;
        ASSERT_LT(steps, 100000);
    }
    EXPECT_TRUE(manager->Complete());
    // Sent to the registered window and to the owner.
    EXPECT_EQ(2, listener.LaunchNotes(tree));
    EXPECT_FALSE(manager->ReadStep());
    EXPECT_EQ(2, listener.LaunchNotes(tree));
    EXPECT_EQ(whole, Dump(manager->TopLevel()));
    EXPECT_EQ(1, manager->HotkeyCount());
}

TEST(LaunchRead, TheMessageLoopReadsTheTreeAfterItsMessages) {
    TwoFolders folders;
    const std::string whole = WholeTree();
    Listener listener;
    StartedManager manager;
    ASSERT_EQ(S_OK, manager.StartOnly());
    g_reading = manager.Get();
    g_quitOnLaunch = true;
    g_postedWhileReading = -1;
    // Waiting messages come before any reading.
    PostMessageA(listener.window, WM_APP, 0, 0);
    EXPECT_EQ(S_OK, RunMessageLoop());
    g_quitOnLaunch = false;
    g_reading = nullptr;
    EXPECT_EQ(1, g_postedWhileReading);
    EXPECT_TRUE(manager->Complete());
    EXPECT_EQ(whole, Dump(manager->TopLevel()));
}

}  // namespace
