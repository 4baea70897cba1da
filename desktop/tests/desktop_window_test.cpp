// The desktop window in this process, with real windows: its class and
// shape, its place at the bottom of the z-order, its message answers, and
// the quit when it is destroyed.
#include "desktop/desktop_service.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <ostream>
#include <string>

#include "core/config_map.h"
#include "core/scoped.h"
#include "desktop/tests/pictures.h"
#include "desktop/wallpaper.h"
#include "platform/brisel.h"
#include "tests/support/alloc_faults.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// The rectangle starts zeroed, so a window that no longer exists reads as (0, 0, 0, 0) rather than
// as stray stack values, and a comparison with the screen then fails plainly.
RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// RECT has no operator== and no useful printed form in GoogleTest, so tests compare these strings
// and a mismatch shows both sets of coordinates. The buffer is large enough: four 32-bit numbers
// of up to 11 characters, 8 characters of punctuation and the terminator make 53.
std::string Text(const RECT& r) {
    char text[64];
    snprintf(text, sizeof(text), "(%ld, %ld, %ld, %ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

// The origin is (0, 0), so right and bottom are also the width and height; the display change test
// passes them on as sizes.
RECT ScreenRect() {
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// No visible top-level window lies below window.
bool IsBottomWindow(HWND window) {
    // The walk goes from window towards the bottom of the z-order and skips hidden windows, which
    // may lie below without the user ever seeing them.
    for (HWND below = ::GetWindow(window, GW_HWNDNEXT); below;
         below = ::GetWindow(below, GW_HWNDNEXT))
        if (IsWindowVisible(below)) return false;
    return true;
}

// The search starts at the next window down, so a window is not above itself, and a null or
// unlisted lower gives false.
bool IsAbove(HWND upper, HWND lower) {
    for (HWND below = ::GetWindow(upper, GW_HWNDNEXT); below;
         below = ::GetWindow(below, GW_HWNDNEXT))
        if (below == lower) return true;
    return false;
}

// A visible popup covering (100, 100) to (300, 250), which leaves the point (600, 500) that the
// click case uses free. Without an owner it is an independent top-level window; with the desktop
// window as owner it stands for one of the shell's own.
HWND MakeOtherWindow(HWND owner = nullptr) {
    return CreateWindowExA(0, "STATIC", "other", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, owner,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

const char kUserDesktop[] = "Control Panel\\Desktop";

// Gives each test a freshly started service and its window. The registry snapshots are members, so
// they are built before SetUp changes the keys and destroyed only after TearDown has run.
class DesktopWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No work area configured: Start leaves it alone.
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDesktopPath));
        // No wallpaper: the desktop colour alone.
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "Wallpaper", ""));
        // The pointer is stored before Start is checked: when an assertion in SetUp fails,
        // GoogleTest skips the test body but still runs TearDown, which then stops this object.
        desktop = new DesktopService;
        ASSERT_EQ(S_OK, desktop->Start(GetModuleHandleA(nullptr), GetDesktopWindow()));
        window = desktop->GetWindow();
        ASSERT_NE(nullptr, window);
        // Lets messages that the start left in the queue run now instead of in the middle of a
        // test.
        PumpMessagesFor(100);
    }
    void TearDown() override {
        // Stop is the last use of the object, and nothing deletes it afterwards. A test that stops
        // the service itself must set desktop to null, or it would be stopped twice.
        if (desktop) desktop->Stop();
    }

    RegistrySnapshot saved{HKEY_CURRENT_USER, kDesktopPath};
    RegistrySnapshot userDesktop{HKEY_CURRENT_USER, kUserDesktop};
    DesktopService* desktop = nullptr;
    HWND window = nullptr;
};

