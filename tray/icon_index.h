// What lets the tray find its icons at the same cost however many there
// are: a table of pointers by hash (an icon by its key, by its program's
// image handle), counts by handle, and the order of the icons with the
// number of shown ones before each, kept in a binary indexed tree. Nothing
// here allocates but to grow, and a growth that fails leaves everything as
// it was and says so.
#ifndef CORVANE_TRAY_ICON_INDEX_H
#define CORVANE_TRAY_ICON_INDEX_H

#include <windows.h>

#include <new>

// A 32-bit hash of a pointer-sized value and of a run of bytes.
inline UINT HashWord(UINT_PTR value) {
    UINT h = static_cast<UINT>(value);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}
inline UINT HashBytes(const void* bytes, size_t size) {
    UINT h = 2166136261u;
    const BYTE* at = static_cast<const BYTE*>(bytes);
    for (size_t i = 0; i < size; ++i) h = (h ^ at[i]) * 16777619u;
    return HashWord(h);
}

// Pointers (never null) filed by a hash the caller gives; several may share
// a hash, and Find tells them apart with the caller's match. Each entry
// carries a number of the caller's.
template <typename T>
class PointerTable {
public:
    PointerTable() = default;
    ~PointerTable() { delete[] slots_; }
    PointerTable(const PointerTable&) = delete;
    PointerTable& operator=(const PointerTable&) = delete;

    // False when memory ran out; the table is as it was then.
    bool Insert(UINT hash, T* item, LONG value = 0) {
        if (item == nullptr) return false;
        if ((used_ + 1) * 2 > capacity_ && !Rebuild(live_ + 1)) return false;
        Put(slots_, capacity_, hash, item, value);
        ++used_;
        ++live_;
        return true;
    }
    // The first item under hash that match accepts, or null; its number
    // where value points, when it is not null.
    template <typename Match>
    T* Find(UINT hash, Match match, LONG** value = nullptr) {
        Slot* slot = FindSlot(hash, match);
        if (slot == nullptr) return nullptr;
        if (value != nullptr) *value = &slot->value;
        return slot->item;
    }
    // Takes item out; false when it was not there under hash. A table
    // mostly empty gives memory back (or stays as it is when it cannot).
    bool Remove(UINT hash, const T* item) {
        Slot* slot = FindSlot(hash, [item](const T* at) { return at == item; });
        if (slot == nullptr) return false;
        slot->item = Tombstone();
        --live_;
        if (live_ == 0)
            Clear();
        else if (capacity_ > 16 && live_ * 16 < capacity_)
            Rebuild(live_);
        return true;
    }
    void Clear() {
        delete[] slots_;
        slots_ = nullptr;
        capacity_ = used_ = live_ = 0;
    }
    LONG Count() const { return live_; }

private:
    struct Slot {
        UINT hash;
        T* item;  // null: never used; Tombstone(): taken out
        LONG value;
    };
    static T* Tombstone() { return reinterpret_cast<T*>(static_cast<UINT_PTR>(1)); }

    template <typename Match>
    Slot* FindSlot(UINT hash, Match match) {
        if (capacity_ == 0) return nullptr;
        const UINT mask = static_cast<UINT>(capacity_ - 1);
        for (UINT i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.item == nullptr) return nullptr;
            if (slot.item != Tombstone() && slot.hash == hash && match(slot.item)) return &slot;
        }
    }
    static void Put(Slot* slots, LONG capacity, UINT hash, T* item, LONG value) {
        const UINT mask = static_cast<UINT>(capacity - 1);
        UINT i = hash & mask;
        while (slots[i].item != nullptr && slots[i].item != Tombstone()) i = (i + 1) & mask;
        slots[i] = Slot{hash, item, value};
    }
    // Room for at least wanted live entries at most half full, without the
    // entries taken out.
    bool Rebuild(LONG wanted) {
        LONG capacity = 16;
        while (capacity < wanted * 4) capacity *= 2;
        Slot* slots = new (std::nothrow) Slot[capacity];
        if (slots == nullptr) return false;
        for (LONG i = 0; i < capacity; ++i) slots[i] = Slot{0, nullptr, 0};
        for (LONG i = 0; i < capacity_; ++i) {
            const Slot& slot = slots_[i];
            if (slot.item != nullptr && slot.item != Tombstone())
                Put(slots, capacity, slot.hash, slot.item, slot.value);
        }
        delete[] slots_;
        slots_ = slots;
        capacity_ = capacity;
        used_ = live_;
        return true;
    }

    Slot* slots_ = nullptr;
    LONG capacity_ = 0;  // a power of two, or 0
    LONG used_ = 0;      // live entries and those taken out
    LONG live_ = 0;
};

// Nodes in the order they came, each at a place (0, 1, 2, ...) that only
// grows along the order; the shown ones counted in a binary indexed tree,
// so that a node's position among the shown ones and the shown node at a
// position are found in a few steps. Places freed by removals are given
// back by renumbering every node, once as many have gone as are left.
// Traits::Place(node) is the node's place, a LONG it keeps for the order.
template <typename Node, typename Traits>
class ShownOrder {
public:
    ShownOrder() = default;
    ~ShownOrder() { Free(); }
    ShownOrder(const ShownOrder&) = delete;
    ShownOrder& operator=(const ShownOrder&) = delete;

