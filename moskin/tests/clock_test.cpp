// The clock, alone and at the tray area's right end, in a real bar.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "moskin/clock.h"
#include "moskin/tests/stage.h"
#include "tests/support/wait.h"

namespace {

// The user's short time format, as the platform formats it.
std::string ShortTime(const SYSTEMTIME& time) {
    char format[80], text[80];
    // Either call returns 0 on failure, and then the fallback formats with the locale's default
    // time format without seconds.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTTIME, format, sizeof(format)) > 0 &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, format, text, sizeof(text)) > 0)
        return text;
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, text, sizeof(text));
    return text;
}

// SYSTEMTIME has no arithmetic of its own, so the time goes through a 64-bit FILETIME, which
// carries a shift over into the minute, hour or day.
SYSTEMTIME Shifted(const SYSTEMTIME& time, LONGLONG milliseconds) {
    FILETIME file;
    SystemTimeToFileTime(&time, &file);
    ULARGE_INTEGER value = {{file.dwLowDateTime, file.dwHighDateTime}};
    // FILETIME counts units of 100 nanoseconds, 10000 to a millisecond: a shift of 1500 adds
    // 15000000. A negative shift becomes a huge unsigned number, and the addition wraps round to
    // the earlier time.
    value.QuadPart += static_cast<ULONGLONG>(milliseconds * 10000);
    file.dwLowDateTime = value.LowPart;
    file.dwHighDateTime = value.HighPart;
    SYSTEMTIME shifted;
    FileTimeToSystemTime(&file, &shifted);
    return shifted;
}

std::string Text(HWND window) {
    char text[128] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// The parameter is the plugin number given to AddPlugin, so each test runs once for each number in
// the instantiation below. Either plugin must hold exactly one window of the clock's class.
class ClockTest : public ::testing::TestWithParam<LONG> {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage.StartServices());
        ASSERT_TRUE(stage.OpenBar());
        plugin = stage.AddPlugin(GetParam());
        ASSERT_NE(nullptr, plugin);
        stage.Layout();
        std::vector<ChildWindow> clocks = ChildrenOf(plugin->GetWindow(), kClockClass);
        ASSERT_EQ(1u, clocks.size());
        clock = clocks[0].window;
    }
    // The variable belongs to the whole process: left set, it would shift the clock of the tests
    // that follow. Clearing it here also covers a test that an ASSERT ended early.
    void TearDown() override { SetEnvironmentVariableA(kClockTestOffsetVariable, nullptr); }

    Stage stage;
    ShellPlugin* plugin = nullptr;
    HWND clock = nullptr;
};

TEST_P(ClockTest, ShowsTheLocalTimeInTheUsersShortFormatInsideTheBar) {
    SYSTEMTIME before, after;
    // The two readings bracket the moment the text is read, so a minute that turns in between does
    // not fail the test.
    GetLocalTime(&before);
    std::string shown = Text(clock);
    GetLocalTime(&after);
    EXPECT_TRUE(shown == ShortTime(before) || shown == ShortTime(after)) << shown;
    EXPECT_FALSE(shown.empty());

    // Wide enough for its text, and inside the bar.
    RECT rect, bar;
    GetWindowRect(clock, &rect);
    GetWindowRect(stage.Bar(), &bar);
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    // The text is measured in the system's message font, selected into the clock's own device
    // context.
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    HDC dc = GetDC(clock);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent;
    GetTextExtentPoint32A(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
    // The old font goes back first, because a font still selected into a device context must not
    // be deleted.
    SelectObject(dc, old);
    ReleaseDC(clock, dc);
    DeleteObject(font);
    EXPECT_GE(rect.right - rect.left, extent.cx);
    EXPECT_GE(rect.left, bar.left);
    EXPECT_LE(rect.right, bar.right);
    EXPECT_GE(rect.top, bar.top);
    EXPECT_LE(rect.bottom, bar.bottom);
}

TEST_P(ClockTest, ChangesWithinASecondOfTheMinuteBoundary) {
    // The clock stands 1.5 seconds before the next minute.
    SYSTEMTIME now;
    GetLocalTime(&now);
    const LONG intoMinute = now.wSecond * 1000 + now.wMilliseconds;
    // At 20.300 seconds into the minute this is 60000 - 20300 - 1500 = 38200, which puts the clock
    // at 58.500. In the last 1.5 seconds it is negative: at 59.200 it is -700, again giving
    // 58.500.
    const LONG offset = 60000 - intoMinute - 1500;
    DWORD start = GetTickCount();
    SetEnvironmentVariableA(kClockTestOffsetVariable, std::to_string(offset).c_str());
    // A tick now takes it up: the clock's own timer message.
    SendMessageA(clock, WM_TIMER, 1, 0);
    const std::string before = Text(clock);
    EXPECT_EQ(ShortTime(Shifted(now, offset)), before);
    ASSERT_TRUE(WaitUntil([&] { return Text(clock) != before; }, 4000));
    DWORD changedAfter = GetTickCount() - start;
    // The change is due about 1500 ms after start. The lower bound leaves 200 ms for coarse ticks
    // and the time between the readings, the upper one allows a second's delay.
    EXPECT_GE(changedAfter, 1300u);
    EXPECT_LE(changedAfter, 2500u);
    // 1500 ms past 58.500 is exactly the start of the next minute, so this is the text expected
    // after the change.
    EXPECT_EQ(ShortTime(Shifted(now, offset + 1500)), Text(clock));
}

// No message moves the time it shows: the one tests once used, with an
// offset of twelve hours, is nothing to it now.
TEST_P(ClockTest, NoMessageShiftsTheTimeItShows) {
    const LONG halfDay = 12 * 3600 * 1000;
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    SendMessageA(clock, WM_APP + 0x121, 0, halfDay);
    // The tick makes the clock take up its time again, so a shift accepted from the message before
    // would show in the text.
    SendMessageA(clock, WM_TIMER, 1, 0);
    const std::string shown = Text(clock);
    GetLocalTime(&after);
    EXPECT_TRUE(shown == ShortTime(before) || shown == ShortTime(after)) << shown;
}

TEST_P(ClockTest, TheLongDateIsItsTooltip) {
    RECT rect;
    GetWindowRect(clock, &rect);
    std::string shown = TooltipAt(CenterOf(rect));
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[128] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &now, nullptr, date, sizeof(date));
    EXPECT_EQ(date, shown);
}

