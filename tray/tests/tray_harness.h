// A tray of the test's own, started the way the shell starts it: its
// service slot set, a notification manager whose owner window records every
// broadcast, and a parent window.
#ifndef CORVANE_TRAY_TEST_HARNESS_H
#define CORVANE_TRAY_TEST_HARNESS_H

#include <string>
#include <vector>

#include "core/service_slots.h"
#include "notify/notification_manager.h"
#include "tests/support/icons.h"
#include "tests/support/notification_recorder.h"
#include "tray/system_tray.h"

// One broadcast, with what its data referred to read during delivery (the
// data is valid only then) and the list as the handler saw it.
using Heard = HeardNotification;

class TrayHarness {
public:
    // Creates and starts the manager and the tray (when startTray is set).
    bool Start(bool startTray = true);
    void Stop();
    // The tray was stopped elsewhere.
    void ForgetTray() {
        tray_ = nullptr;
        recorder_.ReadListDuringDelivery(nullptr);
    }

    HWND Parent() const { return parent_; }
    HWND Receiver() const { return receiver_; }
    SystemTray* Tray() const { return tray_; }
    std::vector<Heard>& Broadcasts() { return recorder_.Heard(); }
    // The icons in list order.
    std::vector<TrayIcon*> Icons() const;
    LONG Count() const;

    // Sends a copy-data message from this thread, as another program would.
    LRESULT SendCopyData(ULONG_PTR identifier, const void* payload, DWORD size) const;

private:
    HWND parent_ = nullptr;
    HWND receiver_ = nullptr;
    NotificationManager* manager_ = nullptr;
    SystemTray* tray_ = nullptr;
    NotificationRecorder recorder_;
};

#endif
