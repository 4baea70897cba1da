// Ordering sibling lists in place: folders first, then by name as the
// platform's shell orders names for the user, equal keys reversed, every
// node kept where it is in memory.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "launch/launch_order.h"
#include "launch/tests/launch_fixture.h"
#include "tests/support/files.h"

namespace {

struct Item {
    const char* name;
    LONG isFolder;
};

struct OrderRow {
    const char* label;
    std::vector<Item> items;      // the list before, in order
    // ordered[i] is the old position of the node that ends up i-th: file b, folder a, folder C
    // gives 1, 2, 0.
    std::vector<size_t> ordered;  // positions of the items after
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the row's raw bytes.
void PrintTo(const OrderRow& row, std::ostream* os) {
    *os << row.label;
}

// Wide names (from UTF-8) that outlive the nodes of one test.
std::vector<std::wstring>& Names() {
    static std::vector<std::wstring> names;
    return names;
}

WCHAR* WideName(const char* utf8) {
    Names().push_back(Utf8Wide(utf8));
    return &Names().back()[0];
}

// Nodes as the tree makes them, in one block of memory, linked in the
// given order.
std::vector<LaunchNodeW> MakeList(const std::vector<Item>& items) {
    Names().reserve(Names().size() + items.size() + 1);
    std::vector<LaunchNodeW> nodes(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        nodes[i].node.name = const_cast<char*>(items[i].name);
        nodes[i].name = WideName(items[i].name);
        nodes[i].node.isFolder = items[i].isFolder;
        nodes[i].node.next = i + 1 < items.size() ? &nodes[i + 1].node : nullptr;
    }
    return nodes;
}

size_t PositionOf(const LaunchNode* node, const std::vector<LaunchNodeW>& nodes) {
    return static_cast<size_t>(reinterpret_cast<const LaunchNodeW*>(node) - nodes.data());
}

class SortSiblingsRows : public ::testing::TestWithParam<OrderRow> {};

TEST_P(SortSiblingsRows, OrdersInPlace) {
    const OrderRow& row = GetParam();
    for (int sortChildren : {0, 1}) {
        SCOPED_TRACE(sortChildren);
        std::vector<LaunchNodeW> nodes = MakeList(row.items);
        LaunchNode* head = SortSiblings(nodes.empty() ? nullptr : &nodes[0].node, sortChildren);
        std::vector<size_t> positions;
        for (LaunchNode* node : Siblings(head)) {
            // Every node is one of the originals: none moved or was copied.
            ASSERT_GE(reinterpret_cast<LaunchNodeW*>(node), nodes.data());
            ASSERT_LT(reinterpret_cast<LaunchNodeW*>(node), nodes.data() + nodes.size());
            positions.push_back(PositionOf(node, nodes));
        }
        EXPECT_EQ(row.ordered, positions);
        for (const LaunchNodeW& node : nodes) EXPECT_EQ(nullptr, node.node.firstChild);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SortSiblingsRows,
    ::testing::Values(
        OrderRow{"Empty", {}, {}}, OrderRow{"OneNode", {{"x", 0}}, {0}},
        OrderRow{"FoldersFirst", {{"b", 0}, {"a", 1}, {"C", 1}}, {1, 2, 0}},
        OrderRow{"CaseIgnored", {{"Banana", 0}, {"apple", 0}}, {1, 0}},
        OrderRow{"UnderscoreBeforeLetters", {{"apple", 0}, {"Zed", 0}, {"_under", 0}}, {2, 0, 1}},
        OrderRow{"PrefixFirst", {{"WordPad", 0}, {"Word", 0}}, {1, 0}},
        OrderRow{"TwoEqualReversed", {{"Readme", 0}, {"Readme", 0}}, {1, 0}},
        OrderRow{"ThreeEqualReversed", {{"Readme", 0}, {"readme", 0}, {"README", 0}}, {2, 1, 0}},
        OrderRow{"FiveEqualReversed",
                 {{"x", 0}, {"x", 0}, {"X", 0}, {"x", 0}, {"x", 0}},
                 {4, 3, 2, 1, 0}},
        OrderRow{"FolderBeforeFileOfSameName", {{"Tools", 0}, {"Tools", 1}}, {1, 0}},
        OrderRow{"AlreadyOrderedUnchanged",
                 {{"a", 1}, {"B", 1}, {"c", 0}, {"D", 0}, {"e", 0}, {"f", 0}},
                 {0, 1, 2, 3, 4, 5}},
        // The user's order, not the code page's bytes: an accented letter
        // beside its base letter, each script in its alphabet's order (the
        // code page turns both of these into "?" alike).
        OrderRow{"AccentBesideItsLetter", {{"\xC3\xA9t\xC3\xA9", 0}, {"zoo", 0}, {"Alpha", 0}, {"fin", 0}},
                 {2, 0, 3, 1}},
        OrderRow{"CyrillicAlphabet",
                 {{"\xD0\x92\xD0\xB8\xD0\xB4", 0}, {"\xD0\xB0\xD0\xB1\xD0\xB2", 0},
                  {"\xD0\x91\xD0\xBE\xD0\xBA", 0}},
                 {1, 2, 0}},
        OrderRow{"GreekCaseIgnored",
                 {{"\xCE\xB2\xCE\xAE\xCF\x84\xCE\xB1", 0}, {"\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1", 0}},
                 {1, 0}},
        OrderRow{"Mixed",
                 {{"zeta", 0},
                  {"Games", 1},
                  {"alpha", 0},
                  {"accessories", 1},
                  {"Beta", 0},
                  {"games", 0},
                  {"Startup", 1}},
                 {3, 1, 6, 2, 4, 5, 0}}),
    [](const ::testing::TestParamInfo<OrderRow>& info) { return info.param.label; });

// A small tree: every folder's children hold two equal names, so a child
// list ordered twice would come back to its first order.
struct Tree {
    std::vector<LaunchNodeW> nodes = std::vector<LaunchNodeW>(9);
    Tree() {
        // top: File(0)  Folder(1)            ; Folder: Same(2) Same(3) Inner(4)
        // Inner (a folder): Same(5) Same(6) Leaf(7), Leaf a folder with child (8)
        const char* names[] = {"File", "Folder", "Same", "Same", "Inner",
                               "Same", "Same",   "Leaf", "Only"};
        LONG folders[] = {0, 1, 0, 0, 1, 0, 0, 1, 0};
        Names().reserve(Names().size() + nodes.size() + 1);
        for (size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].node.name = const_cast<char*>(names[i]);
            nodes[i].name = WideName(names[i]);
            nodes[i].node.isFolder = folders[i];
        }
        Link({0, 1});
        nodes[1].node.firstChild = Link({2, 3, 4});
        nodes[4].node.firstChild = Link({5, 6, 7});
        nodes[7].node.firstChild = Link({8});
    }
    LaunchNode* Link(std::vector<size_t> order) {
        for (size_t i = 0; i < order.size(); ++i)
            nodes[order[i]].node.next = i + 1 < order.size() ? &nodes[order[i + 1]].node : nullptr;
        return &nodes[order[0]].node;
    }
    std::vector<size_t> Order(LaunchNode* first) {
        std::vector<size_t> positions;
        for (LaunchNode* node : Siblings(first)) positions.push_back(PositionOf(node, nodes));
        return positions;
    }
};

TEST(SortSiblingsTree, OrdersEveryChildListOnceWithOne) {
    Tree tree;
    LaunchNode* head = SortSiblings(&tree.nodes[0].node, 1);
    EXPECT_EQ((std::vector<size_t>{1, 0}), tree.Order(head));
    EXPECT_EQ((std::vector<size_t>{4, 3, 2}), tree.Order(tree.nodes[1].node.firstChild));
    EXPECT_EQ((std::vector<size_t>{7, 6, 5}), tree.Order(tree.nodes[4].node.firstChild));
    EXPECT_EQ((std::vector<size_t>{8}), tree.Order(tree.nodes[7].node.firstChild));
}

TEST(SortSiblingsTree, LeavesChildListsAloneWithZero) {
    Tree tree;
    LaunchNode* head = SortSiblings(&tree.nodes[0].node, 0);
    EXPECT_EQ((std::vector<size_t>{1, 0}), tree.Order(head));
    EXPECT_EQ((std::vector<size_t>{2, 3, 4}), tree.Order(tree.nodes[1].node.firstChild));
    EXPECT_EQ((std::vector<size_t>{5, 6, 7}), tree.Order(tree.nodes[4].node.firstChild));
}

TEST(SortSiblingsTree, OneFolderNodeHasItsChildrenOrdered) {
    Tree tree;
    LaunchNode* folder = &tree.nodes[1].node;
    folder->next = nullptr;
    EXPECT_EQ(folder, SortSiblings(folder, 1));
    EXPECT_EQ((std::vector<size_t>{4, 3, 2}), tree.Order(folder->firstChild));
    EXPECT_EQ((std::vector<size_t>{7, 6, 5}), tree.Order(tree.nodes[4].node.firstChild));
}

TEST(CompareFolded, FoldsOnlyAsciiLettersAndComparesUnsigned) {
    EXPECT_EQ(0, CompareFolded("Programs", "pROGRAMS"));
    EXPECT_LT(CompareFolded("Word", "WordPad"), 0);
    EXPECT_LT(CompareFolded("_", "a"), 0);
    EXPECT_LT(CompareFolded("_", "A"), 0) << "A folds to a, after _";
    // 0xC9 and 0xE9 differ by 0x20, just as A and a do, so a fold reaching beyond ASCII could make
    // them equal.
    EXPECT_LT(CompareFolded("\xC9", "\xE9"), 0) << "only A to Z fold";
    EXPECT_GT(CompareFolded("\x80", "z"), 0);
    // A null name compares as an empty one.
    EXPECT_EQ(0, CompareFolded(nullptr, ""));
}

}  // namespace
