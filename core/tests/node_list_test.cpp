// The list walks the task list and the tray share, with removals whose
// broadcast lets a receiver change the list meanwhile.
#include "core/node_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
    int* item;
    Node* next;
};

struct List {
    Node head = {nullptr, nullptr};
    std::vector<Node*> owned;
    explicit List(std::vector<int>& values) {
        Node* tail = &head;
        for (int& value : values) {
            Node* node = new Node{&value, nullptr};
            owned.push_back(node);
            tail->next = node;
            tail = node;
        }
    }
    ~List() {
        for (Node* node : owned) delete node;
    }
    std::vector<int> Values() const {
        std::vector<int> values;
        for (Node* node = head.next; node != nullptr; node = node->next) values.push_back(*node->item);
        return values;
    }
};

TEST(NodeList, CountsFetchesAndUnlinks) {
    std::vector<int> values = {10, 20, 30};
    List list(values);
    EXPECT_EQ(3, ListCount(list.head));
    EXPECT_EQ(20, *ListAt(list.head, 1)->item);
    EXPECT_EQ(nullptr, ListAt(list.head, 3));
    EXPECT_EQ(nullptr, ListAt(list.head, -1));
    EXPECT_EQ(30, *ListLast(list.head)->item);
    Node* middle = ListAt(list.head, 1);
    EXPECT_TRUE(ListContains(list.head, static_cast<const Node*>(middle)));
    EXPECT_TRUE(ListUnlink(list.head, middle));
    EXPECT_FALSE(ListUnlink(list.head, middle));
    EXPECT_FALSE(ListContains(list.head, static_cast<const Node*>(middle)));
    EXPECT_EQ((std::vector<int>{10, 30}), list.Values());
}

// The first and the last node: the head's own link and the tail's change.
TEST(NodeList, UnlinksTheFirstAndTheLastNode) {
    std::vector<int> values = {10, 20, 30};
    List list(values);
    Node* first = ListAt(list.head, 0);
    Node* second = ListAt(list.head, 1);
    EXPECT_TRUE(ListUnlink(list.head, first));
    EXPECT_EQ(second, list.head.next);
    EXPECT_EQ((std::vector<int>{20, 30}), list.Values());
    EXPECT_EQ(2, ListCount(list.head));
    EXPECT_TRUE(ListUnlink(list.head, ListLast(list.head)));
    EXPECT_EQ(nullptr, second->next);
    EXPECT_EQ((std::vector<int>{20}), list.Values());
    EXPECT_TRUE(ListUnlink(list.head, second));
    EXPECT_EQ(nullptr, list.head.next);
    EXPECT_EQ(&list.head, ListLast(list.head));
}

TEST(NodeList, RemovalsStartOverWhenTheListChangedMeanwhile) {
    std::vector<int> values = {1, -2, -3, 4, -5};
    List list(values);
    std::vector<int> removed;
    // Each removal of a negative entry also takes the entry after it, as a
    // receiver of the removal's broadcast might.
    ListRemoveWhere(
        list.head, [](Node* node) { return *node->item < 0; },
        [&](Node* node) {
            removed.push_back(*node->item);
            Node* after = node->next;
            ListUnlink(list.head, node);
            if (after != nullptr) ListUnlink(list.head, after);
        });
    EXPECT_EQ((std::vector<int>{-2, -5}), removed);
    EXPECT_EQ((std::vector<int>{1, 4}), list.Values());
}

TEST(NodeList, ReleaseAllEmptiesTheListFirst) {
    std::vector<int> values = {1, 2};
    List list(values);
    int released = 0;
    ListReleaseAll(list.head, [&](Node*) {
        EXPECT_EQ(nullptr, list.head.next);
        ++released;
    });
    EXPECT_EQ(2, released);
}

