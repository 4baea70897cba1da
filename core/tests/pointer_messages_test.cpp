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
HWND g_relayTo = nullptr;
const UINT kRelay = WM_APP + 7;

LRESULT CALLBACK Listener(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsPointerMessage(message) || message == WM_NULL) {
        g_heard.message = message;
        g_heard.trusted = SentFromOwnThread(window, message, lParam);
        ++g_heard.count;
        return 0;
    }
    // Another thread's send, inside which this thread sends its own record.
    if (message == kRelay) {
        NMHDR header = {};
        SendMessageA(g_relayTo, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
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
        while (watching_-- > 0) UnwatchSends();
        DestroyWindow(window_);
    }
    int watching_ = 0;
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

// The platform counts a send made inside another thread's send as that one:
// the watch of sends still tells this thread's own record from the other
// thread's number.
TEST_F(PointerMessages, ASendFromThisThreadInsideAnotherThreadsSendIsTrusted) {
    ASSERT_TRUE(WatchSends());
    ++watching_;
    g_relayTo = window_;
    HWND window = window_;
    std::thread other([window] { SendMessageA(window, kRelay, 0, 0); });
    EXPECT_TRUE(WaitUntil([] { return g_heard.count == 1; }));
    other.join();
    EXPECT_EQ(static_cast<UINT>(WM_NOTIFY), g_heard.message);
    EXPECT_TRUE(g_heard.trusted);

    // The other thread's own send stays refused with the watch on.
    g_heard = Heard{};
    std::thread foreign([window] { SendMessageA(window, WM_NOTIFY, 0, 16); });
    EXPECT_TRUE(WaitUntil([] { return g_heard.count == 1; }));
    foreign.join();
    EXPECT_FALSE(g_heard.trusted);
}

// The shell's own messages that are only ever sent: posted, they arrive as
// nothing at the windows they were refused for, and as they are elsewhere.
TEST_F(PointerMessages, ARefusedPostArrivesAsNothingOnlyWhereItIsRefused) {
    static HWND refusedFor = nullptr;
    refusedFor = window_;
    ASSERT_TRUE(FilterPostedPointerMessages());
    ASSERT_TRUE(RefusePostedMessage(WM_USER + 2, [](HWND window) { return window == refusedFor; }));
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 2, 0, 16));
    PumpMessagesFor(200);
    EXPECT_EQ(static_cast<UINT>(WM_NULL), g_heard.message);
    EXPECT_EQ(1, g_heard.count);
    refusedFor = nullptr;
    g_heard = Heard{};
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 2, 0, 16));
    PumpMessagesFor(200);
    EXPECT_EQ(0, g_heard.count) << "heard as itself, not as nothing";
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
