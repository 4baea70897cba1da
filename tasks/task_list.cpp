// The task list as plugins see it: counting, reading and acting on entries.
#include "tasks/task_manager.h"

#include "notify/notification_manager.h"
#include "platform/brisel.h"

namespace {

// The platform's request that a window pop up its window menu at a screen
// position.
const UINT kPopupWindowMenu = 0x313;

}  // namespace

// Both refuse a null out-argument with E_INVALIDARG.
HRESULT TaskManager::GetCount(LONG* count) {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    *count = LockedCount(lock_, head_);
    return S_OK;
}

HRESULT TaskManager::GetItem(LONG index, void** item) {
    if (item == nullptr) return E_INVALIDARG;
    return LockedItemAt(lock_, head_, index, item);
}

HRESULT TaskManager::Command(LONG index, UINT message) {
    void* found = nullptr;
    HRESULT result = GetItem(index, &found);
    if (result < 0) return result;
    TaskItem* item = static_cast<TaskItem*>(found);
    HWND window = item->window;
    if (!IsWindow(window)) {
        RemoveTask(window);
        return S_FALSE;
    }
    switch (message) {
        case WM_COMMAND:
        case WM_LBUTTONUP:
            // The restore is queued to the window's program. Until it has
            // run, a tick still sees the window minimized: counted as out of
            // sight already, so that no tick queues a move after the restore
            // that would leave the restored window off the screen.
            if (IsIconic(window)) item->shown = 0;
            BriselSwitchToThisWindow(window, TRUE);
            break;
        case WM_RBUTTONUP:
            // The program comes to the front first, so that its menu takes
            // the keyboard (a menu of a program behind gets no keys).
            SetForegroundWindow(window);
            // Where the cursor was when the click that led here was read.
            // Sent without waiting for the answer: the program opens its menu
            // when it can, and one that does not answer cannot hold the shell.
            SendNotifyMessageA(window, kPopupWindowMenu, 0, static_cast<LPARAM>(GetMessagePos()));
            break;
        case SC_MINIMIZE:
            // Queued to the window's program, as a click on its minimize
            // box would be; a tick then finds it minimized and moves it out
            // of sight.
            if (!IsIconic(window)) ShowWindowAsync(window, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            // Counted as out of sight already, as for a switch: no tick
            // queues the move after the restore has run.
            if (IsIconic(window)) {
                item->shown = 0;
                ShowWindowAsync(window, SW_RESTORE);
            }
            break;
        default:
            return S_FALSE;
    }
    // Receivers get the entry one reference deeper than on removal.
    TaskItem* cell = item;
    if (NotificationManager* notifications = ShellNotifications())
        notifications->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_CHANGED, index, &cell);
    return S_OK;
}
