// The entries' icon copies. Wine hands out no window icons across processes
// (WM_GETICON answers 0 and CopyIcon refuses another process's icon), so the
// windows here are the test's own; everything else about them is tracked as
// for any other program.
#include <gtest/gtest.h>

#include <vector>

#include "tasks/tests/task_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/icons.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

HICON MakeIcon(BYTE shade) {
    return MakeTestIcon(32, shade);
}

HWND OpenOwnWindow(const char* title) {
    return CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 100,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

void SetIcons(HWND window, HICON icon) {
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

using TaskIcons = TaskTest;

TEST_F(TaskIcons, EntryHoldsItsOwnCopiesAndKeepsThem) {
    HICON first = MakeIcon(0x00);
    HICON second = MakeIcon(0xFF);
    HWND window = OpenOwnWindow("Own");
    SetIcons(window, first);
    ASSERT_EQ(S_OK, StartTasks());
    TaskItem* item = ItemOf(window);
    ASSERT_NE(nullptr, item);
    ASSERT_NE(nullptr, item->largeIcon);
    ASSERT_NE(nullptr, item->smallIcon);
    EXPECT_NE(first, item->largeIcon);
    EXPECT_NE(first, item->smallIcon);
    HICON large = item->largeIcon, small = item->smallIcon;

    // Once a large icon is had, the window's later icons are not followed.
    SetIcons(window, second);
    tasks->Refresh();
    EXPECT_EQ(large, item->largeIcon);
    EXPECT_EQ(small, item->smallIcon);
    EXPECT_TRUE(IsIcon(large));

    // The window's own icons stay the window's.
    DestroyWindow(window);
    tasks->Refresh();
    EXPECT_EQ(nullptr, ItemOf(window));
    EXPECT_FALSE(IsIcon(large));
    EXPECT_FALSE(IsIcon(small));
    EXPECT_TRUE(IsIcon(first));
    EXPECT_TRUE(IsIcon(second));
    DestroyIcon(first);
    DestroyIcon(second);
}

TEST_F(TaskIcons, IconsAreFetchedUntilALargeOneIsHad) {
    HWND window = OpenOwnWindow("Late");
    ASSERT_EQ(S_OK, StartTasks());
    TaskItem* item = ItemOf(window);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(nullptr, item->largeIcon);
    item->reserved = 99;
    tasks->Refresh();
    EXPECT_EQ(nullptr, item->largeIcon);

    // The window is asked again after a wait, not on every tick: its icon
    // shows a little later.
    HICON icon = MakeIcon(0x55);
    SetIcons(window, icon);
    EXPECT_TRUE(WaitUntil([&] {
        tasks->Refresh();
        return item->largeIcon != nullptr;
    }, 10000));
    EXPECT_NE(nullptr, item->smallIcon);
    EXPECT_EQ(99u, item->reserved);
    EXPECT_EQ(1, item->shown);
    DestroyWindow(window);
    DestroyIcon(icon);
}

// Counts the icon questions a window of this test is asked.
int g_iconQuestions = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETICON) ++g_iconQuestions;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(TaskIcons, AWindowWithoutIconIsAskedLessAndLessOften) {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = CountingProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "TaskIconsCounting";
    ASSERT_NE(0, RegisterClassA(&cls));
    HWND window = CreateWindowExA(0, cls.lpszClassName, "Bare", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                  50, 200, 100, nullptr, nullptr, cls.hInstance, nullptr);
    ASSERT_NE(nullptr, window);
    PutTasksInSlot();
    ASSERT_EQ(S_OK, StartTasks());
    ASSERT_NE(nullptr, ItemOf(window));
    // Twelve ticks; asked on each of them, the window would get 24 questions.
    PumpMessagesFor(3000);
    EXPECT_GE(g_iconQuestions, 4);
    EXPECT_LE(g_iconQuestions, 12);
    EXPECT_EQ(nullptr, ItemOf(window)->largeIcon);
    DestroyWindow(window);
}

// A real program's window: its icons cannot be copied from another process
// here, so its button shows the icon of the program's file.
TEST_F(TaskIcons, AnotherProgramsWindowShowsTheIconOfItsFile) {
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, MAX_PATH);
    const std::string program = std::string(folder) + "\\winemine.exe";
    ChildProcess mines;
    ASSERT_TRUE(mines.Start(program, "", false));
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        window = FindTopLevelWindow([&](HWND candidate, DWORD process, const std::string&) {
            return process == mines.Id() && IsWindowVisible(candidate) &&
                   GetWindow(candidate, GW_OWNER) == nullptr;
        });
        return window != nullptr;
    }, 30000));
    ASSERT_EQ(S_OK, StartTasks());
    TaskItem* item = nullptr;
    EXPECT_TRUE(WaitUntil([&] {
        tasks->Refresh();
        item = ItemOf(window);
        return item != nullptr && item->largeIcon != nullptr;
    }, 10000));
    ASSERT_NE(nullptr, item);
    ASSERT_NE(nullptr, item->largeIcon);
    ASSERT_NE(nullptr, item->smallIcon);
    HICON large = nullptr, small = nullptr;
    ASSERT_NE(0u, ExtractIconExA(program.c_str(), 0, &large, &small, 1));
    EXPECT_TRUE(ReadIconImage(large) == ReadIconImage(item->largeIcon));
    EXPECT_TRUE(ReadIconImage(small) == ReadIconImage(item->smallIcon));
    DestroyIcon(large);
    DestroyIcon(small);
    mines.Kill();
}

TEST_F(TaskIcons, StopDestroysTheCopies) {
    HICON icon = MakeIcon(0x33);
    HWND windows[2] = {OpenOwnWindow("Stopped"), OpenOwnWindow("Stopped too")};
    for (HWND window : windows) SetIcons(window, icon);
    ASSERT_EQ(S_OK, StartTasks());
    std::vector<HICON> copies;
    for (HWND window : windows) {
        TaskItem* item = ItemOf(window);
        ASSERT_NE(nullptr, item);
        copies.push_back(item->largeIcon);
        copies.push_back(item->smallIcon);
    }
    for (HICON copy : copies) ASSERT_TRUE(IsIcon(copy));
    EXPECT_EQ(S_OK, tasks->Stop());
    tasks = nullptr;
    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_FALSE(IsIcon(copies[i])) << "copy " << i << " (window " << i / 2 << ", "
                                        << (i % 2 ? "small" : "large") << ")";
    EXPECT_TRUE(IsIcon(icon));
    for (HWND window : windows) DestroyWindow(window);
    DestroyIcon(icon);
}

}  // namespace
