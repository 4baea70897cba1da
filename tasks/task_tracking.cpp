// Tracking the top-level application windows: the task filter, the initial
// enumeration, the polling tick and the one writer and remover of entries.
#include "tasks/task_manager.h"

#include <new>

#include "notify/notification_manager.h"
#include "platform/brisel.h"

namespace {

// Room for 126 characters and the terminator.
const int kTitleSize = 127;

// The windows a tick can list without growing its list.
const UINT kFirstListRoom = 256;

// The task filter, and whether the window is minimized, for a top-level
// window. Each question about another program's window is a trip to the
// window server, so the style is read once: for a top-level window (its
// parent, the desktop, is always shown) WS_VISIBLE is what IsWindowVisible
// answers and WS_MINIMIZE what IsIconic answers, and a window that is gone
// has no style (the read answers 0), so it fails as it fails IsWindow.
bool IsTask(HWND window, bool* minimized) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if ((style & WS_VISIBLE) == 0) return false;
    if (GetWindow(window, GW_OWNER) != nullptr) return false;
    if ((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0) return false;
    *minimized = (style & WS_MINIMIZE) != 0;
    return true;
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
    bool minimized = false;
    if (!IsTask(window, &minimized)) return true;
    TaskNode* node = AppendEntry(*tail);
    if (node == nullptr) return false;
    *tail = node;
    char title[kTitleSize];
    ReadTitle(window, title);
    LONG shown = 1;
    if (minimized) {
        HideMinimized(node, window);
        shown = 0;
    } else {
        NoteShown(node, window);
    }
    SetTaskItem(node->item, window, title, nullptr, shown, 0);
    AskForIcons(node);
    return true;
}

// The enumeration is taken whole before the tick acts on it (as the
// platform itself lists the windows before it calls back): a window it
// listed exists, so only entries whose window it did not list are asked
// whether their window is gone. Without the whole list (no memory, or a tick
// inside a tick's broadcast) the tick asks each entry and enumerates again.
void TaskManager::Refresh() {
    LockHold hold(lock_.Get());
    const bool listed = !refreshing_ && ListWindows();
    if (listed) refreshing_ = true;
    ListRemoveWhere(
        head_,
        [this, listed](TaskNode* node) {
            HWND window = node->item->window;
            return !(listed && Listed(window)) && !IsWindow(window);
        },
        [this](TaskNode* node) { RemoveTask(node->item->window); });
    if (!listed) {
        EnumWindows(UpdateTaskProc, reinterpret_cast<LPARAM>(this));
        return;
    }
    for (UINT i = 0; i < windows_.count; ++i) {
        if (!UpdateTask(windows_.windows[i])) break;
    }
    refreshing_ = false;
}

BOOL CALLBACK TaskManager::ListWindowProc(HWND window, LPARAM context) {
    WindowList& list = *reinterpret_cast<WindowList*>(context);
    if (list.count == list.capacity) {
        const UINT capacity = list.capacity == 0 ? kFirstListRoom : list.capacity * 2;
        HWND* windows = new (std::nothrow) HWND[capacity];
        if (windows == nullptr) {
            list.complete = false;
            return FALSE;
        }
        for (UINT i = 0; i < list.count; ++i) windows[i] = list.windows[i];
        delete[] list.windows;
        list.windows = windows;
        list.capacity = capacity;
    }
    list.windows[list.count++] = window;
    return TRUE;
}

bool TaskManager::ListWindows() {
    windows_.count = 0;
    windows_.complete = true;
    EnumWindows(ListWindowProc, reinterpret_cast<LPARAM>(&windows_));
    return windows_.complete;
}

bool TaskManager::Listed(HWND window) const {
    for (UINT i = 0; i < windows_.count; ++i) {
        if (windows_.windows[i] == window) return true;
    }
    return false;
}

bool TaskManager::UpdateTask(HWND window) {
    TaskNode* found = FindEntry(window);
    bool minimized = false;
    if (!IsTask(window, &minimized)) {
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
    ApplyMinimizeRule(found, minimized);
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
