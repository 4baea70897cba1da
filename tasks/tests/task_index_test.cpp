// The task list's index of entries by window, against a plain list of what
// it should hold, through growth, removals in the middle of runs, and keys
// that land on the same slot.
#include <gtest/gtest.h>

#include <vector>

#include "tasks/task_index.h"

namespace {

HWND Key(UINT_PTR n) {
    return reinterpret_cast<HWND>(n);
}

struct IndexRow {
    const char* name;
    UINT_PTR first;
    UINT_PTR step;  // keys first, first + step, ...
    int count;
};

void PrintTo(const IndexRow& row, std::ostream* os) {
    *os << row.name;
}

class TaskIndex : public ::testing::TestWithParam<IndexRow> {};

TEST_P(TaskIndex, FindsWhatItHoldsThroughGrowthAndRemovals) {
    const IndexRow& row = GetParam();
    WindowIndex index;
    std::vector<HWND> keys;
    for (int i = 0; i < row.count; ++i) keys.push_back(Key(row.first + row.step * i));
    for (int i = 0; i < row.count; ++i) ASSERT_TRUE(index.Put(keys[i], &keys[i]));
    for (int i = 0; i < row.count; ++i) ASSERT_EQ(&keys[i], index.Find(keys[i])) << i;
    EXPECT_EQ(nullptr, index.Find(Key(row.first + row.step * row.count)));
    // Every third key goes, then the rest are still found and the gone
    // ones are not.
    for (int i = 0; i < row.count; i += 3) index.Remove(keys[i]);
    for (int i = 0; i < row.count; ++i) {
        if (i % 3 == 0)
            EXPECT_EQ(nullptr, index.Find(keys[i])) << i;
        else
            EXPECT_EQ(&keys[i], index.Find(keys[i])) << i;
    }
    // Put again replaces, and a removed key comes back.
    ASSERT_TRUE(index.Put(keys[1], &keys[0]));
    EXPECT_EQ(&keys[0], index.Find(keys[1]));
    ASSERT_TRUE(index.Put(keys[0], &keys[2]));
    EXPECT_EQ(&keys[2], index.Find(keys[0]));
    index.Clear();
    for (int i = 0; i < row.count; ++i) EXPECT_EQ(nullptr, index.Find(keys[i])) << i;
    EXPECT_EQ(nullptr, index.Find(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Keys, TaskIndex,
                         ::testing::Values(IndexRow{"Consecutive", 0x10000, 1, 5000},
                                           // Window handles step by 2 or more.
                                           IndexRow{"HandleLike", 0x1005e, 6, 3000},
                                           // Keys that differ only in high bits.
                                           IndexRow{"HighBits", 0x100, 0x1000000, 200},
                                           IndexRow{"Few", 0x42, 1, 3}),
                         [](const ::testing::TestParamInfo<IndexRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