// Styles are compared for equality, not tested bit by bit, so an additional style such as
// WS_EX_TOPMOST fails here as much as a lost one.
TEST_F(DesktopWindowTest, ClassTitleStylesAndSize) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof(name));
    EXPECT_STREQ(kDesktopClassName, name);
    WNDCLASSA cls = {};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), kDesktopClassName, &cls));
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), cls.style);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(BriselWndProc), cls.lpfnWndProc);
    EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), cls.hCursor);
    EXPECT_EQ(nullptr, cls.hIcon);
    // Without a class brush, default handling has nothing to erase the background with, so what
    // shows comes from the window's own painting.
    EXPECT_EQ(nullptr, cls.hbrBackground);
    EXPECT_EQ(nullptr, cls.lpszMenuName);
    EXPECT_EQ(0, cls.cbClsExtra);
    EXPECT_EQ(0, cls.cbWndExtra);

    char title[64] = {};
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ("Corvane :: Desktop Window", title);
    EXPECT_EQ(static_cast<LONG_PTR>(WS_EX_TOOLWINDOW), GetWindowLongPtrA(window, GWL_EXSTYLE));
    EXPECT_EQ(static_cast<LONG_PTR>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VISIBLE),
              GetWindowLongPtrA(window, GWL_STYLE));
    EXPECT_EQ(GetModuleHandleA(nullptr),
              reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)));
    EXPECT_EQ(Text(ScreenRect()), Text(WindowRect(window)));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktop->ScreenWidth());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktop->ScreenHeight());
    // The platform's desktop as owner is no owner.
    EXPECT_EQ(nullptr, ::GetWindow(window, GW_OWNER));
    EXPECT_TRUE(IsBottomWindow(window));
}

// Reaches a service through its ShellWindow and ShellService faces, first on one that was never
// started and so has no window, then on the fixture's running one.
TEST_F(DesktopWindowTest, FacesReachTheWindow) {
    ShellWindow* face = DesktopWindowOf(NewDesktopService());
    ASSERT_NE(nullptr, face);
    EXPECT_EQ(nullptr, face->GetWindow());
    // The cast back is valid because the face belongs to a DesktopService. This second object is
    // not the fixture's, so TearDown doesn't reach it and it has to be stopped here.
    static_cast<DesktopService*>(face)->Stop();

    // Both sides are cast to a base first, since the two bases of one object may lie at different
    // addresses; the comparison is between ShellWindow pointers.
    EXPECT_EQ(static_cast<ShellWindow*>(desktop),
              DesktopWindowOf(static_cast<ShellService*>(desktop)));
    EXPECT_EQ(nullptr, DesktopWindowOf(nullptr));
    // 25 is the length of the title "Corvane :: Desktop Window", so the message did reach the real
    // window and its answer came back.
    EXPECT_EQ(25, desktop->SendMessage(WM_GETTEXTLENGTH, 0, 0));
    EXPECT_TRUE(desktop->PostMessage(WM_NULL, 0, 0));
    MSG message;
    EXPECT_TRUE(PeekMessageA(&message, window, WM_NULL, WM_NULL, PM_REMOVE));
}

// Requests that would lift the desktop off the bottom or move it, and windows
// of the shell (owned by the desktop) asking to go below it.
struct ZOrderCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    bool ownedByDesktop;  // the other window
    // A plain function pointer, so the lambdas in the table can't capture anything; whatever they
    // need comes in through the two handles.
    void (*act)(HWND desktop, HWND other);
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ZOrderCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ZOrderCase& row, std::ostream* os) {
    *os << row.name;
}

class DesktopZOrder : public DesktopWindowTest, public ::testing::WithParamInterface<ZOrderCase> {};

