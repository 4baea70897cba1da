// Run and RunOnce values that are unusual: at the edges of the buffers,
// longer than them, not text at all, or named in letters the code page
// cannot carry. Each is started or skipped as the buffers allow, and the
// RunOnce key is always emptied, the others' deletion never stopped by it.
#include "startup/startup_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "core/scoped.h"
#include "startup/tests/startup_scene.h"
#include "tests/support/registry.h"

namespace {

const char kOrdinary[] = "ordinary";

// The recorder's command with arguments, padded with spaces to length bytes.
std::string PaddedCommand(const std::string& arguments, size_t length) {
    std::string command = StartupScene::RecorderCommand(arguments);
    if (command.size() < length) command.append(length - command.size(), ' ');
    return command;
}

bool SetRaw(const std::string& name, DWORD type, const std::string& data) {
    return SetRegistryRaw(HKEY_CURRENT_USER, kRunOnceKey, name, type, data.data(),
                          static_cast<DWORD>(data.size()));
}

struct ValueRow {
    const char* name;
    // Writes the odd value(s) into HKCU's RunOnce key.
    bool (*write)();
    // What the recorder is given by each odd value that must run.
    std::vector<std::string> runs;
    // The odd value is the first one enumerated.
    bool first;
};

void PrintTo(const ValueRow& row, std::ostream* os) {
    *os << row.name;
}

const ValueRow kValueRows[] = {
    {"NameOf1023Characters",
     [] {
         return SetRaw(std::string(1023, 'N'), REG_SZ,
                       StartupScene::RecorderCommand("fits") + '\0');
     },
     {"fits"},
     true},
    {"NameOf1024CharactersIsSkipped",
     [] {
         return SetRaw(std::string(1024, 'N'), REG_SZ,
                       StartupScene::RecorderCommand("long") + '\0');
     },
     {},
     true},
    {"NameOf5000CharactersIsSkipped",
     [] {
         return SetRaw(std::string(5000, 'N'), REG_SZ,
                       StartupScene::RecorderCommand("long") + '\0');
     },
     {},
     true},
    {"DataOf1024BytesWithTerminator",
     [] { return SetRaw("Data", REG_SZ, PaddedCommand("fits", 1023) + '\0'); },
     {"fits"},
     true},
    {"DataOf1025BytesIsSkipped",
     [] { return SetRaw("Data", REG_SZ, PaddedCommand("long", 1024) + '\0'); },
     {},
     true},
    {"DataOf3000BytesIsSkipped",
     [] { return SetRaw("Data", REG_SZ, PaddedCommand("long", 2999) + '\0'); },
     {},
     true},
    // No terminator anywhere: the text ends where the registry's data ends.
    {"BinaryDataOf1024BytesWithoutTerminator",
     [] { return SetRaw("Data", REG_BINARY, PaddedCommand("binary", 1024)); },
     {"binary"},
     true},
    // A shorter text after a longer one must not pick up the longer one's tail.
    {"BinaryDataShorterThanTheValueBefore",
     [] {
         return SetRaw("Data1", REG_SZ,
                       StartupScene::RecorderCommand("first with a much longer tail") + '\0') &&
                SetRaw("Data2", REG_BINARY, StartupScene::RecorderCommand("second"));
     },
     {"first with a much longer tail", "second"},
     true},
    {"DwordValue", [] { return SetRaw("Data", REG_DWORD, std::string(4, '\0')); }, {}, true},
    {"EmptyValue", [] { return SetRaw("Data", REG_SZ, std::string()); }, {}, true},
    {"NameTheCodePageCannotCarry",
     [] {
         const WCHAR name[] = {0x0417, 0x0430, 0x043F, 0x0443, 0x0441, 0x043A, 0};
         std::string command = StartupScene::RecorderCommand("cyrillic");
         std::wstring data(command.begin(), command.end());
         ScopedKey key;
         if (key.Create(HKEY_CURRENT_USER, kRunOnceKey) != ERROR_SUCCESS) return false;
         return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>((data.size() + 1) * sizeof(WCHAR))) ==
                ERROR_SUCCESS;
     },
     {"cyrillic"},
     false},
};

class RegistryValueTest : public ::testing::TestWithParam<ValueRow> {
protected:
    StartupScene scene;
};

TEST_P(RegistryValueTest, RunsWhatFitsAndDeletesEveryRunOnceValue) {
    const ValueRow& row = GetParam();
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    ASSERT_TRUE(row.write());
    ASSERT_TRUE(SetRaw("zz ordinary", REG_SZ, StartupScene::RecorderCommand(kOrdinary) + '\0'));
    std::vector<RegistryValue> before = ReadRegistryValues(HKEY_CURRENT_USER, kRunOnceKey);
    ASSERT_GE(before.size(), 2u);
    if (row.first) {
        ASSERT_NE("zz ordinary", before[0].name);
    }

    EXPECT_EQ(S_OK, StartupRunner(nullptr));
    EXPECT_TRUE(ProcessCounter::WaitUntilChildrenEnd());

    std::vector<std::string> expected = row.runs;
    expected.push_back(kOrdinary);
    std::vector<std::string> ran = scene.Arguments();
    std::sort(ran.begin(), ran.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ran);
    EXPECT_TRUE(ReadRegistryValues(HKEY_CURRENT_USER, kRunOnceKey).empty());
}

INSTANTIATE_TEST_SUITE_P(Startup, RegistryValueTest, ::testing::ValuesIn(kValueRows),
                         [](const ::testing::TestParamInfo<ValueRow>& info) {
                             return std::string(info.param.name);
                         });

// Deleting alone, with nothing run: a key full of values the run would skip.
TEST(DeleteRegistryValues, EmptiesAKeyOfValuesTooLongToRead) {
    StartupScene scene;
    std::string reason;
    ASSERT_TRUE(scene.Ready(&reason)) << reason;
    ASSERT_TRUE(SetRaw(std::string(2000, 'A'), REG_SZ, "x"));
    ASSERT_TRUE(SetRaw(std::string(2000, 'B'), REG_SZ, "x"));
    ASSERT_TRUE(SetRaw("C", REG_BINARY, std::string(5000, 'c')));
    ASSERT_TRUE(SetRaw("D", REG_SZ, "d"));
    ASSERT_EQ(4u, ReadRegistryValues(HKEY_CURRENT_USER, kRunOnceKey).size());

    DWORD started = ProcessCounter::Total();
    DeleteRegistryValues(HKEY_CURRENT_USER, kRunOnceKey);
    EXPECT_TRUE(ReadRegistryValues(HKEY_CURRENT_USER, kRunOnceKey).empty());
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, kRunOnceKey));
    // A key that is not there is nothing to do.
    DeleteRegistryValues(HKEY_CURRENT_USER, "Software\\Corvane Tests\\No Such Key");
    RunRegistryValues(HKEY_CURRENT_USER, "Software\\Corvane Tests\\No Such Key");
    EXPECT_EQ(started, ProcessCounter::Total());
}

}  // namespace
