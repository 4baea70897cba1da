#include "platform/brisel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ConvertCase {
    const char* name;
    std::wstring wide;
    int size;
    std::string expected;
    HRESULT answer;
};

void PrintTo(const ConvertCase& row, std::ostream* os) { *os << row.name; }

class Convert : public ::testing::TestWithParam<ConvertCase> {};

// "ab" and a character outside the basic plane (a surrogate pair).
const wchar_t kPair[] = L"ab\xD83D\xDE00";

int Bytes(int units) {
    return WideCharToMultiByte(CP_ACP, 0, kPair, units, nullptr, 0, nullptr, nullptr);
}

// Room for "ab" and what the pair's first half alone would become, not for
// the whole pair: in any code page the pair takes more than its first half.
int PairCutSize() {
    return Bytes(3) + 1;
}

TEST(ConvertPair, ThePremiseHolds) {
    EXPECT_GT(Bytes(3), Bytes(2)) << "the first half alone converts to something";
    EXPECT_GT(Bytes(4), Bytes(3)) << "the whole pair needs more";
}

TEST_P(Convert, CutToFitAndTerminated) {
    const ConvertCase& row = GetParam();
    std::string buffer(row.size + 8, '#');
    EXPECT_EQ(row.answer, CheckedWCStoMBCS(row.wide.c_str(), &buffer[0], row.size));
    EXPECT_EQ(row.expected, std::string(buffer.c_str()));
    EXPECT_EQ(std::string(8, '#'), buffer.substr(row.size));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Convert,
    ::testing::Values(ConvertCase{"Fits", L"Volume", 129, "Volume", S_OK},
                      ConvertCase{"Empty", L"", 129, "", S_OK},
                      ConvertCase{"ExactFit", L"abcd", 5, "abcd", S_OK},
                      ConvertCase{"CutByOne", L"abcde", 5, "abcd", S_FALSE},
                      ConvertCase{"LongTip", std::wstring(200, L'w'), 129, std::string(128, 'w'), S_FALSE},
                      ConvertCase{"OnlyTerminator", L"abc", 1, "", S_FALSE},
                      // The pair does not fit whole, so neither half is kept.
                      ConvertCase{"PairThatDoesNotFitWhole", kPair, PairCutSize(), "ab", S_FALSE}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

TEST(ConvertArguments, NullsAreRefused) {
    char buffer[8] = "x";
    EXPECT_EQ(S_FALSE, CheckedWCStoMBCS(nullptr, buffer, sizeof(buffer)));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(E_INVALIDARG, CheckedWCStoMBCS(L"a", nullptr, 8));
    EXPECT_EQ(E_INVALIDARG, CheckedWCStoMBCS(L"a", buffer, 0));
}

}  // namespace