TEST_P(DesktopZOrder, StaysAtTheBottomUnmoved) {
    // In the owned rows the desktop window is the owner, and the platform keeps an owned window
    // above its owner; in the others the two windows are unrelated.
    HWND other = MakeOtherWindow(GetParam().ownedByDesktop ? window : nullptr);
    ASSERT_NE(nullptr, other);
    PumpMessagesFor(50);
    // The starting order must hold before the request is made, otherwise the same check afterwards
    // would say nothing about the request.
    ASSERT_TRUE(IsAbove(other, window));
    GetParam().act(window, other);
    // Activation and repositioning can bring further messages, so these run before the final order
    // and place are read.
    PumpMessagesFor(100);
    EXPECT_TRUE(IsBottomWindow(window));
    EXPECT_TRUE(IsAbove(other, window));
    EXPECT_EQ(Text(ScreenRect()), Text(WindowRect(window)));
    EXPECT_TRUE(IsWindowVisible(other));
    DestroyWindow(other);
}

// With these two flags the zero coordinates and sizes in the calls are ignored, leaving a request
// about z-order and, without SWP_NOACTIVATE, activation.
const UINT kKeep = SWP_NOMOVE | SWP_NOSIZE;

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopZOrder,
    ::testing::Values(
        ZOrderCase{"DesktopAskedBelowAnotherWindow", false,
                   [](HWND desktop, HWND other) {
                       // The second argument is the window to be placed behind, so granting this
                       // would lift the desktop window directly under other, over anything lying
                       // lower.
                       SetWindowPos(desktop, other, 0, 0, 0, 0, kKeep | SWP_NOACTIVATE);
                   }},
        ZOrderCase{
            "DesktopAskedBelowAnotherWindowAndActivated", false,
            [](HWND desktop, HWND other) { SetWindowPos(desktop, other, 0, 0, 0, 0, kKeep); }},
        ZOrderCase{"DesktopAskedToTop", false,
                   [](HWND desktop, HWND) {
                       SetWindowPos(desktop, HWND_TOP, 0, 0, 0, 0, kKeep | SWP_NOACTIVATE);
                   }},
        ZOrderCase{
            "DesktopAskedToTopMovedSizedAndActivated", false,
            [](HWND desktop, HWND) { SetWindowPos(desktop, HWND_TOP, 10, 20, 300, 200, 0); }},
        ZOrderCase{
            "DesktopAskedToBeTopmost", false,
            [](HWND desktop, HWND) { SetWindowPos(desktop, HWND_TOPMOST, 0, 0, 0, 0, kKeep); }},
        ZOrderCase{"DesktopMovedWithoutZOrder", false,
                   [](HWND desktop, HWND) {
                       // SWP_NOZORDER takes the order out of the request, so this row shows that a
                       // bare move to (50, 50) is refused as well.
                       SetWindowPos(desktop, nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                   }},
        ZOrderCase{"DesktopBroughtToTop", false,
                   [](HWND desktop, HWND) { BringWindowToTop(desktop); }},
        ZOrderCase{"DesktopMadeForeground", false,
                   [](HWND desktop, HWND) { SetForegroundWindow(desktop); }},
        ZOrderCase{"DesktopClicked", false,
                   [](HWND desktop, HWND other) {
                       // The other window goes to the front first, so the click has an activation
                       // to change and the last check can tell the two apart.
                       SetForegroundWindow(other);
                       PumpMessagesFor(50);
                       SendMouse({MouseMoveInput(POINT{600, 500}),
                                  MouseButtonInput(MOUSEEVENTF_LEFTDOWN),
                                  MouseButtonInput(MOUSEEVENTF_LEFTUP)});
                       // In front through its keyboard window.
                       WaitUntil([desktop] { return IsDesktopFront(desktop, GetActiveWindow()); },
                                 5000);
                       // The result of the wait is not used; this repeats its condition so that
                       // running out of time is reported as a failure.
                       EXPECT_TRUE(IsDesktopFront(desktop, GetActiveWindow()));
                       EXPECT_NE(other, GetActiveWindow());
                   }},
        ZOrderCase{"DesktopShownAgain", false,
                   [](HWND desktop, HWND) { ShowWindow(desktop, SW_SHOWNORMAL); }},
        ZOrderCase{"ShellWindowAsksToGoBelowDesktop", true,
                   [](HWND desktop, HWND other) {
                       // Asks for an owned window to go directly behind its owner. The row passes
                       // only when it is still above afterwards.
                       SetWindowPos(other, desktop, 0, 0, 0, 0, kKeep | SWP_NOACTIVATE);
                   }},
        ZOrderCase{"ShellWindowAsksForTheBottom", true,
                   [](HWND, HWND other) {
                       SetWindowPos(other, HWND_BOTTOM, 0, 0, 0, 0, kKeep | SWP_NOACTIVATE);
                   }}),
    [](const ::testing::TestParamInfo<ZOrderCase>& info) { return std::string(info.param.name); });

