// Brisel's strings and registry readers, against the prefix's real registry.
#include "platform/brisel.h"
#include "core/scoped.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/registry.h"

namespace {

// The whole tree under this key is deleted before and after each test that uses the fixture, so
// nothing else may be kept there.
const char kKey[] = "Software\\Tesk\\BriselTest";

// SetUp removes what an interrupted run may have left, then writes "Number" first so that the key
// exists when it is opened. TearDown closes the handle before it deletes the tree.
class RegistryReaders : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteRegistryTree(HKEY_CURRENT_USER, kKey);
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kKey, "Number", 394));
        ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kKey));
    }
    void TearDown() override {
        key.Reset();
        DeleteRegistryTree(HKEY_CURRENT_USER, kKey);
    }
    // Stores exactly the bytes given, with no terminator added, so a row decides for itself
    // whether its text ends in one. A failed assertion here returns from this helper only, not
    // from the calling test.
    void Raw(const char* name, DWORD type, const std::string& bytes) {
        ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kKey, name, type, bytes.data(),
                                   static_cast<DWORD>(bytes.size())));
    }
    ScopedKey key;
};

TEST(AllocString, MakesWritableCopiesAndFreesNull) {
    const char text[] = "Corvane";
    LPSTR copy = AllocString(text);
    ASSERT_NE(nullptr, copy);
    // A different address proves a real copy, which the caller may then change without touching
    // the source.
    EXPECT_NE(text, copy);
    EXPECT_STREQ("Corvane", copy);
    copy[3] = '\0';  // callers cut copies short in place
    EXPECT_STREQ("Cor", copy);
    FreeString(copy);
    FreeString(nullptr);
    // Empty text still gets an allocation of one byte, so null is left to mean a null source or a
    // failed allocation.
    LPSTR empty = AllocString("");
    ASSERT_NE(nullptr, empty);
    EXPECT_STREQ("", empty);
    FreeString(empty);
}

TEST_F(RegistryReaders, DwordValueOrDefault) {
    EXPECT_EQ(394u, RegGetValueDW(key, "Number", 7));
    EXPECT_EQ(7u, RegGetValueDW(key, "Missing", 7));
    EXPECT_EQ(7u, RegGetValueDW(nullptr, "Number", 7));
    // Values of another type or size are not read as numbers.
    Raw("Text", REG_SZ, std::string("394", 4));
    // The text "394" with its terminator is four bytes, the size of a DWORD, so only the type
    // check can refuse it.
    EXPECT_EQ(7u, RegGetValueDW(key, "Text", 7));
    Raw("Short", REG_DWORD, std::string("\x01\x02", 2));
    // Here the type is right and the two stored bytes are too few, so only the size check can
    // refuse it.
    EXPECT_EQ(7u, RegGetValueDW(key, "Short", 7));
    Raw("Long", REG_BINARY, std::string(8, '\x01'));
    // Eight bytes do not fit the reader's four-byte value, so the query itself fails and the
    // default is returned.
    EXPECT_EQ(7u, RegGetValueDW(key, "Long", 7));
}

struct TextCase {
    const char* name;
    DWORD type;
    std::string stored;  // raw bytes; empty name means the value is absent
    DWORD bufferSize;
    std::string expected;
    HRESULT answer;
};

void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }

class TextValues : public RegistryReaders, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextValues, AlwaysTerminatedWithinTheBuffer) {
    const TextCase& row = GetParam();
    // A row of type REG_NONE stores nothing, which makes the reader fall back to its default.
    if (row.type != REG_NONE) Raw("Value", row.type, row.stored);
    // Sixteen guard characters follow the size the reader is told, so a write past the end changes
    // them and a missing terminator lets them show up in the text.
    std::string buffer(row.bufferSize + 16, '#');
    EXPECT_EQ(row.answer, RegGetValueSZ(key, "Value", &buffer[0], row.bufferSize, "fallback"));
    EXPECT_EQ(row.expected, std::string(buffer.c_str()));
    // Nothing is written past the buffer.
    EXPECT_EQ(std::string(16, '#'), buffer.substr(row.bufferSize));
}

const std::string k300(300, 'x');

// Explicit lengths keep the zero bytes that a plain literal would lose. "LongerThanBuffer" stores
// 301 bytes and keeps 259 characters plus the terminator; "NumberReadAsText" stops at the first
// zero byte and gives "AB"; "AbsentCutDefault" has room for three characters of "fallback".
INSTANTIATE_TEST_SUITE_P(
    Rows, TextValues,
    ::testing::Values(TextCase{"Terminated", REG_SZ, std::string("abc", 4), 260, "abc", S_OK},
                      TextCase{"NoTerminator", REG_SZ, "abc", 260, "abc", S_OK},
                      TextCase{"Empty", REG_SZ, "", 260, "", S_OK},
                      TextCase{"LongerThanBuffer", REG_SZ, k300 + '\0', 260, std::string(259, 'x'), S_OK},
                      TextCase{"ExactlyBufferWithoutTerminator", REG_BINARY, std::string(260, 'y'), 260,
                               std::string(259, 'y'), S_OK},
                      TextCase{"NumberReadAsText", REG_DWORD, std::string("AB\0\0", 4), 260, "AB", S_OK},
                      TextCase{"TinyBuffer", REG_SZ, std::string("abc", 4), 1, "", S_OK},
                      TextCase{"Absent", REG_NONE, "", 260, "fallback", S_FALSE},
                      TextCase{"AbsentCutDefault", REG_NONE, "", 4, "fal", S_FALSE}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryReaders, TextDefaultMayBeTheValueName) {
    char buffer[260];
    const char* name = "Quick Launch";
    // The same pointer serves as value name and default; the reader only reads from both.
    EXPECT_EQ(S_FALSE, RegGetValueSZ(key, name, buffer, sizeof(buffer), name));
    EXPECT_STREQ("Quick Launch", buffer);
    EXPECT_EQ(S_FALSE, RegGetValueSZ(nullptr, name, buffer, sizeof(buffer), ""));
    EXPECT_STREQ("", buffer);
    EXPECT_EQ(E_INVALIDARG, RegGetValueSZ(key, name, nullptr, 260, ""));
}

}  // namespace
