// corvane.exe as a second process on a configuration of the test's making:
// its first run writes the defaults and shows the desktop window, which a
// WM_CLOSE from another process ends; a declined update ends it before any
// service starts; the windows of programs that ran before it, and of one that
// opens windows while it starts, stay above its desktop window in their order.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "desktop/desktop_service.h"
#include "tests/support/agent.h"
#include "tests/support/child_process.h"
#include "tests/support/message_box.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

HWND DesktopWindowOfProcess(DWORD processId) {
    return FindTopLevelWindow([processId](HWND, DWORD process, const std::string& className) {
        return process == processId && className == kDesktopClassName;
    });
}

HWND WindowOfReply(const std::string& reply) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(reply.c_str(), nullptr, 10)));
}

bool IsAbove(HWND upper, HWND lower) {
    for (HWND below = GetWindow(upper, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        if (below == lower) return true;
    return false;
}

HWND TopLevelAt(int x, int y) {
    return GetAncestor(WindowFromPoint(POINT{x, y}), GA_ROOT);
}

COLORREF ScreenColourAt(int x, int y) {
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return colour;
}

// The real pointer, as a user's mouse moves it.
void MovePointerTo(int x, int y) {
    SendMouse({MouseMoveInput(POINT{x, y})});
}

// What task_windows.exe fills its "openpainted" windows with.
const COLORREF kPainted = RGB(0, 128, 255);

class ShellProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath)); }
    // Starts the shell: its desktop window once that shows and the shell's
    // message loop answers (every service has started by then), or null.
    // Not SMTO_ABORTIFHUNG: a start of over 5 s would count as hung.
    HWND StartShellAndWait() {
        if (!shell.Start(ShellProgramPath(), "-noauto", false)) return nullptr;
        HWND desktop = nullptr;
        DWORD_PTR answer = 0;
        if (!WaitUntil([&] { return (desktop = DesktopWindowOfProcess(shell.Id())) != nullptr; }) ||
            !WaitUntil([&] { return IsWindowVisible(desktop) != FALSE; }) ||
            !SendMessageTimeoutA(desktop, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer))
            return nullptr;
        return desktop;
    }
    // A program with two windows that is busy while the shell starts: once
    // the shell's desktop window exists and a request of the shell has come,
    // it opens more windows over them (after delay ms each), and only then
    // takes the request. Afterwards its windows are above the desktop window
    // and each above the one it opened before, for other programs and on the
    // screen where their client areas overlap (painted and plain in turn).
    void StreamWhileTheShellStarts(int more, DWORD delay);
    // Ends the shell by a close of its desktop window, as Win+X would: a
    // shell ended at once leaves its global atoms behind for the next test.
    void EndShell() {
        HWND desktop = DesktopWindowOfProcess(shell.Id());
        DWORD_PTR answer = 0;
        if (desktop != nullptr)
            SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
        if (!shell.Wait(30000)) shell.Kill();
        EXPECT_TRUE(shell.Wait(10000));
    }
    RegistrySnapshot saved{HKEY_CURRENT_USER, kConfigRootPath};
    ChildProcess shell;
};

