// The shared test helpers against the real platform: a second process, the
// crash report, the object and handle counts, a message box answered from outside,
// Wine's tray window, the real mouse and the processor time.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/gui_objects.h"
#include "tests/support/handles.h"
#include "tests/support/icons.h"
#include "tests/support/message_box.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tests/support/wine_tray.h"

namespace {

// The echo reply drops the five characters of "echo " and keeps the inner space. The two pid
// checks show that the answer comes from the started process and not from this one.
TEST(ChildProcessSupport, TalksToAnotherProcessAndReadsItsExitCode) {
    ChildProcess child;
    ASSERT_TRUE(child.Start("echo_agent.exe"));
    EXPECT_EQ("hello there", child.Command("echo hello there"));
    EXPECT_EQ(std::to_string(child.Id()), child.Command("pid"));
    EXPECT_NE(std::to_string(GetCurrentProcessId()), child.Command("pid"));
    // The agent calls ExitProcess while handling this line and so never returns an answer; only
    // the exit code is checked.
    child.Command("quit 7");
    DWORD code = 0;
    ASSERT_TRUE(child.Wait(30000, &code));
    EXPECT_EQ(7u, code);
}

TEST(CrashReportSupport, AFaultEndsTheProgramWithExitCodeThree) {
    ChildProcess child;
    ASSERT_TRUE(child.Start("echo_agent.exe"));
    // The agent installs the crash report just before the bad write, so the exit code is 3 rather
    // than the access violation's exception code.
    child.Command("crash");
    DWORD code = 0;
    ASSERT_TRUE(child.Wait(30000, &code));
    EXPECT_EQ(3u, code);
}

TEST(GuiObjectSupport, CountsWhatThisProcessMakesAndFrees) {
    // The class, and what Wine makes with a thread's first window (its IME
    // window), are there before the first count.
    HWND first = MakeTestWindow("GuiObjectSupportWindow", DefWindowProcA);
    ASSERT_NE(nullptr, first);
    const GuiObjectCounts before = CountGuiObjects();
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HICON icon = MakeTestIcon();
    HWND window = MakeTestWindow("GuiObjectSupportWindow", DefWindowProcA);
    ASSERT_NE(nullptr, brush);
    ASSERT_NE(nullptr, icon);
    ASSERT_NE(nullptr, window);
    const GuiObjectCounts during = CountGuiObjects();
    // Only a lower bound: the brush adds one GDI object, and the icon or the window may bring
    // more. Icons and windows are counted exactly.
    EXPECT_LE(before.gdiObjects + 1, during.gdiObjects);
    EXPECT_EQ(before.icons + 1, during.icons);
    EXPECT_EQ(before.windows + 1, during.windows);
    DestroyWindow(window);
    DestroyIcon(icon);
    DeleteObject(brush);
    const GuiObjectCounts after = CountGuiObjects();
    EXPECT_TRUE(before == after) << before.Describe() << " / " << after.Describe();
    // Kept until after the last count, so that the thread still has a window then and what came
    // with its first one stays in both totals.
    DestroyWindow(first);
}

TEST(MessageBoxSupport, ReadsAndAnswersABoxOfAnotherProcess) {
    ChildProcess child;
    ASSERT_TRUE(child.Start("echo_agent.exe"));
    std::string reply;
    // Command blocks until the box is answered, so it runs on a thread of its own while this one
    // finds the box and presses the button.
    std::thread asker([&] { reply = child.Command("box Delete everything?"); });
    HWND box = WaitForMessageBox(child.Id(), 30000);
    ASSERT_NE(nullptr, box);
    MessageBoxInfo info = ReadMessageBox(box);
    EXPECT_EQ("Agent Question", info.caption);
    EXPECT_EQ("Delete everything?", info.text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONQUESTION), info.Flags());
    EXPECT_EQ(nullptr, info.owner);
    PressMessageBoxButton(box, IDNO);
    // The reply is written by the other thread and may be read only after the join.
    asker.join();
    EXPECT_EQ(std::to_string(IDNO), reply);
    // The agent's own handler would answer "unknown" to this, so "bye" comes from RunAgent.
    EXPECT_EQ("bye", child.Command("exit"));
}

