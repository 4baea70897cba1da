// Windows that record every shell notification they are sent, with what the
// notification's data referred to read during delivery (it is valid only
// then), and optionally what a list looked like from inside the handler.
#ifndef CORVANE_SUPPORT_NOTIFICATION_RECORDER_H
#define CORVANE_SUPPORT_NOTIFICATION_RECORDER_H

#include <windows.h>

#include <vector>

#include "kit/shell_api.h"

struct HeardNotification {
    HWND receiver = nullptr;  // the window it was sent to
    ShellNotification record = {};
    void* entry = nullptr;   // the TaskItem or TrayIcon it is about (NotificationEntry)
    TrayNode node = {};      // a tray addition: the node the data referred to
    HWND window = nullptr;   // the entry's window, and for a tray icon its id
    UINT id = 0;
    // Read through the list given to ReadListDuringDelivery, when there is one.
    LONG countDuringDelivery = -1;
    void* itemAtIndex = nullptr;  // GetItem(record.index)
    LONG listedAt = -1;           // the entry's position in the list, or -1
};

class NotificationRecorder {
public:
    // readEntries false: data is only recorded, never followed (for
    // notifications whose data is no entry of a list).
    explicit NotificationRecorder(bool readEntries = true) : readEntries_(readEntries) {}
    // Destroys the windows that are still there.
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    // A new hidden window that records into this recorder.
    HWND NewWindow();
    // From the next notification on, the handler reads list as a plugin
    // would from inside its own (null: no more).
    void ReadListDuringDelivery(ShellList* list) { list_ = list; }

    std::vector<HeardNotification>& Heard() { return heard_; }
    // The windows that received, in the order they did.
    std::vector<HWND> Receivers() const;
    void Clear() { heard_.clear(); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Record(HWND window, const ShellNotification& record);

    std::vector<HWND> windows_;
    std::vector<HeardNotification> heard_;
    ShellList* list_ = nullptr;
    bool readEntries_;
};

#endif