TEST_F(ShellProcess, FirstRunWritesTheDefaultsAndCloseEndsWithZero) {
    ASSERT_TRUE(shell.Start(ShellProgramPath(), "-noauto", false));
    HWND desktop = nullptr;
    ASSERT_TRUE(
        WaitUntil([&] { return (desktop = DesktopWindowOfProcess(shell.Id())) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(desktop) != FALSE; }));

    DWORD version = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, &version));
    EXPECT_EQ(CONFIG_VERSION, version);
    EXPECT_EQ(9u, ReadRegistryValues(HKEY_CURRENT_USER, kLaunchPath).size());
    EXPECT_EQ(8u, ReadRegistryValues(HKEY_CURRENT_USER, kDefaultHostPath).size());
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kPluginMapPath));
    EXPECT_TRUE(ReadRegistryValues(HKEY_CURRENT_USER, kPluginMapPath).empty());

    char title[64] = {};
    GetWindowTextA(desktop, title, sizeof(title));
    EXPECT_STREQ(kDesktopWindowTitle, title);
    RECT rect = {};
    GetWindowRect(desktop, &rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), rect.right);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), rect.bottom);

    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer));
    DWORD exitCode = 1;
    ASSERT_TRUE(shell.Wait(30000, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_FALSE(IsWindow(desktop));
}

// Two overlapping windows of a program that ran before the shell: afterwards
// both are still above the desktop window and in their own order, for other
// programs (the z-order, the window at a point) and on the screen, also once
// the pointer has moved over them.
TEST_F(ShellProcess, WindowsThatWereThereBeforeStayAboveTheDesktop) {
    ChildProcess earlier;
    ASSERT_TRUE(earlier.Start("task_windows.exe"));
    HWND lower = WindowOfReply(earlier.Command("openpainted Lower 200 150 300 200"));
    HWND upper = WindowOfReply(earlier.Command("openpainted Upper 400 250 300 200"));
    ASSERT_TRUE(IsWindow(lower));
    ASSERT_TRUE(IsWindow(upper));
    ASSERT_TRUE(IsAbove(upper, lower));
    // Points where only the lower window, only the upper one, and neither lie.
    const POINT onLower = {260, 200}, onUpper = {640, 420}, onDesktop = {900, 650};
    ASSERT_TRUE(WaitUntil([&] { return ScreenColourAt(onLower.x, onLower.y) == kPainted; }));

    HWND desktop = StartShellAndWait();
    ASSERT_NE(nullptr, desktop);
    MovePointerTo(onLower.x, onLower.y);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return ScreenColourAt(onLower.x, onLower.y) == kPainted &&
                   ScreenColourAt(onUpper.x, onUpper.y) == kPainted;
        },
        5000));
    MovePointerTo(onUpper.x, onUpper.y);
    PumpMessagesFor(300);

    EXPECT_TRUE(IsAbove(lower, desktop));
    EXPECT_TRUE(IsAbove(upper, lower));
    EXPECT_EQ(lower, TopLevelAt(onLower.x, onLower.y));
    EXPECT_EQ(upper, TopLevelAt(onUpper.x, onUpper.y));
    EXPECT_EQ(desktop, TopLevelAt(onDesktop.x, onDesktop.y));
    EXPECT_EQ(kPainted, ScreenColourAt(onLower.x, onLower.y));
    EXPECT_EQ(kPainted, ScreenColourAt(onUpper.x, onUpper.y));
    EXPECT_NE(kPainted, ScreenColourAt(onDesktop.x, onDesktop.y));
    // The earlier program's front window keeps the foreground.
    EXPECT_EQ(std::to_string(reinterpret_cast<UINT_PTR>(upper)), earlier.Command("foreground"));

    EndShell();
    earlier.Command("exit");
}

// Many windows of a program that ran before the shell: every one of them is
// still above the desktop window afterwards, in its own order.
TEST_F(ShellProcess, EveryOneOfManyWindowsThatWereThereBeforeStaysAboveTheDesktop) {
    const size_t kMany = 300;
    ChildProcess earlier;
    ASSERT_TRUE(earlier.Start("task_windows.exe"));
    std::vector<HWND> opened;
    for (const std::string& word : SplitWords(earlier.Command("many " + std::to_string(kMany), 120000)))
        opened.push_back(WindowOfReply(word));
    ASSERT_EQ(kMany, opened.size());

    HWND desktop = StartShellAndWait();
    ASSERT_NE(nullptr, desktop);
    // The order for other programs once the start is over (while the
    // programs take their requests the screen's lift of the desktop window
    // may put it over some of them for a moment): each window above the
    // desktop window, each one opened later above the one before.
    size_t under = 0, outOfOrder = 0;
    std::string which;
    auto check = [&] {
        std::vector<HWND> above;
        for (HWND window = GetTopWindow(nullptr); window != nullptr && window != desktop;
             window = GetWindow(window, GW_HWNDNEXT))
            above.push_back(window);
        under = outOfOrder = 0;
        which.clear();
        size_t last = 0;
        for (size_t i = 0; i < opened.size(); ++i) {
            size_t at = 0;
            while (at < above.size() && above[at] != opened[i]) ++at;
            if (at == above.size()) {
                ++under;
                which += " " + std::to_string(i);
                continue;
            }
            if (i > 0 && at > last) {
                ++outOfOrder;
                which += " (" + std::to_string(i) + " over " + std::to_string(i - 1) + ")";
            }
            last = at;
        }
        return under == 0 && outOfOrder == 0;
    };
    WaitUntil(check, 10000);
    EXPECT_EQ(0u, under) << "of " << kMany << " windows under the desktop window:" << which;
    EXPECT_EQ(0u, outOfOrder) << which;

    EndShell();
    earlier.Command("exit");
}

