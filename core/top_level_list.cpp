/*
 * Fills an array with the desktop's top-level windows and keeps its room for the next listing.
 * Take() resets the count and hands the list itself to EnumDesktopWindows, which calls Add() for
 * each window before it returns. PlaceOf() then searches what was gathered.
 */
#include "core/top_level_list.h"

#include <new>

namespace {

// The windows a first listing holds without growing.
const UINT kFirstRoom = 256;

}  // namespace

bool TopLevelList::Take() {
    count_ = 0;
    complete_ = true;
    EnumDesktopWindows(nullptr, Add, reinterpret_cast<LPARAM>(this));
    return complete_;
}

UINT TopLevelList::PlaceOf(HWND window) const {
    UINT place = 0;
    while (place < count_ && windows_[place] != window) ++place;
    return place;
}

void TopLevelList::Release() {
    delete[] windows_;
    windows_ = nullptr;
    count_ = 0;
    capacity_ = 0;
    complete_ = true;
}

BOOL CALLBACK TopLevelList::Add(HWND window, LPARAM context) {
    TopLevelList& list = *reinterpret_cast<TopLevelList*>(context);
    if (list.count_ == list.capacity_) {
        // The room doubles from 256 to 512 to 1024, so copying stays rare.
        const UINT capacity = list.capacity_ == 0 ? kFirstRoom : list.capacity_ * 2;
        HWND* windows = new (std::nothrow) HWND[capacity];
        if (windows == nullptr) {
            list.complete_ = false;
            // FALSE ends the enumeration, and the old array is still in place.
            return FALSE;
        }
        for (UINT i = 0; i < list.count_; ++i) windows[i] = list.windows_[i];
        delete[] list.windows_;
        list.windows_ = windows;
        list.capacity_ = capacity;
    }
    list.windows_[list.count_++] = window;
    return TRUE;
}
