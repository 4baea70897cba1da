// The system tray service: the window that stands in for the platform's
// tray, the list of notification icons other programs place there, and the
// list face through which plugins read and click them.
#ifndef CORVANE_SYSTEM_TRAY_H
#define CORVANE_SYSTEM_TRAY_H

#include "core/node_list.h"
#include "kit/shell_api.h"
#include "tray/tray_message.h"

class SystemTray final : public ShellService, public ShellList {
public:
    SystemTray();

    HRESULT Start(HINSTANCE instance, HWND parent) override;
    HRESULT Stop() override;

    // Both refuse a null out-argument with E_INVALIDARG, as the task list does.
    HRESULT GetCount(LONG* count) override;
    HRESULT GetItem(LONG index, void** item) override;
    // Posts the icon's callback message to its owner in the form of the
    // icon's version: wParam the icon's id and lParam message (versions 0 to
    // 3), or wParam the cursor's position and lParam message and id (version
    // 4); for versions 3 and 4 a left-button release is followed by NIN_SELECT
    // and a right-button release by WM_CONTEXTMENU. S_OK whether or not
    // anything was posted.
    HRESULT Command(LONG index, UINT message) override;

    // Answers one tray message (NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_SETFOCUS,
    // NIM_SETVERSION): 1 when done, 0 when there was nothing to do,
    // E_OUTOFMEMORY when an add failed.
    LRESULT HandleTrayMessage(UINT code, const TrayIconData* data);
    // The node with data's key, or null; writes each visited node's position.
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

    HWND Window() const { return window_; }

    // The tray window's procedure; reaches the shell's tray through its slot.
    static LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The message a tray broadcasts when it comes up ("TaskbarCreated").
    static UINT TaskbarCreatedMessage();

private:
    LRESULT OnTimer(UINT_PTR id);
    // Frees every node and icon record without broadcasts.
    void ReleaseIcons();

    HWND parent_;
    HWND window_;
    HINSTANCE instance_;
    ListLock lock_;
    TrayNode head_;  // head_.next is the first icon
};

// A new service object's ShellService face, or null.
ShellService* NewSystemTray();

// The shell's SystemTray from its slot, or null.
SystemTray* ShellTray();

#endif
