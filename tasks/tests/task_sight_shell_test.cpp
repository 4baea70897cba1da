// The shell as a second process and a program that minimizes its window and
// restores it itself many times, with waits of its own around the shell's
// ticks: the window never ends off the screen, and comes back where it was.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "core/config_map.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// Each case starts two child processes, first the program that owns the window and then the shell,
// and drives the program with text commands while reading the window's rectangle directly. The
// rectangle taken before the shell starts is the reference. After the flicker command answers ok,
// the window must reach exactly that rectangle, keep it through a further pause and not be iconic.
// The shell's desktop window is the sign that the shell is up and also the way to close it.
struct FlickerRow {
    const char* name;
    bool unmanaged;  // minimized windows stay on the screen, as on Windows
    int count;
    int seed;
};

void PrintTo(const FlickerRow& row, std::ostream* os) {
    *os << row.name;
}

// The reply starts with the handle in decimal. A reply without a number parses as 0 and gives a
// null handle, which the caller's IsWindow check turns into a failure.
HWND WindowOfReply(const std::string& reply) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(reply.c_str(), nullptr, 10)));
}

// Gives null while the process has no such window yet, so a caller can poll it during startup.
HWND DesktopWindowOf(DWORD process) {
    struct Find {
        DWORD process;
        HWND found;
    } find{process, nullptr};
    // EnumWindows also returns FALSE when the callback stops it at a match, so its result says
    // nothing here and only the found field counts.
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL CALLBACK {
            Find* f = reinterpret_cast<Find*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            char name[64] = "";
            GetClassNameA(window, name, sizeof(name));
            if (owner == f->process && lstrcmpA(name, "DesktopBackgroundClass") == 0) {
                f->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

class FlickeringWindow : public ::testing::TestWithParam<FlickerRow> {
protected:
    RegistrySnapshot saved_{HKEY_CURRENT_USER, kConfigRootPath};
};

TEST_P(FlickeringWindow, NeverEndsOffTheScreen) {
    const FlickerRow& row = GetParam();
    WineUnmanaged unmanaged("task_windows.exe");
    if (row.unmanaged) ASSERT_TRUE(unmanaged.Apply());
    ChildProcess program;
    ASSERT_TRUE(program.Start("task_windows.exe"));
    HWND window = WindowOfReply(program.Command("open Flicker"));
    ASSERT_TRUE(IsWindow(window));
    ASSERT_EQ("ok", program.Command("move " + std::to_string(reinterpret_cast<UINT_PTR>(window)) +
                                    " 200 150 300 200"));
    RECT before = {};
    GetWindowRect(window, &before);

    ChildProcess shell;
    ASSERT_TRUE(shell.Start(ShellProgramPath(), "-noauto", false));
    HWND desktop = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (desktop = DesktopWindowOf(shell.Id())) != nullptr; }));
    DWORD_PTR answer = 0;
    // The window can exist before its thread handles messages. An answer to this one shows that
    // the thread has got that far, so the flicker does not begin against a shell that is still
    // starting.
    ASSERT_TRUE(SendMessageTimeoutA(desktop, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer));

    const std::string handle = std::to_string(reinterpret_cast<UINT_PTR>(window));
    EXPECT_EQ("ok", program.Command("flicker " + handle + " " + std::to_string(row.count) + " " +
                                        std::to_string(row.seed),
                                    120000));
    RECT now = {};
    EXPECT_TRUE(WaitUntil([&] {
        GetWindowRect(window, &now);
        return EqualRect(&before, &now) != FALSE;
    })) << "at " << now.left << ", " << now.top << ", " << now.right << ", " << now.bottom;
    // A move still on its way would land now.
    PumpMessagesFor(600);
    GetWindowRect(window, &now);
    EXPECT_TRUE(EqualRect(&before, &now))
        << "at " << now.left << ", " << now.top << ", " << now.right << ", " << now.bottom;
    EXPECT_FALSE(IsIconic(window));

    SendMessageTimeoutA(desktop, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &answer);
    // A shell that outlasts the wait is killed, so it cannot go on moving windows during later
    // tests.
    if (!shell.Wait(30000)) shell.Kill();
    program.Command("exit");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlickeringWindow,
    ::testing::Values(FlickerRow{"MinimizedOnTheScreen", true, 14, 7},
                      FlickerRow{"MinimizedOffTheScreen", false, 8, 11}),
    [](const ::testing::TestParamInfo<FlickerRow>& info) { return std::string(info.param.name); });

}  // namespace