// The messages are sent by hand while the real screen keeps its size, so the expected 800 x 600
// can come only from the message and not from the system metrics.
TEST_F(DesktopWindowTest, DisplayChangeRecordsTheSizeAndFollowsIt) {
    HWND other = MakeOtherWindow();
    // wParam holds the colour depth in bits; lParam holds the width in its low word and the height
    // in its high word.
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
    EXPECT_EQ(800, desktop->ScreenWidth());
    EXPECT_EQ(600, desktop->ScreenHeight());
    RECT expected = {0, 0, 800, 600};
    EXPECT_EQ(Text(expected), Text(WindowRect(window)));
    EXPECT_TRUE(IsBottomWindow(window));

    // Sizes are unsigned 16-bit values.
    SendMessageA(window, WM_DISPLAYCHANGE, 32, static_cast<LPARAM>(0xC000A000));
    // The low word 0xA000 is 40960 and the high word 0xC000 is 49152. Read as signed 16-bit values
    // they would come out as -24576 and -16384.
    EXPECT_EQ(0xA000, desktop->ScreenWidth());
    EXPECT_EQ(0xC000, desktop->ScreenHeight());

    // Going back to the real size also shows that the window follows a change after the oversized
    // one.
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(ScreenRect().right, ScreenRect().bottom));
    EXPECT_EQ(Text(ScreenRect()), Text(WindowRect(window)));
    EXPECT_TRUE(IsBottomWindow(window));
    EXPECT_TRUE(IsAbove(other, window));
    DestroyWindow(other);
}

// Messages with a fixed answer.
struct AnswerCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Compared with what SendMessageA returns, which is the window procedure's own answer because
    // the call waits for the message to be handled.
    LRESULT answer;
};

void PrintTo(const AnswerCase& row, std::ostream* os) {
    *os << row.name;
}

class DesktopAnswers : public DesktopWindowTest,
                       public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(DesktopAnswers, AnswerAsTheTableSays) {
    const AnswerCase& row = GetParam();
    EXPECT_EQ(row.answer, SendMessageA(window, row.message, row.wParam, row.lParam));
    // Besides the answer, no row may have a lasting effect: the window must still exist, at the
    // bottom and covering the screen.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsBottomWindow(window));
    EXPECT_EQ(Text(ScreenRect()), Text(WindowRect(window)));
}

// For WM_ERASEBKGND, 0 says that the background was not erased. For WM_NCPAINT, wParam 1 stands
// for the whole window and 0 gives no region. The WM_WINDOWPOSCHANGING row has a null lParam where
// a WINDOWPOS pointer normally is, so the handler must not read through it. The last row again
// answers with the title's 25 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopAnswers,
    ::testing::Values(AnswerCase{"MouseActivateActivates", WM_MOUSEACTIVATE, 0,
                                 MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), MA_ACTIVATE},
                      AnswerCase{"ActivateNothing", WM_ACTIVATE, WA_ACTIVE, 0, 0},
                      AnswerCase{"EraseNothing", WM_ERASEBKGND, 0, 0, 0},
                      AnswerCase{"DeviceChangeAllowed", WM_DEVICECHANGE, 0x8000, 0, TRUE},
                      AnswerCase{"NcPaintWholeWindow", WM_NCPAINT, 1, 0, 0},
                      AnswerCase{"NcPaintNoRegion", WM_NCPAINT, 0, 0, 0},
                      // The hotkeys and the menu act: desktop_commands_test.cpp.
                      AnswerCase{"HotkeyOfNoCommand", WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'Z'), 0},
                      AnswerCase{"WindowPosChangingWithoutRecord", WM_WINDOWPOSCHANGING, 0, 0, 0},
                      AnswerCase{"OtherMessagesDefault", WM_GETTEXTLENGTH, 0, 0, 25}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Hands the window a position record directly and reads how it was edited, without the platform
