// The task list's entries by window: a table kept beside the list, so that
// finding a window's entry does not walk the list. Open addressing with
// linear probing; a removal shifts the following run back, so no marks of
// removed keys pile up.
#ifndef CORVANE_TASK_INDEX_H
#define CORVANE_TASK_INDEX_H

#include <windows.h>

class WindowIndex {
public:
    WindowIndex() = default;
    ~WindowIndex() { delete[] slots_; }
    WindowIndex(const WindowIndex&) = delete;
    WindowIndex& operator=(const WindowIndex&) = delete;

    // The value stored for window, or null.
    void* Find(HWND window) const;
    // Stores value for window (replacing one there); false when the table
    // could not grow. A full table still finds what it holds.
    bool Put(HWND window, void* value);
    void Remove(HWND window);
    void Clear();
    // Room for a first few keys, had up front: an index that cannot grow
    // later still holds them.
    void Reserve();

private:
    struct Slot {
        HWND key;  // null: free
        void* value;
    };
    UINT Home(HWND window) const;
    bool Grow();

    Slot* slots_ = nullptr;
    UINT capacity_ = 0;  // a power of two, or 0
    UINT count_ = 0;
};

#endif
