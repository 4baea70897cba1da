// The windows registered for change notifications and the broadcast to them.
#ifndef CORVANE_NOTIFICATION_MANAGER_H
#define CORVANE_NOTIFICATION_MANAGER_H

#include "kit/shell_api.h"

class NotificationManager final : public ShellService {
public:
    NotificationManager();

    HRESULT Start(HINSTANCE instance, HWND parent) override;
    HRESULT Stop() override;

    // Adds window with mask, or adds mask's bits to its entry when none of
    // them is there yet (S_OK); S_FALSE when a bit is already registered.
    HRESULT Register(HWND window, UINT mask);
    // Not provided: registrations last as long as the shell.
    HRESULT Unregister(HWND window, UINT mask);
    // Sends WM_SHELL_NOTIFICATION to the owner window, then to every live
    // registered window whose mask holds category, in registration order.
    // S_OK when a registered window was sent it, else S_FALSE.
    HRESULT Notify(UINT category, UINT event, LONG index, void* data);
    // Sends message, with the same record, only to the live registered
    // windows whose mask holds category (the owner window is not told).
    HRESULT Tell(UINT message, UINT category, UINT event, LONG index, void* data);

private:
    struct Registration {
        UINT mask;
        HWND window;
        Registration* next;
    };

    HWND ownerWindow_;
    Registration head_;  // sentinel; the first entry is head_.next
};

ShellService* NewNotificationManager();

// The shell's NotificationManager from its slot, or null.
NotificationManager* ShellNotifications();

#endif
