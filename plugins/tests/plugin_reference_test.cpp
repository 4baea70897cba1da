// Plugin references split into library, index and arguments.
#include "plugins/plugin_reference.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <ostream>
#include <string>

namespace {

// One reference and the parts it must split into. An index of 0 is expected for a missing or
// unreadable number as well as for a real zero.
struct ReferenceCase {
    const char* text;
    const char* library;
    LONG index;
    const char* arguments;  // null: none
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of
// ReferenceCase; the quotes keep the empty reference visible in test output.
void PrintTo(const ReferenceCase& row, std::ostream* os) {
    *os << '"' << row.text << '"';
}

class ReferenceTable : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTable, Splits) {
    const ReferenceCase& row = GetParam();
    // The split takes a non-const pointer and row.text is a literal, so it gets a writable copy,
    // which lives until the parts are compared.
    std::string text = row.text;
    PluginReference parts = SplitPluginReference(&text[0]);
    EXPECT_STREQ(row.library, parts.library);
    EXPECT_EQ(row.index, parts.index);
    // Null and empty differ: "a.dll,2" has no arguments, "a.dll,2," has empty ones.
    if (row.arguments == nullptr) {
        EXPECT_EQ(nullptr, parts.arguments);
    } else {
        EXPECT_STREQ(row.arguments, parts.arguments);
    }
}

// Only the first two commas separate, so "a.dll,2,x,y" keeps "x,y". The number ends at the first
// unfitting character ("7px" gives 7, "- 3" gives 0), and 2147483648 is clamped to LONG_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceTable,
    ::testing::Values(
        ReferenceCase{"Moskin.dll,5", "Moskin.dll", 5, nullptr},
        ReferenceCase{"Moskin.dll", "Moskin.dll", 0, nullptr},
        ReferenceCase{"a.dll,2,x", "a.dll", 2, "x"},
        ReferenceCase{"a.dll,2,x,y", "a.dll", 2, "x,y"},
        ReferenceCase{"a.dll,2,", "a.dll", 2, ""},
        ReferenceCase{"a.dll,", "a.dll", 0, nullptr},
        ReferenceCase{"a.dll,,x", "a.dll", 0, "x"},
        ReferenceCase{"a.dll,clock", "a.dll", 0, nullptr},
        ReferenceCase{"a.dll,7px,big", "a.dll", 7, "big"},
        ReferenceCase{"a.dll, \t+12", "a.dll", 12, nullptr},
        ReferenceCase{"a.dll,-3", "a.dll", -3, nullptr},
        ReferenceCase{"a.dll,- 3", "a.dll", 0, nullptr},
        ReferenceCase{"a.dll,2147483647", "a.dll", LONG_MAX, nullptr},
        ReferenceCase{"a.dll,2147483648", "a.dll", LONG_MAX, nullptr},
        ReferenceCase{"a.dll,99999999999999999999999", "a.dll", LONG_MAX, nullptr},
        ReferenceCase{"a.dll,-2147483648", "a.dll", LONG_MIN, nullptr},
        ReferenceCase{"a.dll,-99999999999999999999", "a.dll", LONG_MIN, nullptr},
        ReferenceCase{"C:\\Program Files\\Bar\\b.dll,1,C:\\x", "C:\\Program Files\\Bar\\b.dll", 1,
                      "C:\\x"},
        ReferenceCase{"", "", 0, nullptr},
        ReferenceCase{",4", "", 4, nullptr}));

}  // namespace
