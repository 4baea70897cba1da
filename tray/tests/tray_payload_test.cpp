// Copy-data payloads that are not what they claim, from any program: each
// lies at the very end of readable memory, so a read past its byte count
// faults the test instead of passing unseen.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include "tests/support/alloc_faults.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/tray_payload.h"
#include "tray/tests/tray_harness.h"

namespace {

// Two pages, the second one unreadable; payloads end where it begins.
class GuardedBuffer {
public:
    GuardedBuffer() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        // One allocation for both pages keeps them adjacent, so the byte after the first page is
        // the first byte of the unreadable one.
        base_ = static_cast<BYTE*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    // MEM_RELEASE takes size 0 and frees the whole reservation, both pages at once.
    ~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }
    // Copies the first size bytes so that the last one touches the unreadable page. With 4096-byte
    // pages and size 20 the copy starts at offset 4076. Size 0 gives the start of the unreadable
    // page itself, so reading even one byte faults. The size may exceed neither one page nor the
    // bytes given, and a second call overwrites the first payload.
    BYTE* Place(const std::vector<BYTE>& bytes, DWORD size) {
        BYTE* at = base_ + page_ - size;
        memcpy(at, bytes.data(), size);
        return at;
    }

private:
    DWORD page_ = 0;
    BYTE* base_ = nullptr;
};

// One malformed or barely sufficient message, sent to a tray that already holds icon 1, and what
// the tray must answer and hold afterwards.
struct PayloadCase {
    const char* name;
    ULONG_PTR identifier;
    // Sends lParam 0, so there is no COPYDATASTRUCT at all. With nullData the struct is there and
    // still claims its byte count, but its data pointer is null.
    bool nullRecord;
    bool nullData;
    int code;
    UINT id;  // 1 is the icon already in the list
    UINT flags;
    const char* tip;
    DWORD size;  // 0xFFFFFFFF: as a sender gives it
    long answer;
    LONG count;            // icons afterwards
    // Null skips the tip check; an empty string demands a tip that is present but empty.
    const char* tipAfter;  // of icon id, when it is in the list
};

// GoogleTest finds this by its name and prints a failing row by it, not as raw bytes.
void PrintTo(const PayloadCase& row, std::ostream* os) {
    *os << row.name;
}

const DWORD kAsSent = 0xFFFFFFFF;
// Eight bytes precede the record, the code being whole at byte 8; the record then follows at its
// full size.
const DWORD kFull = 8 + sizeof(NOTIFYICONDATAW);

// Each row starts from a list of exactly one icon, id 1 with the tip "First", so a count of 1
// means nothing was added or removed.
class PayloadTable : public ::testing::TestWithParam<PayloadCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(VacateWineTray());
        ASSERT_TRUE(harness.Start());
        std::vector<BYTE> first =
            BuildTrayPayload(NIM_ADD, harness.Parent(), 1, NIF_TIP, 0, nullptr, "First");
        ASSERT_EQ(1, harness.SendCopyData(1, first.data(), static_cast<DWORD>(first.size())));
        // Drops the broadcast of the add above, so the test counts only what its own message
        // causes.
        harness.Broadcasts().clear();
    }
    void TearDown() override { harness.Stop(); }
    TrayHarness harness;
    GuardedBuffer guarded;
};

TEST_P(PayloadTable, NeverReadsPastThePayload) {
    const PayloadCase& row = GetParam();
    std::vector<BYTE> bytes = BuildTrayPayload(static_cast<UINT>(row.code), harness.Parent(),
                                               row.id, row.flags, 1025, nullptr, row.tip);
    // Rows that cut the payload short give their own size. The bytes are built whole either way
    // and only the first size of them are placed, so the tray sees a truncated message and not a
    // differently built one.
    DWORD size = row.size == kAsSent ? TrayPayloadSize(row.tip) : row.size;
    ASSERT_LE(size, bytes.size());
    // The byte count stays as it is when the data pointer is null: the tray has to check the
    // pointer as well as the count.
    COPYDATASTRUCT record = {row.identifier, size,
                             row.nullData ? nullptr : guarded.Place(bytes, size)};
    LPARAM lParam = row.nullRecord ? 0 : reinterpret_cast<LPARAM>(&record);
    EXPECT_EQ(row.answer, SendMessageA(harness.Tray()->Window(), WM_COPYDATA, 0, lParam));
    EXPECT_EQ(row.count, harness.Count());
    // Setting the focus or the version of an icon changes nothing plugins see.
    const bool changes = row.code == NIM_ADD || row.code == NIM_MODIFY || row.code == NIM_DELETE;
    // One broadcast for an accepted add, modify or delete, otherwise none. DeleteWithKeyOnly
    // expects 1, while SetFocusWithKeyOnly is answered 1 too but expects 0.
    EXPECT_EQ(row.answer != 0 && changes ? 1u : 0u, harness.Broadcasts().size());
    if (row.tipAfter) {
        for (TrayIcon* icon : harness.Icons()) {
            if (icon->id != row.id) continue;
            // A null tip means none was given, which differs from the empty one that
            // AddTipOnlyTerminator expects.
            ASSERT_NE(nullptr, icon->tip);
            EXPECT_EQ(std::string(row.tipAfter), icon->tip);
        }
    }
}

