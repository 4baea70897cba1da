// The notification manager with real windows: who receives what, in which
// order, and what Register and Notify answer.
#include "notify/notification_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/alloc_faults.h"
#include "tests/support/notification_recorder.h"

namespace {

// Every window of the tests records into this one recorder. The data sent
// here is no list entry, so it is recorded and never followed.
NotificationRecorder g_recorder(false);

HWND MakeWindow() {
    return g_recorder.NewWindow();
}

std::vector<HeardNotification>& Heard() {
    return g_recorder.Heard();
}

class NotificationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Heard().clear();
        owner = MakeWindow();
        manager = new NotificationManager;
        ASSERT_EQ(S_OK, manager->Start(GetModuleHandleA(nullptr), owner));
    }
    void TearDown() override {
        if (manager) manager->Stop();
        AllowAllAllocations();
    }
    std::vector<HWND> Receivers() const { return g_recorder.Receivers(); }
    HWND owner = nullptr;
    NotificationManager* manager = nullptr;
};

TEST(NotificationManagerStart, NeedsInstanceAndWindow) {
    HWND window = MakeWindow();
    NotificationManager* manager = new NotificationManager;
    EXPECT_EQ(E_INVALIDARG, manager->Start(nullptr, window));
    EXPECT_EQ(E_INVALIDARG, manager->Start(GetModuleHandleA(nullptr), nullptr));
    Heard().clear();
    // Nothing was stored: no owner receives anything.
    EXPECT_EQ(S_FALSE, manager->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_REMOVED, 0, nullptr));
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(S_OK, manager->Stop());
}

// One row per edge case: registrations made in order, then one Notify.
struct NotifyCase {
    const char* name;
    std::vector<UINT> masks;         // one registered window per mask
    std::vector<int> destroyed;      // registered windows destroyed before Notify
    UINT category;
    HRESULT answer;
    std::vector<int> receivers;      // -1 the owner, else a registered window
};

void PrintTo(const NotifyCase& row, std::ostream* os) { *os << row.name; }

class NotifyTable : public NotificationManagerTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifyTable, DeliversToMatchingLiveWindowsInOrder) {
    const NotifyCase& row = GetParam();
    std::vector<HWND> windows;
    for (UINT mask : row.masks) {
        windows.push_back(MakeWindow());
        ASSERT_EQ(S_OK, manager->Register(windows.back(), mask));
    }
    for (int index : row.destroyed) DestroyWindow(windows[index]);
    int cell = 42;
    EXPECT_EQ(row.answer, manager->Notify(row.category, NOTIFY_EVT_REMOVED, 7, &cell));
    std::vector<HWND> expected;
    for (int index : row.receivers) expected.push_back(index < 0 ? owner : windows[index]);
    EXPECT_EQ(expected, Receivers());
    for (const HeardNotification& r : Heard()) {
        EXPECT_EQ(row.category, r.record.category);
        EXPECT_EQ(static_cast<UINT>(NOTIFY_EVT_REMOVED), r.record.event);
        EXPECT_EQ(7, r.record.index);
        EXPECT_EQ(&cell, r.record.data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyTable,
    ::testing::Values(
        NotifyCase{"NoRegistrations", {}, {}, NOTIFY_CAT_TASKS, S_FALSE, {-1}},
        NotifyCase{"OtherCategoryOnlyOwner", {NOTIFY_CAT_TASKS}, {}, NOTIFY_CAT_TRAY, S_FALSE, {-1}},
        NotifyCase{"MatchingCategory", {NOTIFY_CAT_TASKS}, {}, NOTIFY_CAT_TASKS, S_OK, {-1, 0}},
        NotifyCase{"BothCategoriesTasks", {6}, {}, NOTIFY_CAT_TASKS, S_OK, {-1, 0}},
        NotifyCase{"BothCategoriesTray", {6}, {}, NOTIFY_CAT_TRAY, S_OK, {-1, 0}},
        NotifyCase{"RegistrationOrder", {NOTIFY_CAT_TRAY, NOTIFY_CAT_TASKS, NOTIFY_CAT_TRAY}, {},
                   NOTIFY_CAT_TRAY, S_OK, {-1, 0, 2}},
        NotifyCase{"DestroyedSkipped", {NOTIFY_CAT_TASKS}, {0}, NOTIFY_CAT_TASKS, S_FALSE, {-1}},
        NotifyCase{"DestroyedAmongLive", {NOTIFY_CAT_TASKS, NOTIFY_CAT_TASKS}, {0}, NOTIFY_CAT_TASKS,
                   S_OK, {-1, 1}},
        NotifyCase{"UnusedBitsNeverMatch", {0x100}, {}, NOTIFY_CAT_TASKS, S_FALSE, {-1}}),
    [](const ::testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

TEST_F(NotificationManagerTest, CategoryZeroSendsNothing) {
    HWND window = MakeWindow();
    ASSERT_EQ(S_OK, manager->Register(window, 0xFFFFFFFF));
    EXPECT_EQ(E_INVALIDARG, manager->Notify(0, NOTIFY_EVT_CHANGED, 0, nullptr));
    EXPECT_TRUE(Heard().empty());
}

TEST_F(NotificationManagerTest, OwnerGoneIsSkipped) {
    HWND window = MakeWindow();
    ASSERT_EQ(S_OK, manager->Register(window, NOTIFY_CAT_TRAY));
    DestroyWindow(owner);
    EXPECT_EQ(S_OK, manager->Notify(NOTIFY_CAT_TRAY, NOTIFY_EVT_ADDED, 0, nullptr));
    EXPECT_EQ(std::vector<HWND>{window}, Receivers());
}

// Register rows: masks registered for one window in turn, the answers, and
// which categories then reach it.
struct RegisterCase {
    const char* name;
    std::vector<UINT> masks;
    std::vector<HRESULT> answers;
    bool getsTasks;
    bool getsTray;
};

void PrintTo(const RegisterCase& row, std::ostream* os) { *os << row.name; }

class RegisterTable : public NotificationManagerTest, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterTable, CombinesOrRefuses) {
    const RegisterCase& row = GetParam();
    HWND window = MakeWindow();
    for (size_t i = 0; i < row.masks.size(); ++i)
        EXPECT_EQ(row.answers[i], manager->Register(window, row.masks[i])) << "registration " << i;
    Heard().clear();
    manager->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, 0, nullptr);
    size_t tasks = Heard().size();
    manager->Notify(NOTIFY_CAT_TRAY, NOTIFY_EVT_CHANGED, 0, nullptr);
    size_t tray = Heard().size() - tasks;
    // One entry at most: the window receives each notification once besides the owner.
    EXPECT_EQ(row.getsTasks ? 2u : 1u, tasks);
    EXPECT_EQ(row.getsTray ? 2u : 1u, tray);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterTable,
    ::testing::Values(RegisterCase{"SameMaskTwice", {2, 2}, {S_OK, S_FALSE}, true, false},
                      RegisterCase{"NewBitAdded", {2, 4}, {S_OK, S_OK}, true, true},
                      RegisterCase{"OverlapRefused", {2, 6}, {S_OK, S_FALSE}, true, false},
                      RegisterCase{"ZeroMaskRefused", {0}, {E_INVALIDARG}, false, false},
                      RegisterCase{"ZeroAfterMask", {4, 0}, {S_OK, E_INVALIDARG}, false, true}),
    [](const ::testing::TestParamInfo<RegisterCase>& info) { return std::string(info.param.name); });

TEST_F(NotificationManagerTest, UnregisterIsNotProvided) {
    HWND window = MakeWindow();
    ASSERT_EQ(S_OK, manager->Register(window, NOTIFY_CAT_TASKS));
    EXPECT_EQ(E_NOTIMPL, manager->Unregister(window, NOTIFY_CAT_TASKS));
    EXPECT_EQ(E_NOTIMPL, manager->Unregister(nullptr, 0));
    EXPECT_EQ(S_OK, manager->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, 0, nullptr));
}

TEST_F(NotificationManagerTest, HandleThatIsNoWindowIsAcceptedButNeverDelivered) {
    HWND bogus = reinterpret_cast<HWND>(0x7654);
    EXPECT_EQ(S_OK, manager->Register(bogus, 0));
    EXPECT_EQ(S_FALSE, manager->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, 0, nullptr));
}

