// The value walk and the folder reader against the real registry, with
// values as other programs may leave them.
#include "core/registry_read.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/scoped.h"
#include "tests/support/registry.h"

namespace {

const char kTestKey[] = "Software\\Tesk\\CorvaneTest\\RegistryRead";

class RegistryRead : public ::testing::Test {
protected:
    // Clearing before each test as well as after it means that values left by an interrupted run
    // cannot join the ones a test counts.
    void SetUp() override { DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override { DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey); }
};

// One step of the walk. For a value that could not be read only the status counts: the texts are
// empty and the length is 0.
struct Seen {
    LONG status;
    std::string name;
    std::string data;
    DWORD length;
};

// The walk as its callers make it, with buffers of 8 characters and 8 bytes.
std::vector<Seen> Walk(bool withData) {
    // The values come back in index order, and the list is empty when the key cannot be opened.
    std::vector<Seen> seen;
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kTestKey) != ERROR_SUCCESS) return seen;
    for (DWORD index = 0; index < 10; ++index) {
        char name[8];
        // ReadValueAt is told of 8 bytes but may write a ninth: a value that fills all 8 gets its
        // terminator at data[8].
        char data[8 + 1];
        // With the buffer filled beforehand, a missing terminator shows as '#' characters after
        // the text instead of passing by luck on a zero byte.
        memset(data, '#', sizeof(data));
        // No value in these tests is 99 bytes long, so a length that was never written stands out.
        DWORD length = 99;
        LONG status = ReadValueAt(key, index, name, sizeof(name), withData ? data : nullptr, 8, &length);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) {
            seen.push_back({status, "", "", 0});
            // A value that does not fit must not end the walk, since the ones at later indexes can
            // still be read. Only ERROR_NO_MORE_ITEMS ends it early.
            continue;
        }
        seen.push_back({status, name, withData ? data : "", length});
    }
    return seen;
}

TEST_F(RegistryRead, EveryValueComesBackTerminatedOrIsReportedTooLong) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kTestKey, "a", "fits", true));
    // Eight bytes and no terminator: the extra byte of the buffer ends it.
    ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kTestKey, "full", REG_BINARY, "12345678", 8));
    ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kTestKey, "over", REG_BINARY, "123456789", 9));
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kTestKey, "namelong", "x", true));
    // The number is stored low byte first as 43 42 41 00, so its bytes read as the text "CBA" and
    // its own top byte ends it.
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kTestKey, "dw", 0x00414243));

    // The registry's own order is not insertion order (Wine sorts by name).
    std::map<std::string, Seen> read;
    int tooLong = 0;
    for (const Seen& value : Walk(true)) {
        if (value.status == ERROR_SUCCESS) read[value.name] = value;
        else if (value.status == ERROR_MORE_DATA) ++tooLong;
        else ADD_FAILURE() << "status " << value.status;
    }
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ("fits", read["a"].data);
    // The length is that of the stored data, terminator included: four letters and one more byte.
    // For "full" it is 8, as none was stored.
    EXPECT_EQ(5u, read["a"].length);
    EXPECT_EQ("12345678", read["full"].data);
    EXPECT_EQ(8u, read["full"].length);
    EXPECT_EQ("CBA", read["dw"].data);
    // Nine bytes of data, and a name of eight characters that needs a ninth
    // for its terminator.
    EXPECT_EQ(2, tooLong);
}

TEST_F(RegistryRead, NamesAloneIgnoreTheData) {
    ASSERT_TRUE(SetRegistryRaw(HKEY_CURRENT_USER, kTestKey, "big", REG_BINARY,
                               std::string(5000, 'b').data(), 5000));
    // Without a data buffer the 5000 bytes cannot cause ERROR_MORE_DATA, though the same value
    // would be reported too long by Walk(true).
    std::vector<Seen> seen = Walk(false);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(ERROR_SUCCESS, seen[0].status);
    EXPECT_EQ("big", seen[0].name);
    // The length is 0, not 5000: with a null buffer ReadValueAt does not ask the registry for the
    // size.
    EXPECT_EQ(0u, seen[0].length);
}

TEST_F(RegistryRead, TheStoredTypeComesBackWhenAsked) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kTestKey, "a", "text", true));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kTestKey, "b", 7));
    ScopedKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Open(HKEY_CURRENT_USER, kTestKey));
    std::map<std::string, DWORD> types;
    for (DWORD index = 0; index < 10; ++index) {
        char name[8];
        char data[8 + 1];
        DWORD type = 99;
        LONG status = ReadValueAt(key, index, name, sizeof(name), data, 8, nullptr, &type);
        if (status != ERROR_SUCCESS) break;
        // Kept by name, because the index of a value says nothing about which of the two it is.
        types[name] = type;
        // Asked without data, the type is still the stored one.
        type = 99;
        // The name buffer is passed with its full size again, not with the length of the name just
        // read. The type must arrive even though both the data and its length are left out.
        ASSERT_EQ(ERROR_SUCCESS,
                  ReadValueAt(key, index, name, sizeof(name), nullptr, 0, nullptr, &type));
        EXPECT_EQ(types[name], type) << name;
    }
    ASSERT_EQ(2u, types.size());
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), types["a"]);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), types["b"]);
}

TEST_F(RegistryRead, ShellFolderIsTheValueOrEmpty) {
    const std::string path = std::string(kTestKey) + "\\Folders";
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, path, "Startup", "C:\\Start Here", false));
    char buffer[8];
    ReadShellFolder(HKEY_CURRENT_USER, "Startup", buffer, sizeof(buffer), path.c_str());
    // Eight bytes hold seven characters and the terminator, so the path is cut after "C:\Star" and
    // not refused.
    EXPECT_STREQ("C:\\Star", buffer);
    char whole[260];
    ReadShellFolder(HKEY_CURRENT_USER, "Startup", whole, sizeof(whole), path.c_str());
    EXPECT_STREQ("C:\\Start Here", whole);
    // The buffer still holds the path from the call before. Overwriting it proves that the empty
    // text below was written by this call.
    memset(whole, 'x', sizeof(whole));
    ReadShellFolder(HKEY_CURRENT_USER, "Missing", whole, sizeof(whole), path.c_str());
    EXPECT_STREQ("", whole);
    memset(whole, 'x', sizeof(whole));
    // Here the key itself is absent, not just the value, and the caller must still get an empty
    // text.
    ReadShellFolder(HKEY_CURRENT_USER, "Startup", whole, sizeof(whole), "Software\\No Such Key Of Corvane");
    EXPECT_STREQ("", whole);
}

}  // namespace