// Whether a process of that program name runs now.
bool ProgramRuns(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is filled in.
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry))
        found = lstrcmpiA(entry.szExeFile, name) == 0;
    CloseHandle(snapshot);
    return found;
}

// Ends every process of that name, not just the first, and passes over those it cannot open.
void EndProgram(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, name) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
        if (process == nullptr) continue;
        TerminateProcess(process, 0);
        // TerminateProcess only starts the ending. The wait, which needs the SYNCHRONIZE right,
        // gives the process up to five seconds to be gone before the caller goes on.
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

// A calendar window that exists but is hidden counts as not showing.
bool CalendarShows() {
    HWND calendar = FindWindowA("MoskinCalendar", nullptr);
    return calendar != nullptr && IsWindowVisible(calendar);
}

// Where the system has date and time settings (timedate.cpl in its folder) a
// double-click opens them; where it has none, as under Wine, the calendar
// the first click opened stays and nothing is started.
TEST_P(ClockTest, DoubleClickOpensTheDateAndTimeSettingsWhereThereAreAny) {
    RECT rect;
    GetWindowRect(clock, &rect);
    char settings[MAX_PATH];
    ASSERT_NE(0u, GetSystemDirectoryA(settings, MAX_PATH));
    // Kept apart because lstrcatA extends settings in place, and the folder is needed again for
    // the copy.
    const std::string folder = settings;
    lstrcatA(settings, "\\timedate.cpl");
    const bool had = GetFileAttributesA(settings) != INVALID_FILE_ATTRIBUTES;
    // One already running would satisfy the wait below without the double-click having done
    // anything.
    ASSERT_FALSE(ProgramRuns("control.exe"));
    if (!had) {
        DoubleClick(CenterOf(rect));
        // Nothing signals that a program was not started, so the test gives it 1.5 seconds to
        // appear before looking.
        PumpMessagesFor(1500);
        EXPECT_FALSE(ProgramRuns("control.exe"));
        EXPECT_TRUE(CalendarShows());
        // Settings of the system's own: a control panel item Wine has, under
        // that name.
        ASSERT_TRUE(CopyFileA((folder + "\\joy.cpl").c_str(), settings, TRUE));
    }
    DoubleClick(CenterOf(rect));
    EXPECT_TRUE(WaitUntil([&] { return ProgramRuns("control.exe"); }, 5000));
    EXPECT_FALSE(CalendarShows());
    EndProgram("control.exe");
    // Only the copy made above is removed. Left behind, it would make the next parameter's run
    // find settings and skip the half without them.
    if (!had) DeleteFileA(settings);
}

INSTANTIATE_TEST_SUITE_P(AloneAndInTheTray, ClockTest, ::testing::Values(0, 3));

// On the exact minute the answer is a whole minute, 60000, and not 0; at 59.999 it is 60000 -
// 59999 = 1.
TEST(ClockBoundary, MillisecondsToTheNextMinute) {
    struct Case {
        WORD second, millisecond;
        UINT expected;
    } cases[] = {{0, 0, 60000}, {0, 1, 59999}, {59, 999, 1}, {30, 500, 29500}, {59, 0, 1000}};
    for (const Case& c : cases) {
        // The third field is the day of the week, before the day of the month. Only the seconds
        // and milliseconds differ between the cases.
        SYSTEMTIME time = {2024, 5, 0, 17, 13, 42, c.second, c.millisecond};
        EXPECT_EQ(c.expected, MillisecondsToNextMinute(time)) << c.second << "." << c.millisecond;
    }
}

}  // namespace
