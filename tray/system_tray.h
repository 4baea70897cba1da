// The system tray service: the window that stands in for the platform's
// tray, the list of notification icons other programs place there, and the
// list face through which plugins read and click them.
#ifndef CORVANE_SYSTEM_TRAY_H
#define CORVANE_SYSTEM_TRAY_H

#include "core/node_list.h"
#include "core/shell_api.h"
#include "tray/tray_message.h"

class SystemTray final : public ShellService, public ShellList {
public:
    SystemTray();

    HRESULT Start(HINSTANCE instance, HWND parent) override;
    HRESULT Stop() override;

    HRESULT GetCount(LONG* count) override;
    HRESULT GetItem(LONG index, void** item) override;
    // Posts the icon's callback message to its owner: wParam the icon's id,
    // lParam message. S_OK whether or not anything was posted.
    HRESULT Command(LONG index, UINT message) override;

    // Answers one tray message (NIM_ADD, NIM_MODIFY, NIM_DELETE): 1 when
    // done, 0 when there was nothing to do, E_OUTOFMEMORY when an add failed.
    LRESULT HandleTrayMessage(UINT code, const TrayIconData* data);
    // The node with data's key, or null; writes each visited node's position.
    TrayNode* FindIcon(const TrayIconData* data);
    HRESULT AddIcon(const TrayIconData* data);
    HRESULT ModifyIcon(TrayNode* node, const TrayIconData* data);
    HRESULT DeleteIcon(TrayNode* node);
    // Deletes every icon whose owner window is gone.
    void PurgeIcons();

    HWND Window() const { return window_; }

    // The tray window's procedure; reaches the shell's tray through its slot.
    static LRESULT CALLBACK TrayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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
