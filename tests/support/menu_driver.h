// A menu of this process (the desktop's, a bar's), from a second thread
// while the test's thread waits in TrackPopupMenu: its real window is found
// and read (items, identifiers, texts, flags, the submenu), then driven by
// keys as a user's keyboard would.
#ifndef CORVANE_SUPPORT_MENU_DRIVER_H
#define CORVANE_SUPPORT_MENU_DRIVER_H

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

struct MenuEntry {
    UINT id = 0;     // the command, 0xFFFFFFFF for a submenu
    UINT state = 0;  // GetMenuState by position, without the submenu's count
    std::string text;
    std::vector<MenuEntry> items;  // a submenu's
};

struct MenuKey {
    bool character;  // WM_CHAR of a mnemonic, else WM_KEYDOWN/WM_KEYUP of a virtual key
    WPARAM code;
};

inline MenuKey Mnemonic(char letter) {
    return {true, static_cast<WPARAM>(letter)};
}
inline MenuKey VirtualKey(WPARAM key) {
    return {false, key};
}

class MenuDriver {
public:
    explicit MenuDriver(std::vector<MenuKey> keys);
    ~MenuDriver();
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;

    // Waits for the thread: true when a menu opened and was read.
    bool Finish();
    const std::vector<MenuEntry>& Items() const { return items_; }
    // The menu window's rectangle on the screen.
    const RECT& Rect() const { return rect_; }

private:
    void Run();
    std::vector<MenuKey> keys_;
    std::vector<MenuEntry> items_;
    RECT rect_ = {};
    bool opened_ = false;
    std::thread thread_;
};

#endif