// The rows keep only pointers into these strings, so the strings must live as long as the tests
// do.
const std::string k128(128, 'x');
// What a 125-character tip without a terminator reads as in a full record: the tray goes on to the
// end of the 128-character field and takes in the three characters that follow.
const std::string k125y3 = std::string(125, 'x') + "yyy";

// Many rows sit in pairs on either side of a boundary. With four-byte handles the key (window and
// id) ends at byte 20, the flags at 24, the callback at 28 and the icon at 32, where the tip
// begins. Which of them must be there depends on the code and the flags: a delete needs 20 bytes,
// an add with NIF_MESSAGE 28. Tip characters take two bytes, so 33 is refused, 34 holds a lone
// terminator, and 39 holds three characters and an odd byte that is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayloadTable,
    ::testing::Values(
        PayloadCase{"NullRecord", 1, true, false, NIM_ADD, 2, NIF_TIP, "A", kAsSent, 0, 1, nullptr},
        PayloadCase{"NullPayloadWithByteCount", 1, false, true, NIM_ADD, 2, NIF_TIP, "A", kFull, 0,
                    1, nullptr},
        PayloadCase{"EmptyPayload", 1, false, false, NIM_ADD, 2, 0, "-", 0, 0, 1, nullptr},
        PayloadCase{"NoWholeCode", 1, false, false, NIM_DELETE, 1, 0, "-", 7, 0, 1, nullptr},
        PayloadCase{"CodeWithoutRecord", 1, false, false, NIM_DELETE, 1, 0, "-", 8, 0, 1, nullptr},
        PayloadCase{"DeleteShortOfKey", 1, false, false, NIM_DELETE, 1, 0, "-", 19, 0, 1, nullptr},
        PayloadCase{"DeleteWithKeyOnly", 1, false, false, NIM_DELETE, 1, 0, "-", 20, 1, 0, nullptr},
        PayloadCase{"AddShortOfFlags", 1, false, false, NIM_ADD, 2, 0, "-", 23, 0, 1, nullptr},
        PayloadCase{"AddWithFlagsOnly", 1, false, false, NIM_ADD, 2, 0, "-", 24, 1, 2, nullptr},
        PayloadCase{"AddShortOfCallback", 1, false, false, NIM_ADD, 2, NIF_MESSAGE, "-", 27, 0, 1,
                    nullptr},
        PayloadCase{"AddWithCallbackLast", 1, false, false, NIM_ADD, 2, NIF_MESSAGE, "-", 28, 1, 2,
                    nullptr},
        PayloadCase{"AddShortOfIcon", 1, false, false, NIM_ADD, 2, NIF_ICON, "-", 31, 0, 1,
                    nullptr},
        PayloadCase{"AddTipWithoutCharacter", 1, false, false, NIM_ADD, 2, NIF_TIP, "-", 32, 0, 1,
                    nullptr},
        PayloadCase{"AddTipHalfCharacter", 1, false, false, NIM_ADD, 2, NIF_TIP, "-", 33, 0, 1,
                    nullptr},
        PayloadCase{"AddTipOnlyTerminator", 1, false, false, NIM_ADD, 2, NIF_TIP, "-", 34, 1, 2,
                    ""},
        PayloadCase{"TipUnterminatedOneCharacter", 1, false, false, NIM_ADD, 2, NIF_TIP, "~1",
                    kAsSent, 1, 2, "x"},
        PayloadCase{"TipUnterminatedAtPayloadEnd", 1, false, false, NIM_ADD, 2, NIF_TIP, "~5",
                    kAsSent, 1, 2, "xxxxx"},
        PayloadCase{"TipOddByteAtEnd", 1, false, false, NIM_ADD, 2, NIF_TIP, "~3", 32 + 7, 1, 2,
                    "xxx"},
        PayloadCase{"TipFillsItsField", 1, false, false, NIM_ADD, 2, NIF_TIP, "~128", kFull, 1, 2,
                    k128.c_str()},
        PayloadCase{"TipRunsPastItsField", 1, false, false, NIM_ADD, 2, NIF_TIP, "~130", kFull, 1,
                    2, k128.c_str()},
        PayloadCase{"TipUnterminatedInFullRecord", 1, false, false, NIM_ADD, 2, NIF_TIP, "~125",
                    kFull, 1, 2, k125y3.c_str()},
        PayloadCase{"ModifyShortOfTip", 1, false, false, NIM_MODIFY, 1, NIF_TIP, "-", 33, 0, 1,
                    "First"},
        PayloadCase{"ModifyUnterminatedTip", 1, false, false, NIM_MODIFY, 1, NIF_TIP, "~4", kAsSent,
                    1, 1, "xxxx"},
        PayloadCase{"SetFocusShortOfKey", 1, false, false, NIM_SETFOCUS, 1, 0, "-", 19, 0, 1,
                    nullptr},
        PayloadCase{"SetFocusWithKeyOnly", 1, false, false, NIM_SETFOCUS, 1, 0, "-", 20, 1, 1,
                    "First"},
        PayloadCase{"SetVersionShortOfVersion", 1, false, false, NIM_SETVERSION, 1, 0, "-",
                    8 + offsetof(NOTIFYICONDATAW, uVersion) + 3, 0, 1, nullptr},
        PayloadCase{"SetVersionWithVersionLast", 1, false, false, NIM_SETVERSION, 1, 0, "-",
                    8 + offsetof(NOTIFYICONDATAW, uVersion) + 4, 1, 1, "First"},
        PayloadCase{"UnknownCodeShort", 1, false, false, 5, 1, 0, "-", 8, 0, 1, nullptr},
        PayloadCase{"UnknownCodeFull", 1, false, false, -1, 1, NIF_TIP, "Other", kFull, 0, 1,
                    "First"},
        PayloadCase{"IdentifierZeroShort", 0, false, false, NIM_ADD, 2, 0, "-", 3, 0, 1, nullptr},
        PayloadCase{"IdentifierTwoFull", 2, false, false, NIM_DELETE, 1, 0, "-", kFull, 0, 1,
                    nullptr}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

// An add that runs out of memory links nothing and broadcasts nothing.
class OutOfMemory : public ::testing::TestWithParam<int> {};

// The parameter is how many allocations succeed before one fails: 0 fails the first and 1 the
// second, so both the start and the middle of an add are cut off.
TEST_P(OutOfMemory, AddAnswersOutOfMemory) {
    ASSERT_TRUE(VacateWineTray());
    TrayHarness harness;
    ASSERT_TRUE(harness.Start());
    std::vector<BYTE> add =
        BuildTrayPayload(NIM_ADD, harness.Parent(), 1, NIF_TIP, 0, nullptr, "Tip");
    // Faults cover the send alone. The payload is built before, and allocations are allowed again
    // before the checks, which may allocate themselves.
    FailAllocationsAfter(GetParam());
    LRESULT answer = harness.SendCopyData(1, add.data(), static_cast<DWORD>(add.size()));
    AllowAllAllocations();
    // The error code comes back through the message's answer; the cast brings it back to the
    // 32-bit HRESULT it is compared with.
    EXPECT_EQ(E_OUTOFMEMORY, static_cast<HRESULT>(answer));
    EXPECT_EQ(0, harness.Count());
    EXPECT_TRUE(harness.Broadcasts().empty());
    // And the tray goes on.
    EXPECT_EQ(1, harness.SendCopyData(1, add.data(), static_cast<DWORD>(add.size())));
    // The same key is added as a new icon, so the failed add left neither a stray entry nor a
    // lasting fault.
    EXPECT_EQ(1, harness.Count());
    harness.Stop();
}

INSTANTIATE_TEST_SUITE_P(Allocations, OutOfMemory, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("NodeFails")
                                                    : std::string("RecordFails");
                         });

}  // namespace