TEST_F(NotificationManagerTest, RegisterOutOfMemoryLeavesListAsItWas) {
    HWND first = MakeWindow(), second = MakeWindow();
    ASSERT_EQ(S_OK, manager->Register(first, NOTIFY_CAT_TASKS));
    FailAllocationsAfter(0);
    EXPECT_EQ(E_OUTOFMEMORY, manager->Register(second, NOTIFY_CAT_TASKS));
    AllowAllAllocations();
    Heard().clear();
    EXPECT_EQ(S_OK, manager->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, 0, nullptr));
    EXPECT_EQ((std::vector<HWND>{owner, first}), Receivers());
    // Adding bits to an existing entry needs no allocation.
    FailAllocationsAfter(0);
    EXPECT_EQ(S_OK, manager->Register(first, NOTIFY_CAT_TRAY));
}

// Plugins come and go with their windows: the entries of windows that are
// gone are dropped at the next broadcast, and the list does not grow with
// every window that ever registered.
TEST_F(NotificationManagerTest, EntriesOfWindowsThatAreGoneAreDropped) {
    HWND kept = MakeWindow();
    ASSERT_EQ(S_OK, manager->Register(kept, NOTIFY_CAT_TRAY));
    for (int round = 0; round < 50; ++round) {
        HWND plugin = MakeWindow();
        ASSERT_EQ(S_OK, manager->Register(plugin, NOTIFY_CAT_TASKS | NOTIFY_CAT_TRAY));
        DestroyWindow(plugin);
        Heard().clear();
        EXPECT_EQ(S_OK, manager->Notify(NOTIFY_CAT_TRAY, NOTIFY_EVT_CHANGED, 0, nullptr));
        EXPECT_EQ((std::vector<HWND>{owner, kept}), Receivers());
    }
    EXPECT_EQ(1, manager->RegistrationCount());
    // A handle that names no window is dropped the same way.
    EXPECT_EQ(S_OK, manager->Register(reinterpret_cast<HWND>(0x7654), NOTIFY_CAT_TASKS));
    EXPECT_EQ(S_FALSE, manager->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, 0, nullptr));
    EXPECT_EQ(1, manager->RegistrationCount());
}

}  // namespace
