// A bar: a top-level tool window docked at the top or bottom edge of a
// monitor that lays its plugins out left to right.
#ifndef VARNET_BAR_H
#define VARNET_BAR_H

#include <windows.h>

#include "kit/shell_api.h"
#include "varnet/docking.h"

// Posted by Create: a bar that gets no HOST_MSG_LAYOUT still shows once
// the code that made it has returned to the message loop.
#define BAR_MSG_SHOW (WM_APP + 1)
// Posted once for any number of plugins taken out in a row: the bar closes
// up after them, not after each (the shell takes every plugin out of a bar
// it closes).
#define BAR_MSG_RELAYOUT (WM_APP + 2)
// The timer of an auto-hiding bar: it slides, and it watches the pointer.
#define BAR_AUTOHIDE_TIMER 2

class Bar final : public PluginHost {
public:
    Bar();

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND GetWindow() override;
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT Create(HWND parent, LONG x, LONG y) override;
    HRESULT Destroy() override;
    HRESULT AddPlugin(PluginRecord* record) override;
    HRESULT RemovePlugin(PluginRecord* record) override;

    // Every message of a bar window comes through here.
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    // From the bars' menu watch (auto_hide.cpp), called on the bar's own
    // thread and never through its window, where any program could send
    // the number: a menu of the bar's own, or of one of its plugins, opened
    // or closed; and a hotkey is on its way to one of the bar's plugins.
    static Bar* OfWindow(HWND window);
    void MenuLoop(bool entered);
    void HotkeyComing();

private:
    struct Entry {
        PluginRecord* record;  // null once removed during a layout
        LONG want;             // its width from GetSize, or PLUGIN_SIZE_FILL
        LONG width;            // the width given to a fixed-width plugin
        RECT bounds;           // where the last layout put it
        RECT drawn;            // where it was last drawn afresh
        UINT edgeTold;         // the edge last sent with PLUGIN_MSG_EDGE, or ~0
        LONG rowsTold;         // the rows and the row's height last sent with
        LONG pitchTold;        // PLUGIN_MSG_ROWS, or 0
    };

    // Keeps the object alive while code outside the bar (a plugin, the
    // shell's exports) runs and may call Destroy: the object is freed when
    // the outermost hold ends.
    class Hold {
    public:
        explicit Hold(Bar* bar) : bar_(bar) { ++bar_->holds_; }
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Bar* bar_;
    };

    ~Bar();

    void Layout();
    void LayoutOnce();
    void Show();
    void Paint(HDC dc);
    void OpenTheme();
    void CloseTheme();
    UINT Dpi() const;
    LONG Scale(LONG pixels) const;
    int FindEntry(PluginRecord* record) const;
    int FindEntryByWindow(HWND window) const;
    void Compact();
    bool Grow();
    LRESULT ForwardToPlugin(HWND source, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    // WM_CONTEXTMENU of a plugin's window or of a window inside it.
    void ForwardContextMenu(HWND clicked, LPARAM at);
    // The same message to every plugin, in order.
    void TellPlugins(UINT message, WPARAM wParam, LPARAM lParam);
    // The shell's new order of the bar's plugins (HOST_MSG_ORDER).
    void ApplyOrder(PluginRecord* first);

    // Rows: the bar is rows_ times the height of one row. Its inner edge
    // (the side facing the rest of the screen) is dragged to change them.
    LONG RowPitch() const;
    LONG MostRows() const;
    bool OnInnerEdge(POINT client) const;
    void BeginResize(POINT at);
    void FollowResize(POINT at);
    // A plugin dragged along the bar by the gap at its left: the entry the
    // gap at client point belongs to, or -1.
    int GapOwner(POINT client) const;
    void FollowPluginDrag(POINT at);

    // Dragging the bar from edge to edge.
    void BeginDrag(POINT at);
    void TrackDrag(POINT at);
    void FollowDrag();
    void EndDrag();

    // The bar's own menu (bar_menu.cpp).
    void ShowMenu(POINT at);
    // Each plugin's name in the bar's menus: its title, and its place among
    // those of the same title when there are several, in any script. buffer
    // holds size characters.
    void NameOf(int index, WCHAR* buffer, int size);
    void AskToClose();

    // Auto-hiding (auto_hide.cpp): out of sight but for a strip at its edge,
    // back while the pointer is on it or a menu of its own is open; it
    // holds no strip of the work area meanwhile.
    bool SetAutoHide(bool on, bool save);
    void FollowAutoHide();
    void RevealNow();
    void PlaceAutoHidden();
    bool ClaimAutoHideEdge(bool claim);
    void LoadSettings(const char* keyName);
    void SaveSettings();
    friend void ListBars(Bar* except, Bar** bars, int* count, int room);
    // The shell's appbar notifications and state requests.
    LRESULT OnAppBarNotification(WPARAM code, LPARAM lParam);

    HWND window_;
    HWND parent_;
    HANDLE theme_;  // the theme's taskbar look, or null for the system colours
    DockedBar dock_;
    bool shown_;
    bool dead_;
    int holds_;
    bool laying_;
    bool layoutAgain_;
    bool relayoutPosted_;
    bool pressed_;
    bool dragging_;
    // What a press on the bar's own area drags: the bar to another edge,
    // its inner edge to change its rows, or the plugin of the gap pressed.
    enum class Drag { Bar, Rows, Plugin } dragKind_;
    PluginRecord* draggedPlugin_;
    LONG rows_;       // the rows the user asked for (1 to 16)
    LONG shownRows_;  // the rows of the last layout, at most what fits
    LONG pitch_;      // the height of one row at the last layout
    POINT pressedAt_;
    Entry* entries_;
    int count_;
    int capacity_;
    bool autoHide_;
    bool edgeClaimed_;  // the shell's tray holds the auto-hide edge for it
    UINT claimedEdge_;
    HMONITOR claimedMonitor_;
    LONG hiddenBy_;      // how far it has slid out, in pixels
    int menus_;          // menus of its own open now
    char keyName_[264];  // its key under Services\Plugins, or empty
    Bar* nextBar_;       // every bar of the library, for Bring Plugin Here
};

#endif