// acting on it.
TEST_F(DesktopWindowTest, WindowPosChangingKeepsItWhereItIs) {
    WINDOWPOS position = {window, HWND_TOP, 5, 6, 7, 8, SWP_NOZORDER};
    EXPECT_EQ(0,
              SendMessageA(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position)));
    // The place is forced to the bottom even though the record came with SWP_NOZORDER.
    EXPECT_EQ(HWND_BOTTOM, position.hwndInsertAfter);
    // The caller's SWP_NOZORDER is kept and the three other flags are added to it, not put in its
    // place.
    EXPECT_EQ(static_cast<UINT>(SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE),
              position.flags);
    // The coordinates stay as they came, here 5 and 8; SWP_NOMOVE and SWP_NOSIZE are what make
    // them count for nothing.
    EXPECT_EQ(5, position.x);
    EXPECT_EQ(8, position.cy);
}

// The colour PaintDesktop gives a point of the screen.
COLORREF DesktopColourAt(int x, int y) {
    // The declaration order matters: locals are destroyed in reverse, so the selection goes before
    // the bitmap and the bitmap before the device contexts. GDI can't delete a bitmap that is
    // still selected.
    WindowDc screen(nullptr);
    MemoryDc memory(screen.Dc());
    // The bitmap is made compatible with the screen, because a new memory context holds a
    // monochrome bitmap and would give a monochrome one. It has the size of the screen, so x and y
    // need no conversion.
    ScopedGdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(
        screen.Dc(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
    ScopedSelect selected(memory.Dc(), bitmap);
    PaintDesktop(memory.Dc());
    return GetPixel(memory.Dc(), x, y);
}

TEST_F(DesktopWindowTest, PaintsTheDesktop) {
    const COLORREF marker = RGB(255, 0, 255);
    WindowDc windowDc(window);
    const HDC dc = windowDc.Dc();
    RECT all = ScreenRect();
    // Covers the window with a colour the desktop doesn't use, so a later read of the expected
    // colour proves that a paint took place. The temporary brush lives until the end of the full
    // expression and so outlasts the FillRect call.
    FillRect(dc, &all, ScopedGdiObject<HBRUSH>(CreateSolidBrush(marker)));
    ASSERT_EQ(marker, GetPixel(dc, 200, 300));
    // What the platform paints of the user's desktop; where PaintDesktop
    // paints nothing of it here (white, under Wine), the desktop colour.
    const COLORREF expected =
        PaintDesktopPaintsNothing() ? GetSysColor(COLOR_BACKGROUND) : DesktopColourAt(200, 300);
    // With a magenta desktop the marker could not be told from a real paint, so the test stops
    // here.
    ASSERT_NE(marker, expected);

    InvalidateRect(window, nullptr, TRUE);
    // Sends WM_PAINT straight to the window procedure, so the pixels can be read on return without
    // pumping messages.
    UpdateWindow(window);
    EXPECT_EQ(expected, GetPixel(dc, 200, 300));
    EXPECT_EQ(expected, GetPixel(dc, 1000, 700));
    // Nothing may be left to update: a paint handler that doesn't validate its region is sent
    // WM_PAINT again and again.
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

// A 24-bit picture of width x height, its left half red and its right half
// blue, as a .bmp file.
bool MakeHalvesBitmap(const std::string& path, int width, int height) {
    return WriteHalvesPicture(path, PictureFormat::kBmp, width, height);
}

struct WallpaperCase {
    const char* name;
    const char* style;  // "WallpaperStyle"
    const char* tile;   // "TileWallpaper"
    // Points in 1/1024ths of the screen and what shows there: 'r' red,
    // 'b' blue, 'c' the desktop colour; exact pixels for the small picture.
    struct Point {
        // On a 1024 x 768 screen the scaled point (100, 512) becomes pixel (100, 384), as 768 *
        // 512 / 1024 is 384. With exact set, both numbers are pixels already.
        int x, y;
        bool exact;
        char shows;
    } points[4];
};

void PrintTo(const WallpaperCase& row, std::ostream* os) {
    *os << row.name;
}

class DesktopWallpaper : public DesktopWindowTest, public ::testing::WithParamInterface<WallpaperCase> {};

// The configured wallpaper (an 8 x 4 picture, red and blue halves) in each
// of its styles, read from the screen.
TEST_P(DesktopWallpaper, ShowsAsItsStyleSays) {
    if (!PaintDesktopPaintsNothing()) GTEST_SKIP() << "the platform paints the desktop itself";
    const WallpaperCase& row = GetParam();
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    // The row's name is part of the file name, so no two rows share a picture file.
    const std::string picture = std::string(folder) + "corvane-wallpaper-" + row.name + ".bmp";
    ASSERT_TRUE(MakeHalvesBitmap(picture, 8, 4));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "Wallpaper", picture));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "WallpaperStyle", row.style));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "TileWallpaper", row.tile));
    // No setting change is announced to the window; invalidating it is enough, so the paint itself
    // must take up the new registry values.
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    WindowDc dc(window);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    for (const WallpaperCase::Point& point : row.points) {
        // A row with fewer than four points has the rest filled with zeros, and those are passed
        // over.
        if (point.shows == 0) continue;
        int x = point.exact ? point.x : width * point.x / 1024;
        int y = point.exact ? point.y : height * point.y / 1024;
        COLORREF expected = point.shows == 'r'   ? RGB(255, 0, 0)
                            : point.shows == 'b' ? RGB(0, 0, 255)
                                                 : GetSysColor(COLOR_BACKGROUND);
        EXPECT_EQ(expected, GetPixel(dc.Dc(), x, y)) << x << "," << y;
    }
    DeleteFileA(picture.c_str());
}

