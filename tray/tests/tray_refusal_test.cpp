// With another program's tray window in the session (Wine's own), the tray
// steps aside: the shell warns and runs on without it.
#include <gtest/gtest.h>

#include "shell/lifecycle.h"
#include "tests/support/message_box.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/tray_harness.h"

namespace {

TEST(TrayRefusal, AnotherTrayWindowMeansAccessDeniedAndAWarning) {
    ASSERT_NE(nullptr, FindForeignTrayWindow());
    TrayHarness harness;
    ASSERT_TRUE(harness.Start(false));
    SystemTray* tray = harness.Tray();
    std::vector<MessageBoxInfo> boxes;
    {
        MessageBoxAnswerer answerer;
        EXPECT_EQ(S_FALSE, StartShellService("System Tray", tray, GetModuleHandleA(nullptr),
                                             harness.Parent()));
        boxes = answerer.Stop();
    }
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Warning", boxes[0].caption);
    EXPECT_EQ(
        "The 'System Tray' service failed to start.\n"
        "Another application is currently providing this service. (0x80070005)\n\n"
        "Corvane will disable this service and continue.",
        boxes[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONWARNING), boxes[0].Flags());
    EXPECT_EQ(harness.Parent(), boxes[0].owner);

    // Disabled: no window of its own, an empty list.
    EXPECT_EQ(nullptr, tray->Window());
    LONG count = 3;
    EXPECT_EQ(S_OK, tray->GetCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(S_OK, tray->Command(0, WM_LBUTTONUP));
    EXPECT_EQ(S_OK, StopShellService("System Tray", tray));
    // Stop has destroyed it; the harness must not stop it again.
    SetServiceSlot(SLOT_TRAY, nullptr);
    harness.ForgetTray();
    harness.Stop();
}

TEST(TrayRefusal, StartItselfAnswersAccessDenied) {
    HWND foreign = FindForeignTrayWindow();
    ASSERT_NE(nullptr, foreign);
    TrayHarness harness;
    ASSERT_TRUE(harness.Start(false));
    EXPECT_EQ(E_ACCESSDENIED, harness.Tray()->Start(GetModuleHandleA(nullptr), harness.Parent()));
    EXPECT_EQ(nullptr, harness.Tray()->Window());
    EXPECT_EQ(foreign, FindWindowA("Shell_TrayWnd", nullptr));
    harness.Stop();
}

}  // namespace
