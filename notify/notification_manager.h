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
    // S_OK when a registered window was sent it, else S_FALSE. An entry whose
    // window is gone, or whose handle now names another thread's window, is
    // dropped instead of being sent to.
    HRESULT Notify(UINT category, UINT event, LONG index, void* data);
    // Sends message, with the same record, only to the live registered
    // windows whose mask holds category (the owner window is not told).
    HRESULT Tell(UINT message, UINT category, UINT event, LONG index, void* data);

    // The entries held, for tests.
    LONG RegistrationCount() const;
    // True for the owner window and every window registered now: those that
    // hear WM_SHELL_NOTIFICATION from the shell.
    bool IsNotified(HWND window) const;

private:
    struct Registration {
        UINT mask;
        HWND window;
        Registration* next;
        DWORD thread;  // the window's thread when it registered
    };

    // True while entry's window is the one that registered.
    static bool StillThere(const Registration* entry);
    // Frees the entries marked gone, unless a broadcast is walking the list.
    void Sweep();
    // Sends message with record to each live entry whose mask has its
    // category: S_OK when one was sent to, else S_FALSE.
    HRESULT SendToEntries(UINT message, const ShellNotification& record);

    HWND ownerWindow_;
    Registration head_;  // sentinel; the first entry is head_.next
    // Broadcasts under way: a receiver may cause another one, so entries
    // found gone are only marked (window null) until the outer one ends.
    LONG walking_;
};


ShellService* NewNotificationManager();

// The shell's NotificationManager from its slot, or null.
NotificationManager* ShellNotifications();

#endif