// The visible top-level windows from the top down to the desktop window,
// one a line, to tell what lay where when an order check fails.
std::string StackDown(HWND desktop) {
    std::string lines;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (window != desktop && !IsWindowVisible(window)) continue;
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char className[64] = {};
        GetClassNameA(window, className, sizeof(className));
        RECT rect = {};
        GetWindowRect(window, &rect);
        char line[200];
        snprintf(line, sizeof(line), "%p pid %lu %s (%ld,%ld)-(%ld,%ld) ex %08lx\n",
                 static_cast<void*>(window), process, className, rect.left, rect.top, rect.right,
                 rect.bottom, static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
        lines += line;
        if (window == desktop) break;
    }
    return lines;
}

RECT ClientOnScreen(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

void ShellProcess::StreamWhileTheShellStarts(int more, DWORD delay) {
    // The pointer stays away from the windows: only the shell's start moves them.
    MovePointerTo(900, 650);
    ChildProcess opener;
    ASSERT_TRUE(opener.Start("task_windows.exe"));
    std::vector<HWND> windows = {
        WindowOfReply(opener.Command("openpainted First 40 40 240 160")),
        WindowOfReply(opener.Command("openbare Second 70 80 240 160"))};
    ASSERT_TRUE(IsWindow(windows[0]));
    ASSERT_TRUE(IsWindow(windows[1]));
    ASSERT_TRUE(WaitUntil([&] { return ScreenColourAt(60, 190) == kPainted; }));
    ASSERT_EQ("ok", opener.Command(std::string("stream ") + kDesktopClassName + " 2 " +
                                   std::to_string(more) + " " + std::to_string(delay)));

    HWND desktop = StartShellAndWait();
    ASSERT_NE(nullptr, desktop);
    const std::string reply = opener.Command("streamed");
    for (const std::string& word : SplitWords(reply)) windows.push_back(WindowOfReply(word));
    ASSERT_EQ(2u + more, windows.size()) << reply;

    // A point on each window where it overlaps the one before and no later
    // window lies: the newer one's colour shows there.
    std::vector<POINT> points;
    for (size_t i = 1; i < windows.size(); ++i) {
        const RECT client = ClientOnScreen(windows[i]);
        points.push_back({client.left + 10, client.top + 10});
    }
    auto shown = [&](size_t i) {
        return ScreenColourAt(points[i - 1].x, points[i - 1].y) == kPainted;
    };
    auto screenAgrees = [&] {
        for (size_t i = 1; i < windows.size(); ++i)
            if (shown(i) != (i % 2 == 0)) return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(screenAgrees, 5000)) << StackDown(desktop);

    EXPECT_TRUE(IsAbove(windows[0], desktop));
    for (size_t i = 1; i < windows.size(); ++i) {
        EXPECT_TRUE(IsAbove(windows[i], windows[i - 1]))
            << "window " << i << " of " << reply << ", shell " << shell.Id() << ", opener "
            << opener.Id() << ":\n"
            << StackDown(desktop);
        EXPECT_EQ(windows[i], TopLevelAt(points[i - 1].x, points[i - 1].y)) << "window " << i;
        EXPECT_EQ(i % 2 == 0, shown(i)) << "window " << i;
    }

    EndShell();
    opener.Command("exit");
}

TEST_F(ShellProcess, WindowsOpenedWhileTheShellStartsKeepTheirOrder) {
    StreamWhileTheShellStarts(1, 0);
}

// A program slower to take the shell's request than the shell waits for
// one (as under load): each of its windows still ends above the one before.
TEST_F(ShellProcess, WindowsOpenedByASlowProgramWhileTheShellStartsKeepTheirOrder) {
    StreamWhileTheShellStarts(2, 400);
}

TEST_F(ShellProcess, DeclinedUpdateEndsBeforeAnyService) {
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, 393));
    ASSERT_TRUE(shell.Start(ShellProgramPath(), "-noauto", false));
    MessageBoxAnswerer answerer({IDNO}, shell.Id());
    DWORD exitCode = 0;
    ASSERT_TRUE(shell.Wait(30000, &exitCode));
    std::vector<MessageBoxInfo> boxes = answerer.Stop();
    EXPECT_EQ(static_cast<DWORD>(E_FAIL), exitCode);
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Corvane Update", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONWARNING), boxes[0].Flags());
    EXPECT_EQ(nullptr, boxes[0].owner);
    EXPECT_EQ("Plugin Error", boxes[1].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR), boxes[1].Flags());
    EXPECT_EQ(nullptr, boxes[1].owner);
    DWORD version = 0;
    EXPECT_TRUE(ReadRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, &version));
    EXPECT_EQ(393u, version);
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, kLaunchPath));
}

}  // namespace