    // Puts node after every other; false when memory ran out.
    bool Append(Node* node, bool shown) {
        if (next_ == capacity_ && !MakeRoom()) return false;
        const LONG place = next_++;
        nodes_[place] = node;
        shown_[place] = shown ? 1 : 0;
        Traits::Place(node) = place;
        ++live_;
        if (shown) Add(place, 1);
        return true;
    }
    void Remove(Node* node) {
        const LONG place = Traits::Place(node);
        if (place < 0 || place >= next_ || nodes_[place] != node) return;
        if (shown_[place]) Add(place, -1);
        nodes_[place] = nullptr;
        shown_[place] = 0;
        Traits::Place(node) = -1;
        --live_;
        // Memory goes back when few are left (the order stays as it is
        // when a smaller one cannot be made).
        if (live_ == 0)
            Clear();
        else if (capacity_ > 64 && live_ * 16 < capacity_)
            Resize(capacity_ / 4);
    }
    void SetShown(Node* node, bool shown) {
        const LONG place = Traits::Place(node);
        if (place < 0 || place >= next_ || nodes_[place] != node) return;
        if ((shown_[place] != 0) == shown) return;
        shown_[place] = shown ? 1 : 0;
        Add(place, shown ? 1 : -1);
    }
    // The shown nodes before node.
    LONG ShownBefore(const Node* node) const {
        LONG place = Traits::Place(const_cast<Node*>(node));
        if (place < 0) return 0;
        LONG sum = 0;
        for (LONG i = place; i > 0; i -= i & -i) sum += tree_[i];
        return sum;
    }
    // The shown node at position, or null.
    Node* ShownAt(LONG position) const {
        if (position < 0 || position >= shownCount_) return nullptr;
        // The last place whose prefix holds at most position shown nodes.
        LONG at = 0, left = position;
        for (LONG step = capacity_; step > 0; step >>= 1) {
            if (at + step <= capacity_ && tree_[at + step] <= left) {
                at += step;
                left -= tree_[at];
            }
        }
        return at < next_ ? nodes_[at] : nullptr;
    }
    LONG ShownCount() const { return shownCount_; }
    void Clear() {
        Free();
        capacity_ = next_ = live_ = shownCount_ = 0;
    }

private:
    void Add(LONG place, LONG delta) {
        shownCount_ += delta;
        for (LONG i = place + 1; i <= capacity_; i += i & -i) tree_[i] += delta;
    }
    // Renumbers in place when half the places are free, else doubles.
    bool MakeRoom() {
        if (capacity_ > 0 && live_ * 2 <= capacity_) {
            Pack(nodes_, shown_);
            Fill();
            return true;
        }
        return Resize(capacity_ == 0 ? 64 : capacity_ * 2);
    }
    // New arrays of capacity places (room for every live node), the nodes
    // renumbered in order.
    bool Resize(LONG capacity) {
        Node** nodes = new (std::nothrow) Node*[capacity];
        BYTE* shown = new (std::nothrow) BYTE[capacity];
        LONG* tree = new (std::nothrow) LONG[capacity + 1];
        if (nodes == nullptr || shown == nullptr || tree == nullptr) {
            delete[] nodes;
            delete[] shown;
            delete[] tree;
            return false;
        }
        Pack(nodes, shown);
        Free();
        nodes_ = nodes;
        shown_ = shown;
        tree_ = tree;
        capacity_ = capacity;
        Fill();
        return true;
    }
    // Moves the live nodes, in order, to the first places of nodes and shown.
    void Pack(Node** nodes, BYTE* shown) {
        LONG to = 0;
        for (LONG from = 0; from < next_; ++from) {
            if (nodes_[from] == nullptr) continue;
            nodes[to] = nodes_[from];
            shown[to] = shown_[from];
            Traits::Place(nodes[to]) = to;
            ++to;
        }
        next_ = to;
    }
    // The tree from the flags, in one pass.
    void Fill() {
        for (LONG i = 0; i <= capacity_; ++i) tree_[i] = 0;
        for (LONG i = next_; i < capacity_; ++i) {
            nodes_[i] = nullptr;
            shown_[i] = 0;
        }
        for (LONG i = 1; i <= capacity_; ++i) {
            tree_[i] += shown_[i - 1];
            const LONG up = i + (i & -i);
            if (up <= capacity_) tree_[up] += tree_[i];
        }
    }
    void Free() {
        delete[] nodes_;
        delete[] shown_;
        delete[] tree_;
        nodes_ = nullptr;
        shown_ = nullptr;
        tree_ = nullptr;
    }

    Node** nodes_ = nullptr;
    BYTE* shown_ = nullptr;
    LONG* tree_ = nullptr;   // 1-based; tree_[0] unused
    LONG capacity_ = 0;      // a power of two, or 0
    LONG next_ = 0;          // the next place to give
    LONG live_ = 0;
    LONG shownCount_ = 0;
};

#endif