// On a 1024 x 768 screen the 8 x 4 picture fits at 128 times its size, 1024 x 512, leaving bands
// of 128 rows: scaled y 10 is row 7, in the upper band. It fills at 192 times, 1536 x 768, losing
// 256 columns on each side while the halves still meet at column 512. Tiled, column 9 is picture
// column 1 (red) and column 14 is column 6 (blue).
INSTANTIATE_TEST_SUITE_P(
    Styles, DesktopWallpaper,
    ::testing::Values(
        // Tiled from the top-left corner: red, blue, red again.
        WallpaperCase{"Tiled", "0", "1", {{1, 1, true, 'r'}, {5, 1, true, 'b'}, {9, 2, true, 'r'}, {14, 3, true, 'b'}}},
        // Stretched over the whole screen.
        WallpaperCase{"Stretched", "2", "0", {{100, 10, false, 'r'}, {900, 10, false, 'b'}, {100, 1014, false, 'r'}, {900, 1014, false, 'b'}}},
        // Fitted whole: a 2:1 picture leaves bands of colour above and below.
        WallpaperCase{"Fitted", "6", "0", {{100, 10, false, 'c'}, {100, 512, false, 'r'}, {900, 512, false, 'b'}, {900, 1014, false, 'c'}}},
        // Filling the screen: its sides fall off, no colour shows.
        WallpaperCase{"Filled", "10", "0", {{20, 10, false, 'r'}, {1000, 10, false, 'b'}, {20, 1014, false, 'r'}, {1000, 1014, false, 'b'}}},
        // Centred at its size, the colour around it: on a 1024 x 768 screen
        // its halves lie at 508-511 and 512-515, rows 382-385.
        WallpaperCase{"Centred", "0", "0", {{100, 100, false, 'c'}, {900, 900, false, 'c'}, {510, 383, true, 'r'}, {514, 383, true, 'b'}}}));