TEST(NodeList, LockedReadsRefuseWhatIsNotThere) {
    std::vector<int> values = {7};
    List list(values);
    ListLock lock;
    // Not initialised yet: holding it does nothing.
    EXPECT_EQ(1, LockedCount(lock, list.head));
    lock.Initialize();
    void* item = &values;
    EXPECT_EQ(E_FAIL, LockedItemAt(lock, list.head, 1, &item));
    EXPECT_EQ(&values, item);
    EXPECT_EQ(S_OK, LockedItemAt(lock, list.head, 0, &item));
    EXPECT_EQ(&values[0], item);
    lock.Delete();
    lock.Delete();
}

// Reading by index remembers where it stopped; each change between two
// reads must still give the item now at the index asked for.
TEST(NodeList, IndexedReadsFollowTheListAsItChanges) {
    std::vector<int> values = {0, 1, 2, 3, 4, 5};
    int appended = 6;
    struct Step {
        const char* what;
        LONG before;  // read first, to leave the remembered position there
        void (*change)(List& list, int* appended);
        std::vector<int> expected;  // every index read afterwards, in order
    };
    // An unlinked record is made to point nowhere, as a freed one may.
    const Step steps[] = {
        {"no change", 3, [](List&, int*) {}, {0, 1, 2, 3, 4, 5}},
        {"appended at the tail", 5,
         [](List& list, int* value) {
             Node* node = new Node{value, nullptr};
             list.owned.push_back(node);
             ListLast(list.head)->next = node;
         },
         {0, 1, 2, 3, 4, 5, 6}},
        {"the remembered node unlinked", 2,
         [](List& list, int*) {
             Node* node = ListAt(list.head, 2);
             ListUnlink(list.head, node);
             node->item = nullptr;
             node->next = reinterpret_cast<Node*>(1);
         },
         {0, 1, 3, 4, 5}},
        {"one before it unlinked", 4,
         [](List& list, int*) {
             Node* node = ListAt(list.head, 1);
             ListUnlink(list.head, node);
             node->item = nullptr;
             node->next = reinterpret_cast<Node*>(1);
         },
         {0, 2, 3, 4, 5}},
        {"all released", 3, [](List& list, int*) { ListReleaseAll(list.head, [](Node*) {}); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        List list(values);
        ListLock lock;
        lock.Initialize();
        void* item = nullptr;
        ASSERT_EQ(S_OK, LockedItemAt(lock, list.head, step.before, &item));
        EXPECT_EQ(&values[step.before], item);
        step.change(list, &appended);
        // Forwards from the start, then backwards from the end.
        std::vector<int> forwards, backwards;
        for (LONG i = 0; SUCCEEDED(LockedItemAt(lock, list.head, i, &item)); ++i)
            forwards.push_back(*static_cast<int*>(item));
        const LONG count = LockedCount(lock, list.head);
        for (LONG i = count - 1; i >= 0; --i) {
            ASSERT_EQ(S_OK, LockedItemAt(lock, list.head, i, &item));
            backwards.insert(backwards.begin(), *static_cast<int*>(item));
        }
        EXPECT_EQ(step.expected, forwards);
        EXPECT_EQ(step.expected, backwards);
        EXPECT_EQ(E_FAIL, LockedItemAt(lock, list.head, count, &item));
        lock.Delete();
    }
}

// Two lists each keep their own position.
TEST(NodeList, IndexedReadsOfTwoListsDoNotMix) {
    std::vector<int> first = {1, 2, 3}, second = {7, 8, 9};
    List a(first), b(second);
    ListLock lockA, lockB;
    lockA.Initialize();
    lockB.Initialize();
    void* item = nullptr;
    for (LONG i = 0; i < 3; ++i) {
        ASSERT_EQ(S_OK, LockedItemAt(lockA, a.head, i, &item));
        EXPECT_EQ(&first[i], item);
        ASSERT_EQ(S_OK, LockedItemAt(lockB, b.head, i, &item));
        EXPECT_EQ(&second[i], item);
    }
    lockA.Delete();
    lockB.Delete();
}

}  // namespace
