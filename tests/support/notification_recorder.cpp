#include "tests/support/notification_recorder.h"

#include "core/window_object.h"

namespace {

const char kRecorderClass[] = "CorvaneNotificationRecorder";

}  // namespace

// DestroyWindow works only on the thread that created the window, so the recorder must end on the
// thread that called NewWindow. Windows a test has already destroyed are skipped.
NotificationRecorder::~NotificationRecorder() {
    for (HWND window : windows_) {
        if (IsWindow(window)) DestroyWindow(window);
    }
}

HWND NotificationRecorder::NewWindow() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = Procedure;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = kRecorderClass;
    RegisterClassA(&cls);  // fails harmlessly when the class is there already
    HWND window = CreateWindowExA(0, kRecorderClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), this);
    if (window != nullptr) windows_.push_back(window);
    return window;
}

std::vector<HWND> NotificationRecorder::Receivers() const {
    std::vector<HWND> windows;
    for (const HeardNotification& heard : heard_) windows.push_back(heard.receiver);
    return windows;
}

LRESULT CALLBACK NotificationRecorder::Procedure(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
    NotificationRecorder* recorder = WindowObject<NotificationRecorder>(window, message, lParam);
    // Messages without a recorder or a record get the default handling.
    if (recorder == nullptr || message != WM_SHELL_NOTIFICATION || lParam == 0)
        return DefWindowProcA(window, message, wParam, lParam);
    recorder->Record(window, *reinterpret_cast<const ShellNotification*>(lParam));
    return 0;
}

void NotificationRecorder::Record(HWND window, const ShellNotification& record) {
    HeardNotification heard;
    heard.receiver = window;
    heard.record = record;
    heard.entry = readEntries_ ? NotificationEntry(WM_SHELL_NOTIFICATION, &record) : nullptr;
    if (heard.entry != nullptr && record.category == NOTIFY_CAT_TASKS) {
        heard.window = static_cast<const TaskItem*>(heard.entry)->window;
    } else if (heard.entry != nullptr && record.category == NOTIFY_CAT_TRAY) {
        const TrayIcon* icon = static_cast<const TrayIcon*>(heard.entry);
        heard.window = icon->window;
        heard.id = icon->id;
        if (record.event == NOTIFY_EVT_ADDED) heard.node = *static_cast<const TrayNode*>(record.data);
    }
    // A plugin may read the list from its handler, also while the sender holds its lock.
    if (list_ != nullptr) {
        list_->GetCount(&heard.countDuringDelivery);
        list_->GetItem(record.index, &heard.itemAtIndex);
        for (LONG index = 0; index < heard.countDuringDelivery; ++index) {
            void* item = nullptr;
            if (list_->GetItem(index, &item) == S_OK && item == heard.entry && heard.entry != nullptr) {
                heard.listedAt = index;
                break;
            }
        }
    }
    heard_.push_back(heard);
}
