// The task list as plugins see it: counting, reading and acting on entries.
#include "tasks/task_manager.h"

#include "core/keyboard_front.h"
#include "core/top_level_list.h"
#include "notify/notification_manager.h"
#include "platform/brisel.h"

namespace {

// The platform's request that a window pop up its window menu at a screen
// position.
const UINT kPopupWindowMenu = 0x313;

// The window that gets the front when window, in front, is minimized: the
// highest in the z-order that a user works in (shown, not minimized, enabled,
// neither a tool window nor one that takes no activation), other than window
// and the windows it owns; desktop when there is none.
HWND NextFront(HWND window, HWND desktop) {
    TopLevelList list;
    if (!list.Take()) return desktop;
    for (UINT place = 0; place < list.Count(); ++place) {
        HWND other = list.At(place);
        if (other == window || other == desktop || !IsWindowVisible(other) || IsIconic(other) ||
            !IsWindowEnabled(other))
            continue;
        if ((GetWindowLongA(other, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) != 0)
            continue;
        if (GetAncestor(other, GA_ROOTOWNER) == window) continue;
        RECT rect;
        if (!GetWindowRect(other, &rect) || IsRectEmpty(&rect)) continue;
        return other;
    }
    return desktop;
}

void SwitchTo(HWND window) {
    BriselSwitchToThisWindow(window, TRUE);
    AnnounceFront(window);
}

}  // namespace

void TaskManager::HandFrontOn(HWND window) {
    HWND front = GetForegroundWindow();
    if (front == nullptr || (front != window && GetAncestor(front, GA_ROOTOWNER) != window)) return;
    HWND next = NextFront(window, parent_);
    if (next == nullptr) return;
    // The desktop is this thread's own: it takes the keyboard at once.
    if (next == parent_ || !AfterFreshMessage(next, TakeFront)) TakeFront(next);
}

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
            // Once its program has taken a message of this moment, so that
            // the keys follow the front.
            if (!AfterFreshMessage(window, SwitchTo)) SwitchTo(window);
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
            // of sight. The front and the keyboard go on at once.
            if (!IsIconic(window)) {
                HandFrontOn(window);
                ShowWindowAsync(window, SW_MINIMIZE);
            }
            break;
        case SC_RESTORE:
            // Counted as out of sight already, as for a switch: no tick
            // queues the move after the restore has run. Back in its place
            // in the z-order and not activated: the caller decides what
            // comes to the front, whenever the programs take their restores.
            if (IsIconic(window)) {
                item->shown = 0;
                ShowWindowAsync(window, SW_SHOWNOACTIVATE);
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
