// The window notices: where the platform tells the shell nothing of other
// programs' windows, the global hooks of WindowNotices.dll (set by the
// shell's watcher) post a notice to a listener window here for each window
// made, destroyed, activated, minimized, restored or drawn again. A notice
// only queues a look at its window; one about a change still to come has the
// window looked at again until its entry shows it. While both hooks are in
// place, or the platform's own shell hook tells, the passes come seldom: they
// only catch what no notice tells.
#include "tasks/task_manager.h"

#include "core/trace.h"
#include "core/window_notices_record.h"
#include "platform/window_notices.h"

namespace {

// The record is read again this often while it says hooks are in place, so
// that their owner's end is noticed.
const DWORD kRecheckMs = 2000;

}  // namespace

void TaskManager::StartListening(HINSTANCE instance) {
    noticeMessage_ = RegisterWindowMessageA(WINDOW_NOTICES_MESSAGE);
    noticesChangedMessage_ = RegisterWindowMessageA(WINDOW_NOTICES_CHANGED_MESSAGE);
    // Another shell's listener: the notices go there, not here.
    if (FindWindowExA(HWND_MESSAGE, nullptr, WINDOW_NOTICES_CLASS, nullptr) != nullptr) return;
    WNDCLASSA cls = {};
    cls.lpfnWndProc = ListenerProc;
    cls.hInstance = instance;
    cls.lpszClassName = WINDOW_NOTICES_CLASS;
    RegisterClassA(&cls);
    listener_ = CreateWindowExA(0, WINDOW_NOTICES_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                instance, nullptr);
    if (listener_ == nullptr) Trace("tasks: no listener for window notices (error %lu)", GetLastError());
}

void TaskManager::StopListening() {
    if (listener_ != nullptr) DestroyWindow(listener_);
    listener_ = nullptr;
    channels_ = 0;
}

void TaskManager::ReadChannels() {
    channelsReadAt_ = GetTickCount();
    WindowNoticesRecord record;
    // The notices reach this shell only through its listener, and only
    // while their hooks' owner runs: without it a hook may be gone (the
    // platform removes it with its process) or go at any time.
    channels_ = listener_ != nullptr && ReadWindowNoticesRecord(&record) &&
                        WindowNoticesOwnerRuns(record)
                    ? record.channels & (WINDOW_NOTICES_CBT | WINDOW_NOTICES_DESKTOP)
                    : 0;
    ApplyPollInterval();
}

void TaskManager::WindowNotice(WPARAM what, HWND window) {
    if (window == nullptr || window_ == nullptr) return;
    switch (what & 0xFF) {
    case WINDOW_NOTICE_CREATING:
    case WINDOW_NOTICE_CREATED:
        Queue(window, true);
        break;
    case WINDOW_NOTICE_DESTROYING:
    case WINDOW_NOTICE_MINMAX:
        // Told before the change: looked at until it has come.
        Queue(window, false);
        WatchChange(window);
        break;
    case WINDOW_NOTICE_REDRAWN: {
        // A new icon is drawn too.
        LockHold hold(lock_.Get());
        if (TaskNode* node = FindEntry(window)) AskAnew(node);
        Queue(window, false);
        break;
    }
    case WINDOW_NOTICE_ACTIVATING:
    case WINDOW_NOTICE_DESTROYED:
    case WINDOW_NOTICE_ACTIVATED:
        Queue(window, false);
        break;
    default:
        break;
    }
    RecheckChannels();
}

void TaskManager::RecheckChannels() {
    if (channels_ != 0 && GetTickCount() - channelsReadAt_ >= kRecheckMs) ReadChannels();
}

// Any program may post these: lParam is only a window to look at.
LRESULT CALLBACK TaskManager::ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TaskManager* tasks = ShellTasks();
    if (tasks != nullptr && tasks->listener_ == window && message != 0) {
        if (message == tasks->noticeMessage_) {
            tasks->WindowNotice(wParam, reinterpret_cast<HWND>(lParam));
            return 0;
        }
        if (message == tasks->noticesChangedMessage_) {
            tasks->ReadChannels();
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
