// The tray service's own life: its arguments, its window and class, and its
// list face on an empty and a short list.
#include <gtest/gtest.h>

#include "tests/support/wine_tray.h"
#include "tray/tests/support/tray_payload.h"
#include "tray/tests/tray_harness.h"

namespace {

// Each flag says whether Start gets a real handle or null for that argument. The name labels the
// row in test names and failure output.
struct StartCase {
    const char* name;
    bool instance;
    bool parent;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the same
// namespace as StartCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const StartCase& row, std::ostream* os) {
    *os << row.name;
}

class StartArguments : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartArguments, MissingOneIsInvalidAndStopStillWorks) {
    // Must come first: with Wine's own tray window still present, the FindWindowA check below
    // would find that one.
    ASSERT_TRUE(VacateWineTray());
    HWND parent =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Not deleted here, because Stop destroys the tray, even after a failed Start.
    SystemTray* tray = new SystemTray;
    EXPECT_EQ(E_INVALIDARG, tray->Start(GetParam().instance ? GetModuleHandleA(nullptr) : nullptr,
                                        GetParam().parent ? parent : nullptr));
    EXPECT_EQ(nullptr, tray->Window());
    EXPECT_EQ(nullptr, FindWindowA("Shell_TrayWnd", nullptr));
    // Starts at a non-zero value so that reading 0 proves GetCount wrote it.
    LONG count = 5;
    EXPECT_EQ(S_OK, tray->GetCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, tray->Stop());
    DestroyWindow(parent);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartArguments,
                         ::testing::Values(StartCase{"NoInstance", false, true},
                                           StartCase{"NoParent", true, false},
                                           StartCase{"Neither", false, false}),
                         [](const ::testing::TestParamInfo<StartCase>& info) {
                             // Becomes the test name's suffix, as in "/NoParent", so names must be
                             // unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(TrayService, ServiceAndListFacesInThatOrder) {
    SystemTray* tray = static_cast<SystemTray*>(NewSystemTray());
    ASSERT_NE(nullptr, tray);
    // The casts to void* compare raw addresses; comparing typed pointers would let the compiler
    // adjust them and hide the difference. ShellService shares the object's address while
    // ShellList sits at an offset, so an untyped tray pointer may be read back as a ShellService
    // but not as a ShellList.
    EXPECT_EQ(static_cast<void*>(tray), static_cast<void*>(static_cast<ShellService*>(tray)));
    EXPECT_NE(static_cast<void*>(tray), static_cast<void*>(static_cast<ShellList*>(tray)));
    // Stop is safe on a tray that never started.
    EXPECT_EQ(S_OK, tray->Stop());
}

TEST(TrayService, HiddenTrayWindowOwnedByParentAndGoneAfterStop) {
    ASSERT_TRUE(VacateWineTray());
    TrayHarness harness;
    ASSERT_TRUE(harness.Start());
    HWND window = harness.Tray()->Window();
    EXPECT_EQ(window, FindWindowA("Shell_TrayWnd", nullptr));
    char name[32] = {};
    GetClassNameA(window, name, sizeof(name));
    EXPECT_STREQ("Shell_TrayWnd", name);
    // WS_DISABLED is masked out, so the window passes enabled or disabled; a difference in any
    // other style bit fails. The extended style below tolerates WS_EX_NOPARENTNOTIFY in the same
    // way.
    EXPECT_EQ(0x86000000u, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & ~WS_DISABLED);
    EXPECT_EQ(0, GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY);
    EXPECT_FALSE(IsWindowVisible(window));
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(100, rect.right - rect.left);
    EXPECT_EQ(100, rect.bottom - rect.top);
    EXPECT_EQ(harness.Parent(), GetWindow(window, GW_OWNER));
    char title[8] = "x";
    EXPECT_EQ(0, GetWindowTextA(window, title, sizeof(title)));

    harness.Stop();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, FindWindowA("Shell_TrayWnd", nullptr));
    // Left uninitialised because only the return value matters. The class must be gone too, since
    // registering the same name again for this module would fail.
    WNDCLASSA cls;
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "Shell_TrayWnd", &cls));
    // A new tray starts again in the same process.
    TrayHarness again;
    EXPECT_TRUE(again.Start());
    again.Stop();
}

