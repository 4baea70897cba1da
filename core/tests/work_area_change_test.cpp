// Under Wine the work area is shown to other programs through the shell's
// own "Shell_TrayWnd": shown over the strip the area leaves, drawing nothing,
// hidden for the whole screen. Read here as Wine's desktop process reads it:
// by class, from the window list, with its rectangle and visibility.
#include "core/work_area_change.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

class WorkAreaUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!UnderWine()) GTEST_SKIP() << "the platform shares the work area itself";
        ASSERT_EQ(nullptr, FindWindowA("Shell_TrayWnd", nullptr)) << "another tray is there";
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &saved_, 0);
        WNDCLASSA cls = {};
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "Shell_TrayWnd";
        cls.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        ASSERT_NE(0, RegisterClassA(&cls));
        tray_ = CreateWindowExA(0, "Shell_TrayWnd", "", WS_POPUP | WS_CLIPSIBLINGS, 0, 0, 100, 100,
                                nullptr, nullptr, cls.hInstance, nullptr);
        ASSERT_NE(nullptr, tray_);
        width_ = GetSystemMetrics(SM_CXSCREEN);
        height_ = GetSystemMetrics(SM_CYSCREEN);
    }
    void TearDown() override {
        if (tray_ != nullptr) {
            ChangeWorkArea(saved_);
            DestroyWindow(tray_);
            UnregisterClassA("Shell_TrayWnd", GetModuleHandleA(nullptr));
        }
    }
    // The tray window as another program finds it: the first of its class.
    RECT Shown(bool* visible) {
        HWND found = FindWindowA("Shell_TrayWnd", nullptr);
        RECT rect = {};
        GetWindowRect(found, &rect);
        *visible = found != nullptr && IsWindowVisible(found);
        return rect;
    }

    RECT saved_ = {};
    HWND tray_ = nullptr;
    LONG width_ = 0, height_ = 0;
};

std::string Describe(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) +
           "," + std::to_string(rect.bottom);
}

TEST_F(WorkAreaUnderWine, TheTrayWindowMarksTheStripTheAreaLeaves) {
    struct Case {
        const char* name;
        RECT area;
        bool shown;
        RECT strip;
    };
    const Case cases[] = {
        {"top bar", {0, 30, width_, height_}, true, {0, 0, width_, 30}},
        {"bottom bar", {0, 0, width_, height_ - 40}, true, {0, height_ - 40, width_, height_}},
        // Only one edge can be shown: the larger strip.
        {"both, the bottom larger", {0, 20, width_, height_ - 50}, true, {0, height_ - 50, width_, height_}},
        {"both, the top larger", {0, 60, width_, height_ - 50}, true, {0, 0, width_, 60}},
        {"the whole screen", {0, 0, width_, height_}, false, {}},
        {"a top bar again", {0, 30, width_, height_}, true, {0, 0, width_, 30}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ChangeWorkArea(row.area);
        bool visible = false;
        RECT rect = Shown(&visible);
        EXPECT_EQ(row.shown, visible);
        if (row.shown) {
            EXPECT_EQ(Describe(row.strip), Describe(rect));
        }
        // The shell's own area is set as asked.
        RECT area = {};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        EXPECT_EQ(Describe(row.area), Describe(area));
    }
}

TEST_F(WorkAreaUnderWine, TheShownWindowDrawsNothingTakesNoClickAndIsNoTask) {
    ChangeWorkArea(RECT{0, 30, width_, height_});
    ASSERT_TRUE(IsWindowVisible(tray_));
    RECT box = {};
    EXPECT_EQ(NULLREGION, GetWindowRgnBox(tray_, &box));
    POINT inside = {width_ / 2, 15};
    EXPECT_NE(tray_, WindowFromPoint(inside));
    const LONG extended = GetWindowLongA(tray_, GWL_EXSTYLE);
    EXPECT_NE(0, extended & WS_EX_TOOLWINDOW);
    EXPECT_NE(0, extended & WS_EX_NOACTIVATE);
    EXPECT_NE(tray_, GetForegroundWindow());
}

}  // namespace
