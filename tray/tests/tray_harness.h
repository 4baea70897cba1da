// A tray of the test's own, started the way the shell starts it: its
// service slot set, a notification manager whose owner window records every
// broadcast, and a parent window.
#ifndef CORVANE_TRAY_TEST_HARNESS_H
#define CORVANE_TRAY_TEST_HARNESS_H

#include <string>
#include <vector>

#include "core/service_slots.h"
#include "notify/notification_manager.h"
#include "tray/system_tray.h"

// One broadcast, with what its data referred to read during delivery (the
// data is valid only then).
struct Heard {
    ShellNotification record = {};
    TrayNode node = {};        // added: the node the data referred to
    TrayIcon* icon = nullptr;  // the icon the data referred to, whatever its shape
    HWND window = nullptr;     // that icon's key
    UINT id = 0;
    LONG countDuringDelivery = -1;
    LONG listedAt = -1;  // the icon's position in the list during delivery, or -1
};

class TrayHarness {
public:
    // Creates and starts the manager and the tray (when startTray is set).
    bool Start(bool startTray = true);
    void Stop();
    // The tray was stopped elsewhere.
    void ForgetTray() { tray_ = nullptr; }

    HWND Parent() const { return parent_; }
    HWND Receiver() const { return receiver_; }
    SystemTray* Tray() const { return tray_; }
    std::vector<Heard>& Broadcasts() { return heard_; }
    // The icons in list order.
    std::vector<TrayIcon*> Icons() const;
    LONG Count() const;

    // Sends a copy-data message from this thread, as another program would.
    LRESULT SendCopyData(ULONG_PTR identifier, const void* payload, DWORD size) const;

private:
    static LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND parent_ = nullptr;
    HWND receiver_ = nullptr;
    NotificationManager* manager_ = nullptr;
    SystemTray* tray_ = nullptr;
    std::vector<Heard> heard_;
};

// A 16x16 or 32x32 icon of the test's own, and the size of an icon.
HICON MakeTestIcon(int size);
int IconSize(HICON icon);

#endif
