// The top-level windows of the moment from the top down, taken in one answer
// of the window server (EnumDesktopWindows). A walk window by window costs a
// trip to the server for each window, and can be torn: Wine's X11 driver
// raises a window the screen shows uncovered over the windows it overlaps,
// also while another program walks, and a window raised past the walk is
// missed. Under Wine the list also holds the message-only windows.
#ifndef CORVANE_TOP_LEVEL_LIST_H
#define CORVANE_TOP_LEVEL_LIST_H

#include <windows.h>

class TopLevelList {
public:
    TopLevelList() = default;
    TopLevelList(const TopLevelList&) = delete;
    TopLevelList& operator=(const TopLevelList&) = delete;
    ~TopLevelList() { Release(); }

    // Lists the windows again, keeping the room it had; false when room for
    // them all could not be had (the ones listed stay readable).
    bool Take();
    UINT Count() const { return count_; }
    HWND At(UINT place) const { return windows_[place]; }
    // The place of window from the top, or Count() when it is not listed.
    UINT PlaceOf(HWND window) const;
    // Gives the room back; the list is empty.
    void Release();

private:
    static BOOL CALLBACK Add(HWND window, LPARAM context);

    HWND* windows_ = nullptr;
    UINT count_ = 0;
    UINT capacity_ = 0;
    bool complete_ = true;
};

#endif
