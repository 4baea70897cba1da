// What the task list's tests share: the helper program whose windows are the
// tasks, a receiver window that records every notification, and a fixture
// that runs a TaskManager with the NotificationManager in its slot.
#ifndef CORVANE_TASKS_TESTS_TASK_FIXTURE_H
#define CORVANE_TASKS_TESTS_TASK_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "notify/notification_manager.h"
#include "tasks/task_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/notification_recorder.h"

// The helper program "task_windows": its windows are the tasks.
class TaskWindows {
public:
    bool Start();
    void Exit();
    // Sends one command while this thread keeps serving its messages.
    std::string Ask(const std::string& line);
    // A visible window titled title (one word, "-" for none); withIcon
    // false gives a window whose class has no icon.
    HWND Open(const std::string& title, bool withIcon = true, int x = 40, int y = 40, int w = 200,
              int h = 120);
    // An application window made hidden, to be shown later with "show".
    HWND OpenHidden(const std::string& title);
    // "<verb> <window> [arguments]", answered "ok".
    bool Do(const std::string& verb, HWND window, const std::string& arguments = "");
    RECT Rect(HWND window);
    bool Iconic(HWND window);
    // "x y cx cy;" for every move the window was asked since the last call,
    // or "none".
    std::string Moves(HWND window);
    DWORD ProcessId() const { return child_.Id(); }

private:
    ChildProcess child_;
};

std::string HandleText(HWND window);

// One notification as it arrived, with what the handler saw of the list.
using Received = HeardNotification;

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the manager with the fixture's own parent window.
    HRESULT StartTasks();
    // Lets the 250 ms timer drive the ticks (the timer reaches the manager
    // through its slot) and has the receiver read the list in its handler.
    // Without it, tests tick by calling Refresh themselves.
    void PutTasksInSlot();
    // The entries' windows in list order.
    std::vector<HWND> Listed();
    TaskItem* Item(LONG index);
    // The entry of window, or null.
    TaskItem* ItemOf(HWND window);

    TaskWindows helper;
    TaskManager* tasks = nullptr;
    NotificationManager* notifications = nullptr;
    HWND parent = nullptr;
};

// Every notification the receiver got since the fixture started.
std::vector<Received>& ReceivedNotifications();
// The receiver reads the list from inside its handler through this list.
void ReadListInHandler(ShellList* list);

#endif
