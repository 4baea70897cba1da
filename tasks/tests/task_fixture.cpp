/*
 * Runs the task tests against real windows of a helper program. TaskTest wires up a recorder's
 * parent window, the NotificationManager in its slot, the helper and a TaskManager, which each
 * test starts itself, and takes them down again. TaskWindows turns each call into one text line to
 * the helper and parses the one reply. The recorder is a file-wide pointer shared by the fixture
 * and the free functions, so notifications can be read only between SetUp and TearDown.
 */
#include "tasks/tests/task_fixture.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <new>
#include <thread>

#include "core/service_slots.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// The fixture's parent window records every notification.
NotificationRecorder* g_recorder = nullptr;

// Picks visible windows without an owner and without the tool window style. Returning TRUE keeps
// EnumWindows going to the last window.
BOOL CALLBACK CollectTasks(HWND window, LPARAM context) {
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr &&
        (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0)
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

// Text that doesn't start with a number gives 0, so an error reply becomes a null handle and fails
// the callers' IsWindow check.
HWND ParseHandle(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(text.c_str(), nullptr, 10)));
}

// The helper's Wine settings, put back when the helper exits. Wine hides
// minimized windows it has the X server manage at (-32000, -32000) and keeps
// them there; unmanaged, their icon position moves, as on Windows.
WineUnmanaged* g_helperSettings = nullptr;

}  // namespace

