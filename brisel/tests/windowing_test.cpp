// Brisel's window class and window procedure helpers, window icons and
// switching, with real windows.
#include "platform/brisel.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/shell_api.h"
#include "tests/support/icons.h"
#include "tests/support/wait.h"

namespace {

// Notes each message and its window in order of arrival, then lets DefWindowProcA answer. That
// default matters during creation: a WM_NCCREATE that is not answered with TRUE would make
// CreateWindowExA fail.
class Recorder final : public ShellWindow {
public:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        messages.push_back(message);
        windows.push_back(window);
        // The sum shows that both parameters and the result pass through the window procedure
        // unchanged.
        if (message == WM_USER + 5) return static_cast<LRESULT>(wParam + lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // BriselWndProc calls HandleMessage alone, so the rest of the interface gives fixed answers.
    HWND GetWindow() override { return nullptr; }
    LRESULT SendMessage(UINT, WPARAM, LPARAM) override { return 0; }
    BOOL PostMessage(UINT, WPARAM, LPARAM) override { return FALSE; }
    std::vector<UINT> messages;
    std::vector<HWND> windows;
};

// hInstance stays null on purpose, so that BriselRegisterClass has to fill in the executable's
// module.
WNDCLASSA ClassWithoutInstance(const char* name, WNDPROC procedure) {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = procedure;
    cls.lpszClassName = name;
    return cls;
}

// Brings function pointers of different types, such as FARPROC and a typed import, to one type
// that EXPECT_EQ can compare.
template <typename Function>
const void* Address(Function function) {
    return reinterpret_cast<const void*>(function);
}

// The shell's Brisel* names are the library's exports; the platform's names
// keep their own meaning beside them.
TEST(BriselNames, AreTheLibrarysExportsAndLeaveThePlatformsAlone) {
    // GetModuleHandleA finds only a library that is already loaded and adds no reference, so there
    // is nothing to free.
    HMODULE brisel = GetModuleHandleA("Brisel.dll");
    ASSERT_NE(nullptr, brisel);
    EXPECT_EQ(Address(GetProcAddress(brisel, "RegisterClass")), Address(&BriselRegisterClass));
    EXPECT_EQ(Address(GetProcAddress(brisel, "WndProc")), Address(&BriselWndProc));
    EXPECT_EQ(Address(GetProcAddress(brisel, "SwitchToThisWindow")), Address(&BriselSwitchToThisWindow));
    HMODULE user32 = GetModuleHandleA("user32.dll");
    EXPECT_EQ(Address(GetProcAddress(user32, "SwitchToThisWindow")), Address(&SwitchToThisWindow));
    // RegisterClass is a windows.h macro that stands for RegisterClassA in an ANSI build, which is
    // why it is compared with that export.
    EXPECT_EQ(Address(GetProcAddress(user32, "RegisterClassA")), Address(&RegisterClass));
}

TEST(RegisterClassHelper, ClassWithoutInstanceServesTheExecutable) {
    WNDCLASSA cls = ClassWithoutInstance("BriselNoInstance", DefWindowProcA);
    EXPECT_EQ(S_OK, BriselRegisterClass(&cls));
    // Creation names the executable's module, the same one the helper puts in place of the null
    // instance.
    HWND window = CreateWindowExA(0, "BriselNoInstance", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(nullptr, window);
    DestroyWindow(window);
    // Registering again is no failure: the class is there to be used.
    EXPECT_EQ(S_FALSE, BriselRegisterClass(&cls));
    // Unregistering works only once no window of the class is left, so the window is destroyed
    // first. It also frees the name for a repeated run in the same process.
    EXPECT_TRUE(UnregisterClassA("BriselNoInstance", GetModuleHandleA(nullptr)));
}

TEST(RegisterClassHelper, RefusalsAreNegative) {
    EXPECT_EQ(E_INVALIDARG, BriselRegisterClass(nullptr));
    WNDCLASSA cls = ClassWithoutInstance(nullptr, DefWindowProcA);
    // A class without a name is refused by RegisterClassA, and the helper must turn that into a
    // negative result.
    EXPECT_LT(BriselRegisterClass(&cls), 0);
}

TEST(WndProcHelper, RoutesEveryMessageToTheCreationObject) {
    WNDCLASSA cls = ClassWithoutInstance("BriselRouted", BriselWndProc);
    ASSERT_GE(BriselRegisterClass(&cls), 0);
    // The window refers to this object until its last message, so the recorder has to outlive
    // DestroyWindow below.
    Recorder recorder;
    // The object travels as the creation parameter, a void pointer. The cast to ShellWindow comes
    // first because the window procedure looks the object up as that type.
    HWND window = CreateWindowExA(0, "BriselRouted", "routed", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), static_cast<ShellWindow*>(&recorder));
    ASSERT_NE(nullptr, window);
    ASSERT_FALSE(recorder.messages.empty());
    // WM_NCCREATE is the message that brings the creation parameter, so it is the first one the
    // object can see.
    EXPECT_EQ(static_cast<UINT>(WM_NCCREATE), recorder.messages.front());
    EXPECT_EQ(42, SendMessageA(window, WM_USER + 5, 40, 2));
    EXPECT_EQ(static_cast<UINT>(WM_USER + 5), recorder.messages.back());
    // Messages sent before CreateWindowExA returns must carry the right handle too.
    for (HWND seen : recorder.windows) EXPECT_EQ(window, seen);
    DestroyWindow(window);
    // The object stays attached up to WM_NCDESTROY, the last message a window gets.
    EXPECT_EQ(static_cast<UINT>(WM_NCDESTROY), recorder.messages.back());
}

TEST(WndProcHelper, WindowWithoutObjectGetsDefaultHandling) {
    WNDCLASSA cls = ClassWithoutInstance("BriselUnrouted", BriselWndProc);
    ASSERT_GE(BriselRegisterClass(&cls), 0);
    // With a null creation parameter there is no object to find, so each message goes to
    // DefWindowProcA. The title shows it: default handling is what stores and returns the text.
    HWND window = CreateWindowExA(0, "BriselUnrouted", "plain", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    char title[16] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("plain", title);
    DestroyWindow(window);
}

HICON MakeIcon(BYTE shade) {
    return MakeTestIcon(32, shade);
}

TEST(GetWindowIconHelper, SetIconsFirstThenClassIcons) {
    WNDCLASSEXA cls = {};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "BriselIcons";
    HICON classIcon = MakeIcon(0x11), classSmall = MakeIcon(0x22);
    cls.hIcon = classIcon;
    cls.hIconSm = classSmall;
    ASSERT_NE(0, RegisterClassExA(&cls));
    HWND window = CreateWindowExA(0, "BriselIcons", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    // For the class icons only their presence is checked; exact handles are compared once the
    // window has icons of its own.
    EXPECT_NE(nullptr, GetWindowIcon(window, 16));
    EXPECT_NE(nullptr, GetWindowIcon(window, 32));

    HICON big = MakeIcon(0x33), small = MakeIcon(0x44);
    // DefWindowProcA keeps the icons given by WM_SETICON and returns them for WM_GETICON, so they
    // now win over the class icons, each in its own size.
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    EXPECT_EQ(small, GetWindowIcon(window, 16));
    EXPECT_EQ(big, GetWindowIcon(window, 32));
    DestroyWindow(window);
    // The handle no longer names a window, so the helper answers null before it sends anything.
    EXPECT_EQ(nullptr, GetWindowIcon(window, 32));  // gone
}

TEST(GetWindowIconHelper, WindowWithoutIconsHasNone) {
    // The STATIC class has no icon, so both the question to the window and the fallback to its
    // class come back empty.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(nullptr, GetWindowIcon(window, 16));
    EXPECT_EQ(nullptr, GetWindowIcon(window, 32));
    DestroyWindow(window);
}

TEST(SwitchToThisWindowHelper, RestoresAndActivates) {
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "target", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 100,
                                  100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(other && window);
    ShowWindow(window, SW_MINIMIZE);
    // The other window takes the foreground, so the target starts both minimized and in the
    // background and the helper has to change both.
    SetForegroundWindow(other);
    // Handling messages for a while lets the minimizing and the activation settle before the
    // starting state is checked.
    PumpMessagesFor(50);
    ASSERT_TRUE(IsIconic(window));
    BriselSwitchToThisWindow(window, TRUE);
    // The restore is only queued by the helper, so the result is waited for rather than read at
    // once.
    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(window) && GetForegroundWindow() == window; }));
    DestroyWindow(window);
    DestroyWindow(other);
}

}  // namespace
