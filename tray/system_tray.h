// The system tray service: the window that stands in for the platform's
// tray, the list of notification icons other programs place there, and the
// list face through which plugins read and click them.
#ifndef CORVANE_SYSTEM_TRAY_H
#define CORVANE_SYSTEM_TRAY_H

#include "core/node_list.h"
#include "kit/shell_api.h"
#include "tray/icon_index.h"
#include "tray/tray_message.h"

// Where the shown order keeps a node's place: in the tray's own part of its
// record.
struct TrayNodePlace {
    static LONG& Place(TrayNode* node);
};

class SystemTray final : public ShellService, public ShellList {
public:
    SystemTray();

    HRESULT Start(HINSTANCE instance, HWND parent) override;
    HRESULT Stop() override;

    // Both refuse a null out-argument with E_INVALIDARG, as the task list does.
    // Both count only the icons shown: a hidden icon is not in this list.
    HRESULT GetCount(LONG* count) override;
    HRESULT GetItem(LONG index, void** item) override;
    // Posts the icon's callback message to its owner in the form of the
    // icon's version: wParam the icon's id and lParam message (versions 0 to
    // 3), or wParam the cursor's position and lParam message and id (version
    // 4); for versions 3 and 4 a left-button release is followed by NIN_SELECT
    // and a right-button release by WM_CONTEXTMENU. From the keys,
    // NIN_KEYSELECT and WM_CONTEXTMENU reach versions 3 and 4 as they are
    // and older versions as a right-button press and release. S_OK
    // whether or not anything was posted.
    HRESULT Command(LONG index, UINT message) override;

    // Answers one tray message (NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_SETFOCUS,
    // NIM_SETVERSION): 1 when done, 0 when there was nothing to do,
    // E_OUTOFMEMORY when an add failed.
    LRESULT HandleTrayMessage(UINT code, const TrayIconData* data);
    // One copy-data message of either tray form, or a rectangle query.
    LRESULT HandleCopyData(const COPYDATASTRUCT* record);
    // Shell_NotifyIconGetRect: the icon's top-left or size, packed as
    // MAKELONG, from where a plugin draws it; 0 when none does.
    LRESULT HandleRectQuery(const COPYDATASTRUCT* record);
    // The node with data's key (its GUID, or its window and id), or null;
    // writes the node's position among the icons shown.
    TrayNode* FindIcon(const TrayIconData* data);
    HRESULT AddIcon(const TrayIconData* data);
    HRESULT ModifyIcon(TrayNode* node, const TrayIconData* data);
    HRESULT DeleteIcon(TrayNode* node);
    // Remembers the version a program asked for its icon: 1, or 0 for a
    // version newer than the tray speaks.
    HRESULT SetIconVersion(TrayNode* node, UINT version);
    // The version of an icon of this list (0 until its program asks).
    static UINT VersionOf(const TrayIcon* icon);
    // Deletes every icon whose owner window is gone.
    void PurgeIcons();

    // Posts message to the icon's owner as its callback, in the form of the
    // icon's version; for version 4 with point (the cursor's when the
    // message that led here was read, unless given).
    void PostCallback(const TrayIcon* icon, UINT message);
    // The same with at (packed x and y) as the place a version 4 program gets.
    void PostCallback(const TrayIcon* icon, UINT message, DWORD at);
    // The place a version 4 program gets with message about the icon: the
    // pointer's for what the pointer did, the icon's top-left corner where
    // a plugin draws it for what the icon itself did (a balloon, a key), as
    // the platform gives it, else the pointer's. False when the icon went
    // away while the plugins were asked where it is.
    bool AnchorOf(TrayNode* node, UINT message, DWORD* at);
    // Where a plugin draws the icon; false when none does or it is hidden.
    bool LocateIcon(TrayNode* node, RECT* rect);

    HWND Window() const { return window_; }

    // The tray window's procedure; reaches the shell's tray through its slot.
    static LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The message a tray broadcasts when it comes up ("TaskbarCreated").
    static UINT TaskbarCreatedMessage();

private:
    friend class TrayNodeHold;

    LRESULT OnTimer(UINT_PTR id);
    // Frees every node and icon record without broadcasts.
    void ReleaseIcons();
    void ReleaseRecord(TrayNode* node);
    // Takes node out of the list and of every table.
    void Unlink(TrayNode* node);
    // Gives the icon the message's image: one made from bits (unless they
    // are the bits it shows already), the image of another icon it shares
    // (NIS_SHAREDICON), or a copy.
    void TakeImage(TrayNode* node, const TrayIconData* data);
    // Files node under the program's handle of its image (null: none).
    void SetSource(TrayNode* node, HICON source);
    // Lets go of an image: one made for the icon (borrowed false) or one
    // another icon showed (NIS_SHAREDICON); it is destroyed once neither
    // its maker nor any icon that borrowed it shows it.
    void DropImage(HICON image, bool borrowed);
    bool Borrow(HICON image);
    static bool SameProcess(HWND a, HWND b);

    // Offers the message's balloon to the plugins that draw the tray.
    void ShowBalloon(TrayNode* node, const TrayIconData* data);
    LONG ShownCount();
    TrayIcon* ShownAt(LONG index);

    HWND parent_;
    HWND window_;
    HINSTANCE instance_;
    ListLock lock_;
    TrayNode head_;  // head_.next is the first icon
    TrayNode* tail_;  // the last node, or &head_
    // Every node by its key, and those whose image came as a handle by
    // that handle; the images other icons borrowed, with how many do.
    PointerTable<TrayNode> keys_;
    PointerTable<TrayNode> sources_;
    PointerTable<HICON__> borrowed_;
    ShownOrder<TrayNode, TrayNodePlace> order_;
    // Counts every unlinking, so that a walk knows when a broadcast it
    // made took out more than the node it removed.
    LONG unlinks_;
};

// A new service object's ShellService face, or null.
ShellService* NewSystemTray();

// The shell's SystemTray from its slot, or null.
SystemTray* ShellTray();

#endif