// Writes the handle in decimal, the form ParseHandle reads back: 0x10052 becomes "65618". Window
// handles have only 32 significant bits, so unsigned long loses nothing.
std::string HandleText(HWND window) {
    char text[32];
    snprintf(text, sizeof(text), "%lu",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

std::vector<Received>& ReceivedNotifications() {
    static std::vector<Received> none;
    // Without a recorder the caller still gets a valid reference, to a list that starts empty.
    return g_recorder ? g_recorder->Heard() : none;
}

void ReadListInHandler(ShellList* list) {
    if (g_recorder) g_recorder->ReadListDuringDelivery(list);
}

bool TaskWindows::Start() {
    if (g_helperSettings == nullptr) {
        g_helperSettings = new (std::nothrow) WineUnmanaged("task_windows.exe");
        // Must come before the child starts, so that the helper runs with the settings from its
        // beginning.
        if (g_helperSettings != nullptr) g_helperSettings->Apply();
    }
    return child_.Start("task_windows.exe") && Ask("ping") == "pong";
}

void TaskWindows::Exit() {
    // Any other answer skips the wait, but the settings are put back either way.
    if (Ask("exit") == "bye") child_.Wait(10000);
    delete g_helperSettings;
    g_helperSettings = nullptr;
}

std::string TaskWindows::Ask(const std::string& line) {
    std::string reply;
    std::atomic<bool> done(false);
    // The blocking exchange runs on a second thread while WaitUntil keeps this one serving
    // messages. The 60 seconds limit only that serving: join still waits until the command
    // returns, and only after it is reply read.
    std::thread asking([&] {
        reply = child_.Command(line);
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 60000);
    asking.join();
    return reply;
}

HWND TaskWindows::Open(const std::string& title, bool withIcon, int x, int y, int w, int h) {
    // Open("First") sends "open First 40 40 200 120". Spaces separate the parts, hence the
    // one-word title.
    const std::string line = std::string(withIcon ? "open " : "openbare ") + title + " " +
                             std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) +
                             " " + std::to_string(h);
    std::string reply = Ask(line);
    HWND window = ParseHandle(reply);
    EXPECT_TRUE(IsWindow(window)) << line << " -> " << reply;
    return window;
}

HWND TaskWindows::OpenHidden(const std::string& title) {
    std::string reply = Ask("openhidden " + title);
    HWND window = ParseHandle(reply);
    EXPECT_TRUE(IsWindow(window)) << "openhidden " << title << " -> " << reply;
    return window;
}

bool TaskWindows::Do(const std::string& verb, HWND window, const std::string& arguments) {
    std::string line = verb + " " + HandleText(window);
    // Do("title", window, "Renamed") sends "title 65618 Renamed" for a handle of 65618; without
    // arguments no trailing space is sent.
    if (!arguments.empty()) line += " " + arguments;
    std::string reply = Ask(line);
    EXPECT_EQ("ok", reply) << line;
    return reply == "ok";
}

RECT TaskWindows::Rect(HWND window) {
    // Fields the reply doesn't fill stay 0, and the count check reports them without ending the
    // test.
    RECT rect = {0, 0, 0, 0};
    std::string reply = Ask("rect " + HandleText(window));
    EXPECT_EQ(4, sscanf(reply.c_str(), "%ld %ld %ld %ld", &rect.left, &rect.top, &rect.right,
                        &rect.bottom))
        << reply;
    return rect;
}

bool TaskWindows::Iconic(HWND window) {
    return Ask("iconic " + HandleText(window)) == "1";
}

std::string TaskWindows::Moves(HWND window) {
    return Ask("moves " + HandleText(window));
}

void TaskTest::SetUp() {
    delete g_recorder;
    g_recorder = new NotificationRecorder;
    // The session holds no other program's tasks, so lists compare whole.
    std::vector<HWND> before;
    EnumWindows(CollectTasks, reinterpret_cast<LPARAM>(&before));
    // Checked before the helper starts, so its own windows can't be counted here.
    ASSERT_TRUE(before.empty()) << before.size() << " tasks of other programs in the session";
    parent = g_recorder->NewWindow();
    ASSERT_NE(nullptr, parent);
    notifications = new NotificationManager;
    ASSERT_EQ(S_OK, notifications->Start(GetModuleHandleA(nullptr), parent));
    SetServiceSlot(SLOT_NOTIFICATIONS, notifications);
    ASSERT_TRUE(helper.Start());
    // Only created here, so a test can open windows first and have them found when it calls
    // StartTasks.
    tasks = new TaskManager;
}

void TaskTest::TearDown() {
    SetServiceSlot(SLOT_TASKS, nullptr);
    // The handler must let go of the list before the manager behind it is stopped.
    ReadListInHandler(nullptr);
    // Null when SetUp failed early, since TearDown runs even then, or when the test stopped the
    // manager itself and cleared the pointer.
    if (tasks) tasks->Stop();
    tasks = nullptr;
    SetServiceSlot(SLOT_NOTIFICATIONS, nullptr);
    if (notifications) notifications->Stop();
    notifications = nullptr;
    helper.Exit();
    delete g_recorder;
    g_recorder = nullptr;
    parent = nullptr;
}

HRESULT TaskTest::StartTasks() {
    return tasks->Start(GetModuleHandleA(nullptr), parent);
}

void TaskTest::PutTasksInSlot() {
    SetServiceSlot(SLOT_TASKS, static_cast<DestroyableService*>(tasks));
    ReadListInHandler(tasks);
}

std::vector<HWND> TaskTest::Listed() {
    std::vector<HWND> windows;
    // If GetCount fails and leaves this at -1, the loop doesn't run and the result is empty.
    LONG count = -1;
    EXPECT_EQ(S_OK, tasks->GetCount(&count));
    for (LONG index = 0; index < count; ++index) {
        void* item = nullptr;
        EXPECT_EQ(S_OK, tasks->GetItem(index, &item));
        // A missing item is kept as null, so positions in the result still match list indexes.
        windows.push_back(item ? static_cast<TaskItem*>(item)->window : nullptr);
    }
    return windows;
}

TaskItem* TaskTest::Item(LONG index) {
    void* item = nullptr;
    return tasks->GetItem(index, &item) == S_OK ? static_cast<TaskItem*>(item) : nullptr;
}

TaskItem* TaskTest::ItemOf(HWND window) {
    LONG count = 0;
    tasks->GetCount(&count);
    for (LONG index = 0; index < count; ++index) {
        TaskItem* item = Item(index);
        if (item && item->window == window) return item;
    }
    return nullptr;
}
