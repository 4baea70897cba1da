// The work area the desktop sets at Start from the configuration and gives
// back at Stop. The platform keeps the work area per process here, so each
// row reads it in this process.
#include "desktop/desktop_service.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// The rectangle starts zeroed, so a query that fails reads as (0, 0, 0, 0), which no row expects.
RECT WorkArea() {
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// Rectangles are compared as text because RECT has no operator==, and a failed comparison then
// prints both sets of edges. Four LONGs of at most 11 characters, the punctuation and the
// terminator take 53 bytes, so 64 hold any rectangle.
std::string Text(const RECT& r) {
    char text[64];
    snprintf(text, sizeof(text), "(%ld, %ld, %ld, %ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

// One stored value of Services\Desktop.
struct Stored {
    const char* name;
    DWORD type;
    // Raw bytes, kept apart from the type so that a row can store a size the type does not allow,
    // such as a REG_DWORD of two bytes.
    std::vector<BYTE> data;
};

// Lays the value out lowest byte first, as REG_DWORD is stored: 740 (0x2E4) becomes E4 02 00 00.
Stored Dword(const char* name, DWORD value) {
    return {name,
            REG_DWORD,
            {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
             static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)}};
}

struct AreaCase {
    // Also the test's name suffix, so it must be unique in the table and hold only letters and
    // digits.
    const char* name;
    bool makeKey;
    std::vector<Stored> values;
    bool applies;
    RECT applied;  // the work area after Start when applies
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in AreaCase's namespace;
// without it a failing row is printed as raw bytes.
void PrintTo(const AreaCase& row, std::ostream* os) {
    *os << row.name;
}

// The area in force before Start, so that "left alone" shows.
const RECT kBefore = {0, 0, 1024, 700};

class WorkAreaTable : public ::testing::TestWithParam<AreaCase> {
protected:
    // As a member it is constructed before the test body deletes the key, and destroyed after the
    // body even when an ASSERT returns early.
    RegistrySnapshot saved{HKEY_CURRENT_USER, kDesktopPath};
};

TEST_P(WorkAreaTable, StartAppliesStopRestores) {
    const AreaCase& row = GetParam();
    // The rows' rectangles and the one expected after Stop are written for a 1024 x 768 screen, so
    // any other size ends the test here.
    ASSERT_EQ(1024, GetSystemMetrics(SM_CXSCREEN));
    ASSERT_EQ(768, GetSystemMetrics(SM_CYSCREEN));
    // Starts from no key at all, so that neither the user's own values nor those of an earlier row
    // can decide the result.
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDesktopPath));
    if (row.makeKey) {
        ASSERT_EQ(ERROR_SUCCESS, ScopedKey().Create(HKEY_CURRENT_USER, kDesktopPath));
    }
    for (const Stored& value : row.values)
        ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kDesktopPath, value.name, value.type,
                                   value.data.data(), static_cast<DWORD>(value.data.size())));
    // The call takes a non-const pointer, hence the copy. Its bottom edge of 700 differs from the
    // full screen's 768, and no row applies this same rectangle, so applied, left alone and given
    // back are three distinct results.
    RECT before = kBefore;
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &before, 0));
    // Reads the area back first: had the platform not taken it, a row expecting no change would
    // prove nothing.
    ASSERT_EQ(Text(kBefore), Text(WorkArea()));

    DesktopService* desktop = new DesktopService;
    ASSERT_EQ(S_OK, desktop->Start(GetModuleHandleA(nullptr), GetDesktopWindow()));
    // EXPECT rather than ASSERT, so that Stop still runs and gives the screen back when this
    // comparison fails.
    EXPECT_EQ(Text(row.applies ? row.applied : kBefore), Text(WorkArea()));
    EXPECT_EQ(S_OK, desktop->Stop());
    // Stop is expected to give back the whole screen, not kBefore, even in the rows where Start
    // changed nothing.
    EXPECT_EQ(Text(RECT{0, 0, 1024, 768}), Text(WorkArea()));
}