TEST(TrayService, SecondTrayIsRefusedWhileOneRuns) {
    ASSERT_TRUE(VacateWineTray());
    TrayHarness harness;
    ASSERT_TRUE(harness.Start());
    SystemTray* second = new SystemTray;
    HWND parent = harness.Parent();
    // Both arguments are valid here, so the refusal comes from the tray already running.
    EXPECT_EQ(E_ACCESSDENIED, second->Start(GetModuleHandleA(nullptr), parent));
    EXPECT_EQ(nullptr, second->Window());
    EXPECT_EQ(S_OK, second->Stop());
    // The first tray is untouched.
    EXPECT_TRUE(IsWindow(harness.Tray()->Window()));
    harness.Stop();
}

TEST(TrayService, ListFaceOnEmptyAndShortList) {
    ASSERT_TRUE(VacateWineTray());
    TrayHarness harness;
    ASSERT_TRUE(harness.Start());
    ShellList* list = harness.Tray();
    LONG count = 9;
    EXPECT_EQ(S_OK, list->GetCount(&count));
    EXPECT_EQ(0, count);
    // Never dereferenced; it only shows that a failing GetItem leaves the caller's pointer as it
    // was.
    void* sentinel = reinterpret_cast<void*>(0x1234);
    void* item = sentinel;
    EXPECT_EQ(E_FAIL, list->GetItem(0, &item));
    EXPECT_EQ(sentinel, item);
    // Unlike GetItem, Command on an index with no icon still reports success.
    EXPECT_EQ(S_OK, list->Command(0, WM_LBUTTONUP));

    // Icons keep the order they were added in, so index 0 holds id 1 and index 1 holds id 2.
    for (UINT id : {1u, 2u}) {
        std::vector<BYTE> add = BuildTrayPayload(0, harness.Parent(), id, 0, 0, nullptr, "-");
        ASSERT_EQ(1, harness.SendCopyData(1, add.data(), static_cast<DWORD>(add.size())));
    }
    EXPECT_EQ(S_OK, list->GetCount(&count));
    EXPECT_EQ(2, count);
    // With two icons the valid indexes are 0 and 1: -1 is below the range, 2 is the first past its
    // end, 5 lies well beyond.
    for (LONG index : {-1L, 2L, 5L}) {
        item = sentinel;
        EXPECT_EQ(E_FAIL, list->GetItem(index, &item)) << index;
        EXPECT_EQ(sentinel, item) << index;
    }
    EXPECT_EQ(S_OK, list->GetItem(1, &item));
    EXPECT_EQ(2u, static_cast<TrayIcon*>(item)->id);
    // The live record, not a copy.
    EXPECT_EQ(harness.Icons()[1], item);
    // A null out-argument is refused, as the task list refuses it.
    EXPECT_EQ(E_INVALIDARG, list->GetCount(nullptr));
    // Index 1 is valid, so only the null pointer can cause this refusal.
    EXPECT_EQ(E_INVALIDARG, list->GetItem(1, nullptr));
    harness.Stop();
}

TEST(TrayService, WithoutItsSlotTheWindowAnswersNothing) {
    ASSERT_TRUE(VacateWineTray());
    TrayHarness harness;
    ASSERT_TRUE(harness.Start());
    // Kept so that the same tray can go back into the slot after it is emptied.
    SystemTray* tray = ShellTray();
    SetServiceSlot(SLOT_TRAY, nullptr);
    std::vector<BYTE> add = BuildTrayPayload(0, harness.Parent(), 1, 0, 0, nullptr, "-");
    EXPECT_EQ(0, harness.SendCopyData(1, add.data(), static_cast<DWORD>(add.size())));
    SetServiceSlot(SLOT_TRAY, tray);
    EXPECT_EQ(0, harness.Count());
    // The very same bytes are accepted once the slot is filled again, so the earlier 0 came from
    // the empty slot and not from a bad payload.
    EXPECT_EQ(1, harness.SendCopyData(1, add.data(), static_cast<DWORD>(add.size())));
    harness.Stop();
}

}  // namespace
