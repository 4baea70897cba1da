// The start menu, drawn from the launch tree: the files of "Start" and
// "Common Start" at the top, "Programs" and "Common Programs" as one
// "Programs" submenu (folders of one name in both made one), the other
// entries the configuration names as submenus, then "Search...", "Run...",
// "Log Off..." and "Shut Down...". Submenus are filled only when they open,
// so a tree of any size opens at once; a choice runs through the tree's
// Execute, and the last three do what the desktop's own hotkeys do. A key
// that no item of the menu takes, and "Search...", open the search in the
// menu's place; Esc there brings the menu back.
#ifndef MOSKIN_START_MENU_H
#define MOSKIN_START_MENU_H

#include <windows.h>

#include "kit/shell_api.h"
#include "moskin/pod_array.h"
#include "moskin/search_window.h"

class StartMenu {
public:
    StartMenu() = default;
    ~StartMenu() { Discard(); }
    StartMenu(const StartMenu&) = delete;
    StartMenu& operator=(const StartMenu&) = delete;

    // Opens the menu beside the bar that holds owner, at anchor's left end,
    // away from the bar's edge; owner gets the menu's messages. Returns once
    // the choice is made and acted on. The front goes back to before when
    // given (the bar had the keyboard), else to the window in front now.
    void Open(HWND owner, const RECT& anchor, UINT edge, HWND before = nullptr);
    bool IsOpen() const { return open_; }
    // Opens the search at once, as the menu's "Search..." does; a second
    // call closes it again.
    void OpenSearch(HWND owner, const RECT& anchor, UINT edge);
    bool Searching() const { return search_.IsShown(); }
    StartSearch& Search() { return search_; }

    // A menu built from tree without showing it, and the filling of one of
    // its submenus (as when it opens); for measuring.
    HMENU Build(ShellTree* tree);
    bool Fill(HMENU submenu);
    // The "Programs" submenu of the last Build, or null.
    HMENU ProgramsMenu() const { return programs_; }
    // Frees the built menus.
    void Discard();

    // The owner's menu messages: true when handled, with the answer.
    bool HandleMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT* answer);

private:
    struct Popup {
        HMENU menu;
        const LaunchNode* first;
        const LaunchNode* second;  // the same folder of all users, or null
        bool filled;
    };

    // The merged children of first and second as items of menu.
    bool AddEntries(HMENU menu, const LaunchNode* first, const LaunchNode* second);
    // An item at position at (-1: the end): a command id, or a submenu.
    bool InsertItem(HMENU menu, int at, LPCWSTR text, UINT id, HMENU submenu, HICON icon);
    bool InsertItem(HMENU menu, int at, LPCSTR text, UINT id, HMENU submenu, HICON icon);
    // A submenu for the folders first and second, filled when it opens.
    HMENU AddFolder(HMENU menu, int at, LPCWSTR text, const LaunchNode* first,
                    const LaunchNode* second, HICON icon);
    HMENU AddFolder(HMENU menu, int at, LPCSTR text, const LaunchNode* first,
                    const LaunchNode* second, HICON icon);
    const LaunchNode* Find(LPCSTR name) const;
    void Act(UINT chosen, HWND owner);
    LRESULT MenuChar(HMENU menu, WCHAR key);

    ShellTree* tree_ = nullptr;
    HMENU top_ = nullptr;
    HMENU programs_ = nullptr;
    PodArray<Popup> popups_;
    PodArray<const LaunchNode*> commands_;  // item ids 1, 2, ...
    bool open_ = false;
    StartSearch search_;
    WCHAR typed_[2] = L"";  // the key that left the menu for the search
    // Where the open menu shows, and the window in front before it.
    HWND owner_ = nullptr;
    RECT anchor_ = {};
    UINT edge_ = ABE_TOP;
    HWND front_ = nullptr;
};

#endif
