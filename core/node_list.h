// What the task list and the tray do alike with their lists: nodes with an
// `item` and a `next`, appended at the tail of a head node the owner holds,
// guarded by a recursive lock. What the two must do differently stays with
// each of them: how a node is found by its key, what a removal broadcasts
// and when, how an entry is released.
#ifndef CORVANE_NODE_LIST_H
#define CORVANE_NODE_LIST_H

#include <windows.h>

#include "core/scoped.h"

// Counts every unlinking from any list (ListUnlink, ListReleaseAll): a
// remembered position is good while the count has not moved since it was
// taken. Nodes are only ever appended at the tail otherwise, which moves no
// node's position.
inline volatile LONG g_listUnlinks = 0;

// Where the last LockedItemAt of a list stopped, so that reading the items
// one index after the other walks the list once rather than from the head
// for each.
struct ListCursor {
    const void* head = nullptr;
    void* node = nullptr;
    LONG index = -1;
    LONG unlinks = 0;
};

// A list's recursive lock. It is initialised first thing in Start, before any
// argument is tested, so that Stop can always delete it; until then, and
// after Delete, holding it does nothing. It also keeps the list's
// remembered reading position, which only its holder touches.
class ListLock {
public:
    ListLock() : section_(), ready_(false), cursor_() {}
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    void Initialize() {
        if (ready_) return;
        InitializeCriticalSection(&section_);
        ready_ = true;
    }
    void Delete() {
        if (!ready_) return;
        DeleteCriticalSection(&section_);
        ready_ = false;
    }
    // For LockHold: null while the lock is not initialised.
    CRITICAL_SECTION* Get() { return ready_ ? &section_ : nullptr; }
    ListCursor& Cursor() { return cursor_; }

private:
    CRITICAL_SECTION section_;
    bool ready_;
    ListCursor cursor_;
};

// The number of nodes after head.
template <typename Node>
LONG ListCount(const Node& head) {
    LONG count = 0;
    for (const Node* node = head.next; node != nullptr; node = node->next) ++count;
    return count;
}

// The node at position index, counted from 0 after head; null for a
// negative index or one at or past the end.
template <typename Node>
Node* ListAt(const Node& head, LONG index) {
    if (index < 0) return nullptr;
    Node* node = head.next;
    for (LONG at = 0; node != nullptr && at < index; ++at) node = node->next;
    return node;
}

// The last node, or head itself when the list is empty.
template <typename Node>
Node* ListLast(Node& head) {
    Node* last = &head;
    while (last->next != nullptr) last = last->next;
    return last;
}

template <typename Node>
bool ListContains(const Node& head, const Node* node) {
    for (const Node* at = head.next; at != nullptr; at = at->next) {
        if (at == node) return true;
    }
    return false;
}

// Unlinks node if it is still in the list; true when it was. Both lists
// broadcast a removal while the node is still linked, and a receiver may
// change the list meanwhile (a send of its own lets sent messages in), so
// the node is looked for again here rather than trusting a saved link.
template <typename Node>
bool ListUnlink(Node& head, const Node* node) {
    InterlockedIncrement(&g_listUnlinks);
    for (Node* previous = &head; previous->next != nullptr; previous = previous->next) {
        if (previous->next != node) continue;
        previous->next = node->next;
        return true;
    }
    return false;
}

// Calls remove for every node that gone holds for, one at a time. remove
// broadcasts, and a receiver may change the list meanwhile, so the walk
// starts again from head after each removal instead of keeping a successor.
// remove must take the node out of the list.
template <typename Node, typename Gone, typename Remove>
void ListRemoveWhere(Node& head, Gone gone, Remove remove) {
    for (;;) {
        Node* found = head.next;
        while (found != nullptr && !gone(found)) found = found->next;
        if (found == nullptr) return;
        remove(found);
    }
}

// Takes every node out of the list and hands each to release, without
// broadcasts: the list's owner is going.
template <typename Node, typename Release>
void ListReleaseAll(Node& head, Release release) {
    InterlockedIncrement(&g_listUnlinks);
    Node* node = head.next;
    head.next = nullptr;
    while (node != nullptr) {
        Node* next = node->next;
        release(node);
        node = next;
    }
}

// GetCount and GetItem of a ShellList over such a list, under its lock.
template <typename Node>
LONG LockedCount(ListLock& lock, const Node& head) {
    LockHold hold(lock.Get());
    return ListCount(head);
}

// The node at index, walking on from cursor when it stopped at or before
// index and nothing was unlinked since; cursor then remembers the node.
template <typename Node>
Node* ListAtFrom(ListCursor& cursor, const Node& head, LONG index) {
    if (index < 0) return nullptr;
    const LONG unlinks = InterlockedCompareExchange(&g_listUnlinks, 0, 0);
    Node* node = head.next;
    LONG at = 0;
    if (cursor.head == &head && cursor.unlinks == unlinks && cursor.node != nullptr &&
        cursor.index >= 0 && cursor.index <= index) {
        node = static_cast<Node*>(cursor.node);
        at = cursor.index;
    }
    for (; node != nullptr && at < index; ++at) node = node->next;
    if (node == nullptr) {
        cursor.node = nullptr;
        return nullptr;
    }
    cursor.head = &head;
    cursor.node = node;
    cursor.index = index;
    cursor.unlinks = unlinks;
    return node;
}

// The live item at index, written to *item; E_FAIL, with *item untouched,
// when there is none. Reading index after index costs one step each.
template <typename Node>
HRESULT LockedItemAt(ListLock& lock, const Node& head, LONG index, void** item) {
    LockHold hold(lock.Get());
    Node* node = ListAtFrom(lock.Cursor(), head, index);
    if (node == nullptr) return E_FAIL;
    *item = node->item;
    return S_OK;
}

#endif
