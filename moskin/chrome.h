// What the library's own windows do alike: a band (a plugin's container)
// lets the bar show through between its buttons, a button is painted from a
// buffer and answers screen readers, a left button held on a button is
// tracked until it comes up, and a menu opens beside the bar.
#ifndef MOSKIN_CHROME_H
#define MOSKIN_CHROME_H

#include <windows.h>

// A band's messages that need nothing of its own: true when handled.
// Between its buttons the pointer is over the bar itself (its own menu,
// dragging), and the band's own face is the bar's background.
bool HandleBandDefault(HWND window, UINT message, LRESULT* answer);
// A button's: no erasing (it paints from a buffer), the accessible object,
// and no bar menu from a right-click.
bool HandleButtonDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* answer);

// A left button held on one of a band's buttons.
class HeldButton {
public:
    // The button went down on window: it takes the mouse until it comes up.
    void Press(HWND window);
    // The pointer moved over window (lParam of WM_MOUSEMOVE).
    void Move(HWND window, LPARAM lParam);
    // The button came up over window: true when it went down there and is
    // still over it, which is a click.
    bool Release(HWND window);
    // WM_CAPTURECHANGED, or window is going.
    void Lose(HWND window);
    // Drawn pushed: held and still over it.
    bool Pushed(HWND window) const { return window_ == window && inside_; }
    HWND Window() const { return window_; }

private:
    HWND window_ = nullptr;
    bool inside_ = false;
};

// The text of a menu item that shows text as it is (ampersands doubled).
void MenuItemText(const char* text, char* out, int size);
void MenuItemText(const WCHAR* text, WCHAR* out, int size);

// Shows menu for owner beside the edge of owner's bar (below a bar at the
// top, above one at the bottom), at x, left or right aligned; the bar's
// rectangle stays uncovered. The bar is in front while the menu is open so
// that the menu has the keyboard; afterwards the window that was in front
// gets the front back (the shell's desktop when none was), unless
// keptFront is given: the bar keeps the front then, and the window to give
// it back to later is stored there. Answers the chosen item's id, 0 for none.
UINT TrackMenuBesideBar(HMENU menu, HWND owner, int x, UINT edge, bool rightAligned,
                        HWND* keptFront = nullptr);

// The desktop window of this process (the shell's), or null.
HWND DesktopWindowOfShell();

#endif
