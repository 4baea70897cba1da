// The icons that do not fit on the bar, behind the tray area's overflow
// button: a popup window holding them in list order, row by row, each a
// child window of the bar's icon class whose text is its tip, with its tip
// as tooltip. Mouse messages over an icon go to its program as they do on
// the bar. Only the icons in sight have windows: a popup with more rows
// than fit scrolls, so opening it and every change cost the same however
// many icons there are.
//
// The keyboard, for the bar's keyboard route as for the popup itself: the
// overflow button (class kChevronClass) takes the focus like any control
// once the bar is the foreground window, and Enter or Space on it opens the
// popup with the keys on its first icon. In the popup the arrows, Home, End,
// Page Up and Page Down move between the icons, Enter or Space selects one
// (NIN_KEYSELECT), the menu key or Shift+F10 asks for its menu
// (WM_CONTEXTMENU), and Escape closes the popup: the keys go back to the
// button when they opened it, the front to the window that had it when a
// click did. A click elsewhere (anything that takes the front) closes it.
#ifndef MOSKIN_TRAY_OVERFLOW_H
#define MOSKIN_TRAY_OVERFLOW_H

#include <windows.h>

#include "kit/shell_api.h"
#include "moskin/moskin.h"
#include "moskin/pod_array.h"

// Class names, for those who look from outside.
inline constexpr char kOverflowClass[] = "MoskinTrayOverflow";
inline constexpr char kChevronClass[] = "MoskinTrayChevron";
inline constexpr char kTrayIconClass[] = "MoskinTrayIcon";
// The overflow button's text (and its tooltip and accessible name).
inline constexpr char kChevronText[] = "Show hidden icons";
inline constexpr WCHAR kChevronTip[] = L"Show hidden icons";

// What the popup asks of the tray area that opened it.
class OverflowSource {
public:
    // The list's positions it shows: from OverflowFirst() up to, not
    // including, OverflowEnd().
    virtual LONG OverflowFirst() = 0;
    virtual LONG OverflowEnd() = 0;
    // The tray's record at position, or null.
    virtual const TrayIcon* OverflowIcon(LONG position) = 0;
    // A message for the icon with this key, last seen at position: a mouse
    // message, or NIN_KEYSELECT or WM_CONTEXTMENU from the keys.
    virtual void OverflowCommand(LONG position, HWND owner, UINT id, UINT message) = 0;
    // The popup is going. keysBack: Escape closed it after the keys opened
    // it, and the button takes the keys again.
    virtual void OverflowClosed(bool keysBack) = 0;

protected:
    ~OverflowSource() = default;
};

class TrayOverflow final : public WindowHandler {
public:
    // Opens the popup beside button (its screen rectangle), away from the
    // bar's edge, in front and with the keys; with keys set the first icon
    // has them. Null when it cannot be made.
    static TrayOverflow* Open(OverflowSource* source, HWND bar, const RECT& button, UINT edge,
                              bool keys);
    // Closes it; the object goes with its window. giveBack: the window in
    // front before it opened gets the front back.
    void Close(bool giveBack);
    // What it shows changed: how many, which, or what they show.
    void Refresh();
    // The icon at position changed what it shows.
    void Changed(LONG position, const TrayIcon* icon);
    // The icon with this key is going: its image is not drawn again.
    void Removing(HWND owner, UINT id);
    // Where the icon with this key is drawn, when it is in sight.
    bool Locate(HWND owner, UINT id, RECT* rect) const;
    // Its position, when it is in sight; else -1.
    LONG PositionOf(HWND owner, UINT id) const;
    HWND Window() const { return window_; }

protected:
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct Cell {
        HWND window;
        LONG position;  // -1 while it shows nothing
        HWND owner;     // the icon's key
        UINT id;
        HICON icon;     // the tray's handle, drawn but never destroyed here
        WCHAR tip[132];  // wide where the shell gives it
    };

    TrayOverflow(OverflowSource* source, HWND bar, const RECT& button, UINT edge, bool keys);
    ~TrayOverflow() override = default;

    // Rows and columns for the icons there are now, the window's size and
    // place, and a window for every cell in sight.
    void Lay();
    // Every cell's icon read again.
    void Fill();
    void Show(int cell, LONG position);
    int CellAt(LONG position) const;
    int CellOf(HWND window) const;
    int CellOf(HWND owner, UINT id) const;
    // Scrolls so that position is in sight, then gives its icon the keys.
    void Focus(LONG position);
    void ScrollTo(LONG row);
    bool OnKey(HWND window, UINT key);
    void Mouse(HWND window, UINT message, WPARAM wParam);
    void Send(int cell, UINT message);
    void PaintCell(HWND window);
    void PaintFrame(HWND window);
    LONG Count() const;

    OverflowSource* source_;
    HWND bar_;
    RECT button_;
    UINT edge_;
    bool keys_;      // opened from the keys
    HWND before_;    // in front before it opened
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    PodArray<Cell> cells_;
    LONG columns_ = 1;
    LONG rowsShown_ = 1;
    LONG rows_ = 1;
    LONG top_ = 0;   // the first row in sight
    RECT placed_ = {0, 0, 0, 0};  // where the window was put last
    bool scrolls_ = false;
    LONG focus_ = -1;  // the position that has the keys
    // A button held on a cell: the icon's key, for its release.
    HWND pressed_ = nullptr;
    HWND pressedOwner_ = nullptr;
    UINT pressedId_ = 0;
    bool closeAfterRelease_ = false;
    bool closing_ = false;
    bool giveBack_ = false;  // the front goes back to before_ when it closes
    bool escaped_ = false;   // closed by Escape
};

#endif
