// The session kept for refusal tests still has Wine's own tray window.
#include <gtest/gtest.h>

#include "tests/support/wine_tray.h"

TEST(WineTrayKept, WinesTrayWindowIsThere) {
    HWND tray = FindForeignTrayWindow();
    ASSERT_NE(nullptr, tray);
    EXPECT_EQ(tray, FindWindowA("Shell_TrayWnd", nullptr));
}