TEST_F(DesktopWindowTest, ACentredWallpaperShowsAtItsSizeInTheMiddle) {
    if (!PaintDesktopPaintsNothing()) GTEST_SKIP() << "the platform paints the desktop itself";
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    const std::string picture = std::string(folder) + "corvane-wallpaper-centre.bmp";
    ASSERT_TRUE(MakeHalvesBitmap(picture, 8, 4));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "Wallpaper", picture));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "WallpaperStyle", "0"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "TileWallpaper", "0"));
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    WindowDc dc(window);
    // On a 1024 x 768 screen this gives left 508 and top 382. Working it out from the metrics
    // keeps the test valid at other sizes, unlike the fixed pixels of the Centred row.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - 8) / 2, top = (GetSystemMetrics(SM_CYSCREEN) - 4) / 2;
    // Red covers columns left to left + 3 and blue left + 4 to left + 7, so these four reads catch
    // a shift or a scaling by a single pixel.
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc.Dc(), left, top));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc.Dc(), left + 3, top + 3));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc.Dc(), left + 4, top));
    EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc.Dc(), left + 7, top + 3));
    // One pixel beyond the left, right and bottom edges the desktop colour must already show.
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), GetPixel(dc.Dc(), left - 1, top));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), GetPixel(dc.Dc(), left + 8, top + 3));
    EXPECT_EQ(GetSysColor(COLOR_BACKGROUND), GetPixel(dc.Dc(), left, top + 4));
    DeleteFileA(picture.c_str());
}

struct PictureCase {
    // Serves both as the test's name and as the extension of the picture file.
    const char* name;
    PictureFormat format;
    int tolerance;  // a JPEG keeps colours only about
};

void PrintTo(const PictureCase& row, std::ostream* os) {
    *os << row.name;
}

class DesktopPictureFormat : public DesktopWindowTest,
                             public ::testing::WithParamInterface<PictureCase> {
protected:
    // Paints the desktop window afresh and reads a point of its left and of
    // its right half.
    void PaintAndRead(COLORREF* left, COLORREF* right) {
        // The points lie at a quarter and three quarters of the width, far from the middle, where
        // stretching or JPEG compression may blend the two colours.
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        WindowDc dc(window);
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        *left = GetPixel(dc.Dc(), width / 4, height / 2);
        *right = GetPixel(dc.Dc(), width * 3 / 4, height / 2);
    }
};

// A stretched wallpaper in each format the platform reads pictures in.
TEST_P(DesktopPictureFormat, ShowsThePicture) {
    if (!PaintDesktopPaintsNothing()) GTEST_SKIP() << "the platform paints the desktop itself";
    const PictureCase& row = GetParam();
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    const std::string picture = std::string(folder) + "corvane-wallpaper-format." + row.name;
    ASSERT_TRUE(WriteHalvesPicture(picture, row.format, 64, 32));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "Wallpaper", picture));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "WallpaperStyle", "2"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "TileWallpaper", "0"));
    COLORREF left = 0, right = 0;
    PaintAndRead(&left, &right);
    // A COLORREF keeps red in its lowest byte, so in the hexadecimal output pure red reads ff and
    // pure blue ff0000.
    EXPECT_TRUE(NearColour(RGB(255, 0, 0), left, row.tolerance)) << std::hex << left;
    EXPECT_TRUE(NearColour(RGB(0, 0, 255), right, row.tolerance)) << std::hex << right;
    DeleteFileA(picture.c_str());
}

