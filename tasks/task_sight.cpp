// Minimized task windows moved out of sight. The move is queued to the
// window's program, so it lands whenever that program takes it: after the
// program has restored the window itself, maybe. So the shell watches for it
// to be taken, and a window found restored off the screen goes back where it
// was before it was minimized.
#include "tasks/task_manager.h"

namespace {

// The one manager whose moves are out; answers for no live manager are dropped.
TaskManager* g_moving = nullptr;

bool InSight(const RECT& rect) {
    return MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) != nullptr;
}

// MoveWindow's move (no z-order change, no activation), queued so that a
// program that does not answer cannot hold the tick. The size stays what
// it is when the move lands: a restored window keeps its own.
void MoveTo(HWND window, LONG x, LONG y, const RECT& size) {
    SetWindowPos(window, nullptr, x, y, size.right - size.left, size.bottom - size.top,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

}  // namespace

bool TaskManager::ApplyMinimizeRule(TaskNode* node, bool minimized) {
    TaskItem* item = node->item;
    if (minimized && item->shown == 1) {
        // Minimized some other way than through the list (its own minimize
        // box, say): the keys must not go on into it.
        HandFrontOn(item->window);
        HideMinimized(node, item->window);
        item->shown = 0;
        return true;
    }
    if (minimized) return false;
    if (item->shown == 0) {
        // Putting it back is the platform's business on restore, unless the
        // shell's own move came after it.
        item->shown = 1;
        PutBackIfLost(node);
        return true;
    }
    // Read once for every window, and each tick for those that were moved
    // out of sight before: one query more per window and tick would be a
    // third of the tick again.
    if (!node->sight.known || node->sight.watched) NoteShown(node, item->window);
    return false;
}

void TaskManager::NoteShown(TaskNode* node, HWND window) {
    RECT rect;
    // Minimized since its style was read, it would give the minimized place.
    if (GetWindowRect(window, &rect) && InSight(rect) && !IsIconic(window)) {
        node->sight.before = rect;
        node->sight.known = true;
    }
}

// Mirrored about -500 rather than shifted, so that a window moved twice
// comes back.
void TaskManager::HideMinimized(TaskNode* node, HWND window) {
    node->sight.moved = false;
    RECT rect;
    // Out of sight already (Wine keeps minimized windows at -32000): a move
    // from there could only bring it back into sight. Restored since its
    // style was read: the rectangle is not the minimized one.
    if (!GetWindowRect(window, &rect) || !InSight(rect) || !IsIconic(window)) return;
    node->sight.to = POINT{-1000 - rect.left, -1000 - rect.top};
    node->sight.moved = true;
    node->sight.watched = true;
    MoveTo(window, node->sight.to.x, node->sight.to.y, rect);
    // Answered once the program has taken the move, which comes first.
    g_moving = this;
    SendMessageCallbackA(window, WM_NULL, 0, 0, MoveTaken, 0);
}

void TaskManager::PutBackIfLost(TaskNode* node) {
    if (!node->sight.moved) return;
    HWND window = node->item->window;
    RECT rect;
    if (!GetWindowRect(window, &rect)) return;
    node->sight.moved = false;
    if (InSight(rect)) return;
    POINT to = {-1000 - rect.left, -1000 - rect.top};  // undoes the mirror
    if (node->sight.known) {
        to = POINT{node->sight.before.left, node->sight.before.top};
    } else {
        RECT back = {to.x, to.y, to.x + rect.right - rect.left, to.y + rect.bottom - rect.top};
        RECT area;
        if (!InSight(back) && SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
            to = POINT{area.left, area.top};
    }
    MoveTo(window, to.x, to.y, rect);
}

void CALLBACK TaskManager::MoveTaken(HWND window, UINT, ULONG_PTR, LRESULT) {
    if (g_moving != nullptr) g_moving->CheckMoved(window);
}

void TaskManager::CheckMoved(HWND window) {
    LockHold hold(lock_.Get());
    TaskNode* node = FindEntry(window);
    if (node == nullptr || IsIconic(window)) return;
    PutBackIfLost(node);
    // Restored: minimized again, it is moved again.
    node->item->shown = 1;
}

void TaskManager::StopMoving() {
    if (g_moving == this) g_moving = nullptr;
}
