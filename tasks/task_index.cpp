#include "tasks/task_index.h"

#include <new>

namespace {

const UINT kFirstCapacity = 64;

}  // namespace

UINT WindowIndex::Home(HWND window) const {
    // Handles differ in their low bits (an index) and their high bits (a
    // count of reuses); both are spread over the table.
    UINT key = static_cast<UINT>(reinterpret_cast<UINT_PTR>(window)) * 2654435761u;
    return (key ^ (key >> 16)) & (capacity_ - 1);
}

void* WindowIndex::Find(HWND window) const {
    if (capacity_ == 0 || window == nullptr) return nullptr;
    for (UINT i = Home(window), probes = 0; probes < capacity_; i = (i + 1) & (capacity_ - 1), ++probes) {
        if (slots_[i].key == window) return slots_[i].value;
        if (slots_[i].key == nullptr) return nullptr;
    }
    return nullptr;
}

bool WindowIndex::Grow() {
    const UINT capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
    Slot* slots = new (std::nothrow) Slot[capacity];
    if (slots == nullptr) return false;
    for (UINT i = 0; i < capacity; ++i) slots[i] = Slot{nullptr, nullptr};
    Slot* old = slots_;
    const UINT oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    count_ = 0;
    for (UINT i = 0; i < oldCapacity; ++i) {
        if (old[i].key != nullptr) Put(old[i].key, old[i].value);
    }
    delete[] old;
    return true;
}

bool WindowIndex::Put(HWND window, void* value) {
    if (window == nullptr) return false;
    // At most half full, so that runs stay short.
    if ((count_ + 1) * 2 > capacity_ && !Grow() && count_ + 1 > capacity_) return false;
    UINT i = Home(window);
    while (slots_[i].key != nullptr && slots_[i].key != window) i = (i + 1) & (capacity_ - 1);
    if (slots_[i].key == nullptr) ++count_;
    slots_[i] = Slot{window, value};
    return true;
}

void WindowIndex::Remove(HWND window) {
    if (capacity_ == 0 || window == nullptr) return;
    UINT i = Home(window);
    for (UINT probes = 0; slots_[i].key != window; i = (i + 1) & (capacity_ - 1)) {
        if (slots_[i].key == nullptr || ++probes == capacity_) return;
    }
    // Shift back every later key of the run whose home does not lie
    // cyclically between the hole and itself.
    UINT hole = i;
    for (UINT j = (hole + 1) & (capacity_ - 1); slots_[j].key != nullptr; j = (j + 1) & (capacity_ - 1)) {
        const UINT home = Home(slots_[j].key);
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole] = Slot{nullptr, nullptr};
    --count_;
}

void WindowIndex::Clear() {
    for (UINT i = 0; i < capacity_; ++i) slots_[i] = Slot{nullptr, nullptr};
    count_ = 0;
}

void WindowIndex::Reserve() {
    if (capacity_ == 0) Grow();
}
