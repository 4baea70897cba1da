// The desk session is a Wine virtual desktop on a display of its own: what
// the X display shows and what its pointer and keyboard do reach the
// session's windows where the window list says they are.
#include <gtest/gtest.h>

#include "tests/support/screen.h"
#include "tests/support/wait.h"

namespace {

const COLORREF kPaint = RGB(200, 40, 160);
const RECT kPlace = {300, 200, 500, 350};

struct Heard {
    POINT click = {-1, -1};
    WPARAM key = 0;
};
Heard heard;

LRESULT CALLBACK PaintedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(kPaint);
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            DeleteObject(brush);
            return 1;
        }
        case WM_LBUTTONDOWN:
            heard.click = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            return 0;
        case WM_KEYDOWN:
            heard.key = wParam;
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

class DeskSession : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = PaintedProcedure;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "DeskSessionPainted";
        RegisterClassA(&cls);
        heard = Heard();
        window_ = CreateWindowExA(0, cls.lpszClassName, "painted", WS_POPUP, kPlace.left,
                                  kPlace.top, kPlace.right - kPlace.left,
                                  kPlace.bottom - kPlace.top, nullptr, nullptr, cls.hInstance,
                                  nullptr);
        ASSERT_NE(nullptr, window_);
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        UpdateWindow(window_);
    }
    void TearDown() override { DestroyWindow(window_); }

    HWND window_ = nullptr;
};

TEST_F(DeskSession, TheScreenShowsAWindowWhereItIs) {
    ScreenShot shot;
    ASSERT_TRUE(WaitUntil([&] {
        PumpMessagesFor(50);
        return shot.Take() && shot.At(400, 275) == kPaint;
    }));
    EXPECT_EQ(1024, shot.Width());
    EXPECT_EQ(768, shot.Height());
    EXPECT_EQ(kPaint, shot.At(kPlace.left, kPlace.top));
    EXPECT_EQ(kPaint, shot.At(kPlace.right - 1, kPlace.bottom - 1));
    EXPECT_NE(kPaint, shot.At(kPlace.left - 1, kPlace.top));
    EXPECT_NE(kPaint, shot.At(kPlace.right, kPlace.bottom));
    EXPECT_EQ((kPlace.right - kPlace.left) * (kPlace.bottom - kPlace.top),
              shot.Count({0, 0, 1024, 768}, kPaint));
}

TEST_F(DeskSession, TheDisplaysPointerAndKeysReachTheWindow) {
    ASSERT_TRUE(XClick({350, 230}));
    ASSERT_TRUE(WaitUntil([&] { return heard.click.x >= 0; }, 10000));
    EXPECT_EQ(50, heard.click.x);
    EXPECT_EQ(30, heard.click.y);
    ASSERT_TRUE(XKeys("a"));
    ASSERT_TRUE(WaitUntil([&] { return heard.key != 0; }, 10000));
    EXPECT_EQ(static_cast<WPARAM>('A'), heard.key);
}

}  // namespace
