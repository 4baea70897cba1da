// A window of this thread hears a pointer message as a record only when it
// was sent from this thread: a send from another thread is refused by the
// check, a post never arrives as one once the filter is set.
#include <gtest/gtest.h>

#include <thread>

#include "core/pointer_messages.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

struct Heard {
    UINT message = 0;
    bool trusted = false;
    int count = 0;
};
Heard g_heard;

LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsPointerMessage(message) || message == WM_NULL) {
        g_heard.message = message;
        g_heard.trusted = SentFromOwnThread();
        ++g_heard.count;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class PointerMessages : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = MakeTestWindow("CorvanePointerListener", Listener);
        ASSERT_NE(nullptr, window_);
        g_heard = Heard{};
    }
    void TearDown() override {
        RemovePostedPointerFilter();
        DestroyWindow(window_);
    }
    HWND window_ = nullptr;
};

TEST_F(PointerMessages, OnlyASendFromTheWindowsOwnThreadIsTrusted) {
    NMHDR header = {};
    SendMessageA(window_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
    EXPECT_EQ(static_cast<UINT>(WM_NOTIFY), g_heard.message);
    EXPECT_TRUE(g_heard.trusted);

    g_heard = Heard{};
    HWND window = window_;
    std::thread other([window] { SendMessageA(window, WM_NOTIFY, 0, 16); });
    EXPECT_TRUE(WaitUntil([] { return g_heard.count == 1; }));
    other.join();
    EXPECT_EQ(static_cast<UINT>(WM_NOTIFY), g_heard.message);
    EXPECT_FALSE(g_heard.trusted);
}

TEST_F(PointerMessages, ThePostedOnesArriveAsNothingOnceFiltered) {
    ASSERT_TRUE(FilterPostedPointerMessages());
    for (UINT message : {WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM,
                         WM_HELP}) {
        g_heard = Heard{};
        // The platform may refuse to post some of them at all.
        if (!PostMessageA(window_, message, 0, 16)) continue;
        EXPECT_TRUE(WaitUntil([] { return g_heard.count == 1; })) << message;
        EXPECT_EQ(static_cast<UINT>(WM_NULL), g_heard.message) << message;
    }
    // Without the filter a post arrives as it was sent.
    RemovePostedPointerFilter();
    g_heard = Heard{};
    ASSERT_TRUE(PostMessageA(window_, WM_NOTIFY, 0, 16));
    EXPECT_TRUE(WaitUntil([] { return g_heard.count == 1; }));
    EXPECT_EQ(static_cast<UINT>(WM_NOTIFY), g_heard.message);
}

}  // namespace