TEST(MessageBoxSupport, AnswersBoxesOfTheBlockedThread) {
    // MessageBoxA blocks this thread, so the answers must come from elsewhere. Two answers serve
    // three boxes: the third gets IDNO, the last one, again.
    MessageBoxAnswerer answerer({IDYES, IDNO});
    EXPECT_EQ(IDYES, MessageBoxA(nullptr, "first", "One", MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(IDNO, MessageBoxA(nullptr, "second", "Two", MB_YESNO));
    EXPECT_EQ(IDNO, MessageBoxA(nullptr, "third", "Three", MB_YESNO | MB_ICONERROR));
    std::vector<MessageBoxInfo> seen = answerer.Stop();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("One", seen[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONWARNING), seen[0].Flags());
    EXPECT_EQ("second", seen[1].text);
    EXPECT_EQ(static_cast<UINT>(MB_YESNO | MB_ICONERROR), seen[2].Flags());
}

TEST(MouseSupport, AMoveLandsOnThePixelAskedFor) {
    // The last pixel lies one below the size: a screen 1024 wide ends at x = 1023.
    const LONG right = GetSystemMetrics(SM_CXSCREEN) - 1, bottom = GetSystemMetrics(SM_CYSCREEN) - 1;
    for (POINT at : {POINT{0, 0}, POINT{1, 1}, POINT{right / 2, bottom / 3}, POINT{600, 500},
                     POINT{right, bottom}}) {
        EXPECT_EQ(1u, SendMouse({MouseMoveInput(at)}));
        POINT now = {};
        // The cursor may arrive after SendMouse returns, so its position is polled. The last one
        // read stays in now for the failure text.
        EXPECT_TRUE(WaitUntil([&] { return GetCursorPos(&now) && now.x == at.x && now.y == at.y; },
                              2000))
            << at.x << "," << at.y << " reached " << now.x << "," << now.y;
    }
    EXPECT_EQ(0u, SendMouse({}));
}

TEST(CpuTimeSupport, CountsThisProcesssWorkAndAnswersZeroForNoProcess) {
    const double before = CpuSeconds(GetCurrentProcess());
    EXPECT_GE(before, 0.0);
    // Busy for a while: the count goes up by about that much.
    const DWORD start = GetTickCount();
    // Volatile keeps the compiler from dropping the loop, and unsigned lets the counter wrap
    // without undefined behaviour.
    volatile unsigned spin = 0;
    while (GetTickCount() - start < 300) spin = spin + 1;
    const double after = CpuSeconds(GetCurrentProcess());
    EXPECT_GT(after, before);
    // A loose bound for a busy machine, yet tight enough to catch a wrong unit: 300 ms of work
    // given in milliseconds would fail.
    EXPECT_LT(after - before, 5.0);
    EXPECT_EQ(0.0, CpuSeconds(nullptr));
}

TEST(CpuTimeSupport, NowFollowsTheWallClockAndMedianTakesTheMiddle) {
    const double before = Now();
    Sleep(200);
    const double took = Now() - before;
    // Less than the 0.2 s slept, to leave room for coarse clocks.
    EXPECT_GE(took, 0.15);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(2.0, Median({3.0, 1.0, 2.0}));
    // With an even count the upper of the two middle values is taken: 1, 2, 3, 4 gives 3, not 2.5.
    EXPECT_EQ(3.0, Median({4.0, 1.0, 3.0, 2.0}));
    EXPECT_EQ(7.0, Median({7.0}));
}

TEST(HandleSupport, CountsAProcesssHandlesAndThoseOfOneKind) {
    const DWORD self = GetCurrentProcessId();
    HANDLE me = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, self);
    ASSERT_NE(nullptr, me);
    const int all = HandleCountOf(self), processes = HandleCountOf(self, me);
    ASSERT_GT(all, 0);
    ASSERT_GE(processes, 1);
    HANDLE events[5];
    for (HANDLE& event : events) event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE again = OpenProcess(SYNCHRONIZE, FALSE, self);
    EXPECT_EQ(all + 6, HandleCountOf(self));
    EXPECT_EQ(processes + 1, HandleCountOf(self, me)) << "only the handles to processes";
    for (HANDLE event : events) CloseHandle(event);
    CloseHandle(again);
    EXPECT_EQ(all, HandleCountOf(self));
    EXPECT_EQ(-1, HandleCountOf(self, events[0])) << "a kind no longer held";
    CloseHandle(me);
}

TEST(WindowsSupport, WindowsOfListsTheVisibleWindowsOfAProcessAndClass) {
    HWND window = MakeTestWindow("SupportWindowsOf", DefWindowProcA);
    ASSERT_NE(nullptr, window);
    // MakeTestWindow leaves the window hidden, and WindowsOf skips it until it is shown.
    EXPECT_TRUE(WindowsOf(GetCurrentProcessId(), "SupportWindowsOf").empty());
    ShowWindow(window, SW_SHOWNOACTIVATE);
    std::vector<HWND> found = WindowsOf(GetCurrentProcessId(), "SupportWindowsOf");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(window, found[0]);
    // The class alone must not be enough: the same name under another process id finds nothing.
    EXPECT_TRUE(WindowsOf(GetCurrentProcessId() + 4, "SupportWindowsOf").empty());
    DestroyWindow(window);
    EXPECT_TRUE(WindowsOf(GetCurrentProcessId(), "SupportWindowsOf").empty());
}

TEST(RegistrySupport, WineUnmanagedSetsTheProgramUnmanagedAndPutsItsSettingsBack) {
    const char program[] = "support_unmanaged_probe.exe";
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + program;
    // Clears what an earlier run may have left, so that the snapshot records the key as absent and
    // the last check can expect it gone.
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, key));
    {
        WineUnmanaged unmanaged(program);
        // Construction only saves the settings; nothing is written before Apply.
        EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, key));
        ASSERT_TRUE(unmanaged.Apply());
        std::vector<RegistryValue> values = ReadRegistryValues(HKEY_CURRENT_USER, key + "\\X11 Driver");
        ASSERT_EQ(1u, values.size());
        EXPECT_EQ("Managed", values[0].name);
        EXPECT_EQ(static_cast<DWORD>(REG_SZ), values[0].type);
        // The length 2 takes in the terminator, which is part of the stored data: 'N' and a zero
        // byte.
        EXPECT_EQ(std::string("N", 2), values[0].data);
    }
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, key));
}

TEST(WineTrayVacant, NoForeignTrayIsLeft) {
    EXPECT_TRUE(VacateWineTray());
    EXPECT_EQ(nullptr, FindForeignTrayWindow());
    // Searches all processes, this one included, so no tray window may be left at all.
    EXPECT_EQ(nullptr, FindWindowA("Shell_TrayWnd", nullptr));
}

}  // namespace