// The same path rewritten with another picture of the same size: the next
// paint shows the new one.
TEST_P(DesktopPictureFormat, ARewrittenPictureShowsItsNewContent) {
    if (!PaintDesktopPaintsNothing()) GTEST_SKIP() << "the platform paints the desktop itself";
    const PictureCase& row = GetParam();
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    const std::string picture = std::string(folder) + "corvane-wallpaper-rewritten." + row.name;
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
    ASSERT_TRUE(WriteHalvesPicture(picture, row.format, 64, 32, red, blue));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "Wallpaper", picture));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "WallpaperStyle", "2"));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kUserDesktop, "TileWallpaper", "0"));
    COLORREF left = 0, right = 0;
    PaintAndRead(&left, &right);
    // The first picture must really have been painted, or the second read could not show that old
    // content was replaced.
    ASSERT_TRUE(NearColour(red, left, row.tolerance)) << std::hex << left;

    Sleep(20);  // a write time of its own
    // Path and dimensions stay the same and only the colours trade places, so a picture kept from
    // the first paint would fail at both points.
    ASSERT_TRUE(WriteHalvesPicture(picture, row.format, 64, 32, blue, red));
    PaintAndRead(&left, &right);
    EXPECT_TRUE(NearColour(blue, left, row.tolerance)) << std::hex << left;
    EXPECT_TRUE(NearColour(red, right, row.tolerance)) << std::hex << right;
    DeleteFileA(picture.c_str());
}

// BMP and PNG are lossless and must match exactly; the JPEG row allows a difference of 40.
INSTANTIATE_TEST_SUITE_P(Formats, DesktopPictureFormat,
                         ::testing::Values(PictureCase{"bmp", PictureFormat::kBmp, 0},
                                           PictureCase{"png", PictureFormat::kPng, 0},
                                           PictureCase{"jpg", PictureFormat::kJpeg, 40}),
                         [](const ::testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DesktopWindowTest, DestroyingTheWindowQuitsWithZero) {
    MSG message;
    // Empties the queue, so a WM_QUIT found below can only have come from destroying the window.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    ASSERT_TRUE(DestroyWindow(window));
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The wParam of WM_QUIT is the exit code that a message loop hands on to its program.
    EXPECT_EQ(0u, message.wParam);
}

TEST_F(DesktopWindowTest, WindowOutlivesStopWithoutReachingIt) {
    desktop->Stop();
    // Keeps TearDown from stopping the service a second time.
    desktop = nullptr;
    EXPECT_TRUE(IsWindow(window));
    // Default handling now: no quit is posted for the freed object.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(MA_ACTIVATE, SendMessageA(window, WM_MOUSEACTIVATE, 0, 0));
    // The window is still there after Stop, so the test destroys it itself. Unlike in the test
    // before, this must leave no WM_QUIT behind.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace

namespace {

TEST(DesktopServiceObject, AllocationFailureGivesNoService) {
    FailAllocationsAfter(0);
    ShellService* desktop = NewDesktopService();
    // Allocations are allowed again before the check, since GoogleTest needs memory of its own to
    // report a failure.
    AllowAllAllocations();
    EXPECT_EQ(nullptr, desktop);
}

TEST(DesktopServiceObject, StopWithoutStartGivesTheScreenBack) {
    RECT smaller = {0, 0, 500, 400};
    // Shrinks the work area beforehand, so that the full screen read at the end can't simply be
    // what was there. The last argument 0 means that the change is neither saved to the user's
    // profile nor broadcast.
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &smaller, 0));
    ShellService* desktop = NewDesktopService();
    ASSERT_NE(nullptr, desktop);
    EXPECT_EQ(nullptr, DesktopWindowOf(desktop)->GetWindow());
    // Stop must succeed on a service that was never started, and it is also what disposes of the
    // object here.
    EXPECT_EQ(S_OK, desktop->Stop());
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_EQ(Text(ScreenRect()), Text(area));
}

}  // namespace
