// Tracking the top-level application windows: the task filter, the initial
// enumeration, the polling tick and the one writer and remover of entries.
#include "tasks/task_manager.h"

#include <new>

#include "notify/notification_manager.h"
#include "platform/brisel.h"

namespace {

// Room for 126 characters and the terminator.
const int kTitleSize = 127;

bool IsTask(HWND window) {
    return IsWindow(window) && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr &&
           (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0;
}

// Mirrored about -500 rather than shifted, so that a window moved twice
// would come back; the size stays. The move is MoveWindow's (no z-order
// change, no activation, repainted), queued to the window's program so that
// one that does not answer cannot hold the tick.
void MoveOutOfSight(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return;
    SetWindowPos(window, nullptr, -1000 - rect.left, -1000 - rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

void ReadTitle(HWND window, char (&title)[kTitleSize]) {
    title[0] = '\0';
    if (GetWindowTextA(window, title, kTitleSize) <= 0) title[0] = '\0';
    title[kTitleSize - 1] = '\0';
}

}  // namespace

BOOL CALLBACK TaskManager::AddInitialTaskProc(HWND window, LPARAM context) {
    InitialEnumeration* c = reinterpret_cast<InitialEnumeration*>(context);
    return c->self->AddInitialTask(window, &c->tail) ? TRUE : FALSE;
}

BOOL CALLBACK TaskManager::UpdateTaskProc(HWND window, LPARAM context) {
    return reinterpret_cast<TaskManager*>(context)->UpdateTask(window) ? TRUE : FALSE;
}

TaskManager::TaskNode* TaskManager::AppendEntry(TaskNode* tail) {
    TaskNode* node = new (std::nothrow) TaskNode{nullptr, nullptr, {}};
    if (node == nullptr) return nullptr;
    node->item = new (std::nothrow) TaskItem{};
    if (node->item == nullptr) {
        delete node;
        return nullptr;
    }
    tail->next = node;
    return node;
}

bool TaskManager::AddInitialTask(HWND window, TaskNode** tail) {
    if (!IsTask(window)) return true;
    TaskNode* node = AppendEntry(*tail);
    if (node == nullptr) return false;
    *tail = node;
    char title[kTitleSize];
    ReadTitle(window, title);
    LONG shown = 1;
    if (IsIconic(window)) {
        MoveOutOfSight(window);
        shown = 0;
    }
    SetTaskItem(node->item, window, title, nullptr, shown, 0);
    AskForIcons(node);
    return true;
}

void TaskManager::Refresh() {
    LockHold hold(lock_.Get());
    ListRemoveWhere(
        head_, [](TaskNode* node) { return !IsWindow(node->item->window); },
        [this](TaskNode* node) { RemoveTask(node->item->window); });
    EnumWindows(UpdateTaskProc, reinterpret_cast<LPARAM>(this));
}

bool TaskManager::UpdateTask(HWND window) {
    TaskNode* found = FindEntry(window);
    if (!IsTask(window)) {
        if (found != nullptr) RemoveTask(window);
        return true;
    }
    const bool added = found == nullptr;
    if (added) {
        found = AppendEntry(ListLast(head_));
        // Out of memory: this tick ends here, the next one tries again.
        if (found == nullptr) return false;
    }
    RereadEntry(found->item, window, added);
    ApplyMinimizeRule(found->item);
    // Icons are asked for until a large one has been had.
    if (found->item->largeIcon == nullptr) AskForIcons(found);
    return true;
}

TaskManager::TaskNode* TaskManager::FindEntry(HWND window) {
    for (TaskNode* node = head_.next; node != nullptr; node = node->next) {
        if (node->item->window == window) return node;
    }
    return nullptr;
}

void TaskManager::RereadEntry(TaskItem* item, HWND window, bool added) {
    char title[kTitleSize];
    ReadTitle(window, title);
    SetTaskItem(item, window, title, nullptr, added ? 1 : item->shown, added ? 0 : item->reserved);
}

void TaskManager::ApplyMinimizeRule(TaskItem* item) {
    const bool minimized = IsIconic(item->window) != FALSE;
    if (minimized && item->shown == 1) {
        MoveOutOfSight(item->window);
        item->shown = 0;
    } else if (!minimized && item->shown == 0) {
        // Putting it back is the platform's business on restore.
        item->shown = 1;
    }
}

void TaskManager::RemoveTask(HWND window) {
    LockHold hold(lock_.Get());
    LONG position = 0;
    TaskNode* node = head_.next;
    while (node != nullptr && node->item->window != window) {
        node = node->next;
        ++position;
    }
    if (node == nullptr) return;
    // The entry stays linked and intact while receivers look at it.
    if (NotificationManager* notifications = ShellNotifications())
        notifications->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_REMOVED, position, node->item);
    if (ListUnlink(head_, node)) ReleaseEntry(node);
}

void TaskManager::SetTaskItem(TaskItem* item, HWND window, LPCSTR title, const WindowIcons* icons,
                              LONG shown, DWORD reserved) {
    if (item == nullptr) return;
    FreeString(item->title);
    item->title = nullptr;
    item->window = window;
    item->title = AllocString(title);
    // Kept icons stay as they are, also when missing.
    if (icons != nullptr) ReplaceIcons(item, *icons);
    item->shown = shown;
    item->reserved = reserved;
}

void TaskManager::ReplaceIcons(TaskItem* item, const WindowIcons& icons) {
    if (item->largeIcon) DestroyIcon(item->largeIcon);
    if (item->smallIcon) DestroyIcon(item->smallIcon);
    item->largeIcon = icons.large ? CopyIcon(icons.large) : nullptr;
    item->smallIcon = icons.small ? CopyIcon(icons.small) : nullptr;
}

void TaskManager::ReleaseEntry(TaskNode* node) {
    TaskItem* item = node->item;
    if (item != nullptr) {
        FreeString(item->title);
        if (item->largeIcon) DestroyIcon(item->largeIcon);
        if (item->smallIcon) DestroyIcon(item->smallIcon);
        delete item;
    }
    delete node;
}
