// Working a menu from outside the thread it holds: while the test's thread
// is inside the menu's loop, a thread of the script's own waits for each
// menu window to show (the menu first, then each submenu as it opens),
// reads it, and runs the step given for it.
#ifndef MOSKIN_TESTS_MENU_SCRIPT_H
#define MOSKIN_TESTS_MENU_SCRIPT_H

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

struct ReadItem {
    std::string text;
    bool separator = false;
    bool grayed = false;
    bool popup = false;
    bool drawnIcon = false;  // its bitmap is drawn by the owner (HBMMENU_CALLBACK)
    RECT rect = {};          // on the screen
};

struct ReadMenu {
    HWND window = nullptr;
    HMENU menu = nullptr;
    RECT rect = {};
    std::vector<ReadItem> items;
    // The menu as it showed on the screen, row by row.
    std::vector<COLORREF> pixels;
    // Whether the part of the screen inside area (screen coordinates, within
    // the menu) held more than one colour.
    bool Varied(const RECT& area) const;
    std::vector<std::string> Texts() const;  // "-" for a separator
    const ReadItem* Item(const std::string& text) const;
};

class MenuScript {
public:
    using Step = std::function<void(const ReadMenu& menu)>;
    explicit MenuScript(std::vector<Step> steps, DWORD waitMs = 5000);
    ~MenuScript() { Join(); }
    MenuScript(const MenuScript&) = delete;
    MenuScript& operator=(const MenuScript&) = delete;
    void Join();

    // The menus as they showed, in the order they opened.
    std::vector<ReadMenu> menus;
    bool complete = false;  // every step ran

private:
    std::thread thread_;
};

// Steps: keys pressed in the menu (posted as the keyboard would), letters
// typed, a real click on the item of that text.
MenuScript::Step Keys(std::vector<WPARAM> keys);
MenuScript::Step Letters(const std::string& letters);
MenuScript::Step ClickItem(const std::string& text);
// Reads the menu and does nothing more.
MenuScript::Step Look();

#endif
