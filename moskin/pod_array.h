// A growable array of plain records for the library's lists: grown with the
// non-throwing new, so a failed growth is an answer, never an exception.
#ifndef MOSKIN_POD_ARRAY_H
#define MOSKIN_POD_ARRAY_H

#include <new>

template <typename T>
class PodArray {
public:
    PodArray() = default;
    ~PodArray() { delete[] items_; }
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;

    int Count() const { return count_; }
    T& operator[](int index) { return items_[index]; }
    const T& operator[](int index) const { return items_[index]; }

    // Room for count records in all; false when memory runs out.
    bool Reserve(int count) {
        if (count <= capacity_) return true;
        int capacity = capacity_ == 0 ? 16 : capacity_;
        while (capacity < count) capacity *= 2;
        T* items = new (std::nothrow) T[capacity];
        if (items == nullptr) return false;
        for (int i = 0; i < count_; ++i) items[i] = items_[i];
        delete[] items_;
        items_ = items;
        capacity_ = capacity;
        return true;
    }
    bool Append(const T& item) { return Insert(count_, item); }
    bool Insert(int at, const T& item) {
        if (!Reserve(count_ + 1)) return false;
        for (int i = count_; i > at; --i) items_[i] = items_[i - 1];
        items_[at] = item;
        ++count_;
        return true;
    }
    void Remove(int at) {
        for (int i = at + 1; i < count_; ++i) items_[i - 1] = items_[i];
        --count_;
    }
    // Moves the record at from to position to, the others keeping their order.
    void Move(int from, int to) {
        T item = items_[from];
        for (int i = from; i > to; --i) items_[i] = items_[i - 1];
        for (int i = from; i < to; ++i) items_[i] = items_[i + 1];
        items_[to] = item;
    }
    void Clear() { count_ = 0; }
    // Trades contents with other.
    void Swap(PodArray& other) {
        T* items = items_;
        int count = count_, capacity = capacity_;
        items_ = other.items_;
        count_ = other.count_;
        capacity_ = other.capacity_;
        other.items_ = items;
        other.count_ = count;
        other.capacity_ = capacity;
    }

private:
    T* items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

#endif