// The second row shows that width and height are edges: left 100 and width 800 give a right edge
// of 800, not 900. Any SetDesktopArea but a REG_DWORD of 1 leaves the area alone, while an edge of
// the wrong type or size only turns that edge into 0 and the others still apply. In the last row
// the eight bytes spell 768, yet the bottom becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkAreaTable,
    ::testing::Values(AreaCase{"ShorterThanTheScreen",
                               true,
                               {Dword("SetDesktopArea", 1), Dword("SDALeft", 0), Dword("SDATop", 0),
                                Dword("SDAWidth", 1024), Dword("SDAHeight", 740)},
                               true,
                               {0, 0, 1024, 740}},
                      AreaCase{
                          "WidthAndHeightAreTheRightAndBottomEdges",
                          true,
                          {Dword("SetDesktopArea", 1), Dword("SDALeft", 100), Dword("SDATop", 30),
                           Dword("SDAWidth", 800), Dword("SDAHeight", 600)},
                          true,
                          {100, 30, 800, 600}},
                      AreaCase{"SetDesktopAreaTwoLeavesIt",
                               true,
                               {Dword("SetDesktopArea", 2), Dword("SDALeft", 0), Dword("SDATop", 0),
                                Dword("SDAWidth", 1024), Dword("SDAHeight", 740)},
                               false,
                               {}},
                      AreaCase{"SetDesktopAreaMissing",
                               true,
                               {Dword("SDALeft", 0), Dword("SDATop", 0), Dword("SDAWidth", 1024),
                                Dword("SDAHeight", 740)},
                               false,
                               {}},
                      AreaCase{"SetDesktopAreaAsText",
                               true,
                               {{"SetDesktopArea", REG_SZ, {'1', 0}},
                                Dword("SDAWidth", 1024),
                                Dword("SDAHeight", 740)},
                               false,
                               {}},
                      AreaCase{"NoKey", false, {}, false, {}},
                      AreaCase{"EmptyKey", true, {}, false, {}},
                      AreaCase{"LeftOfTwoBytesReadsAsZero",
                               true,
                               {Dword("SetDesktopArea", 1),
                                {"SDALeft", REG_DWORD, {100, 0}},
                                Dword("SDATop", 10),
                                Dword("SDAWidth", 900),
                                Dword("SDAHeight", 700)},
                               true,
                               {0, 10, 900, 700}},
                      AreaCase{"TopAsBinaryReadsAsZero",
                               true,
                               {Dword("SetDesktopArea", 1),
                                Dword("SDALeft", 20),
                                {"SDATop", REG_BINARY, {50, 0, 0, 0}},
                                Dword("SDAWidth", 900),
                                Dword("SDAHeight", 700)},
                               true,
                               {20, 0, 900, 700}},
                      AreaCase{"BottomOfEightBytesReadsAsZero",
                               true,
                               {Dword("SetDesktopArea", 1),
                                Dword("SDALeft", 20),
                                Dword("SDATop", 0),
                                Dword("SDAWidth", 900),
                                {"SDAHeight", REG_QWORD, {0, 3, 0, 0, 0, 0, 0, 0}}},
                               true,
                               {20, 0, 900, 0}}),
    [](const ::testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.name); });

// Other programs' maximized windows follow a work area change because the
// platform tells every top-level window: a window of a second process hears
// WM_SETTINGCHANGE with SPI_SETWORKAREA at Start and again at Stop.
TEST(WorkAreaChange, IsAnnouncedToTheWindowsOfOtherPrograms) {
    RegistrySnapshot saved(HKEY_CURRENT_USER, kDesktopPath);
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDesktopPath));
    // The braced list lives until the loop ends, so the references into it stay valid.
    for (const Stored& value : {Dword("SetDesktopArea", 1), Dword("SDALeft", 0), Dword("SDATop", 0),
                                Dword("SDAWidth", 1024), Dword("SDAHeight", 740)})
        ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kDesktopPath, value.name, value.type,
                                   value.data.data(), static_cast<DWORD>(value.data.size())));
    ChildProcess other;
    ASSERT_TRUE(other.Start("task_windows.exe"));
    // strtoul gives 0 for an answer that does not begin with a number, so an error text fails here
    // too.
    ASSERT_NE(0u, strtoul(other.Command("open Listener").c_str(), nullptr, 10));
    // Nothing may have been heard before Start, or an earlier change could be taken for the
    // desktop's own.
    ASSERT_EQ("none", other.Command("settingchanges"));
    // The other program's answer is searched for this action in decimal.
    const std::string workArea = std::to_string(SPI_SETWORKAREA);

    DesktopService* desktop = new DesktopService;
    ASSERT_EQ(S_OK, desktop->Start(GetModuleHandleA(nullptr), GetDesktopWindow()));
    std::string heard;
    // The announcement reaches another process, so its answer is polled instead of being read
    // once; the last one is printed on failure.
    EXPECT_TRUE(WaitUntil([&] {
        heard = other.Command("settingchanges");
        return heard.find(workArea) != std::string::npos;
    }, 10000)) << heard;
    // Entries are separated by single spaces, so one space means two entries. They are counted
    // because Start may announce more than once: the current area is restated before the new one
    // is set.
    const size_t atStart = std::count(heard.begin(), heard.end(), ' ') + 1;
    EXPECT_EQ(S_OK, desktop->Stop());
    // Stop's announcement carries the same number as Start's, so only a longer list shows that it
    // came.
    EXPECT_TRUE(WaitUntil([&] {
        heard = other.Command("settingchanges");
        return static_cast<size_t>(std::count(heard.begin(), heard.end(), ' ')) + 1 > atStart;
    }, 10000)) << heard;
    // Checks each entry, so that no other setting change slipped in. For the last one find gives
    // npos, substr stops at the end of the text, and the position moves to the size, which ends
    // the loop.
    for (size_t at = 0; at < heard.size();) {
        size_t end = heard.find(' ', at);
        EXPECT_EQ(workArea, heard.substr(at, end - at));
        at = end == std::string::npos ? heard.size() : end + 1;
    }
    other.Command("exit");
}

}  // namespace
