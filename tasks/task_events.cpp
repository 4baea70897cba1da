// What the platform tells of windows, so that the list follows them at once
// rather than at the next tick: the window-event hook, out of context. The
// hook's callback only notes the window (it can run inside any wait of this
// thread, also while the list is being walked) and posts one message to the
// switcher window; the windows are looked at when the loop gets to it.
//
// Wine 8 sends other programs only the creation of a window and the focus
// moving to one; a window is made before it is shown, so a new window that
// is no task yet is looked at again, often, for a short while. The other
// events are those the platform's own shell is told of where they are sent.
#include "tasks/task_manager.h"

#include "core/trace.h"

namespace {

// Posted to the switcher window: there are windows to look at.
const UINT kTakePending = WM_APP + 1;
const UINT_PTR kWatchTimer = 1;
const UINT kWatchInterval = 15;
const DWORD kWatchFor = 1000;
// A window told to be about to change (minimize, restore, go) is looked at
// until it has, this long at most.
const DWORD kChangeWatchFor = 500;

struct EventRange {
    DWORD first;
    DWORD last;
};
const EventRange kEvents[] = {
    {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
    {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
    {EVENT_OBJECT_CREATE, EVENT_OBJECT_HIDE},  // create, destroy, show, hide
    {EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS},
    {EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE},
};
static_assert(sizeof(kEvents) / sizeof(kEvents[0]) == 5, "one hook for each range");

void CALLBACK EventProc(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                        DWORD) {
    if (TaskManager* tasks = ShellTasks()) tasks->WindowEvent(event, window, object, child);
}

bool Reached(DWORD now, DWORD at) {
    return static_cast<LONG>(now - at) >= 0;
}

}  // namespace

bool TaskManager::InstallHooks() {
    bool all = true;
    for (UINT i = 0; i < sizeof(kEvents) / sizeof(kEvents[0]); ++i) {
        if (hooks_[i] != nullptr) continue;
        hooks_[i] = SetWinEventHook(kEvents[i].first, kEvents[i].last, nullptr, EventProc, 0, 0,
                                    WINEVENT_OUTOFCONTEXT);
        if (hooks_[i] == nullptr) all = false;
    }
    if (!all) Trace("tasks: not every window-event hook (error %lu)", GetLastError());
    return all;
}

void TaskManager::RemoveHooks() {
    for (HWINEVENTHOOK& hook : hooks_) {
        if (hook != nullptr) UnhookWinEvent(hook);
        hook = nullptr;
    }
    if (window_ != nullptr) KillTimer(window_, kWatchTimer);
    watchedCount_ = 0;
    pendingCount_ = 0;
}

void TaskManager::WindowEvent(DWORD event, HWND window, LONG object, LONG child) {
    if (window == nullptr || window_ == nullptr || child != CHILDID_SELF) return;
    if (event == EVENT_OBJECT_FOCUS) {
        // The focus is in some window of a task (or of none).
        window = GetAncestor(window, GA_ROOT);
        if (window == nullptr) return;
    } else if (object != OBJID_WINDOW) {
        return;
    }
    Queue(window, event == EVENT_OBJECT_CREATE);
}

void TaskManager::Queue(HWND window, bool created) {
    if (window == nullptr || window_ == nullptr) return;
    bool queued = false;
    for (UINT i = 0; i < pendingCount_; ++i) {
        if (pending_[i].window != window) continue;
        if (created) pending_[i].created = true;
        queued = true;
        break;
    }
    if (!queued) {
        if (pendingCount_ < sizeof(pending_) / sizeof(pending_[0]))
            pending_[pendingCount_++] = Pending{window, created};
        else
            pendingLost_ = true;
    }
    if (!pendingPosted_ && !refreshing_)
        pendingPosted_ = PostMessageA(window_, kTakePending, 0, 0) != FALSE;
}

void TaskManager::TakePending() {
    pendingPosted_ = false;
    LockHold hold(lock_.Get());
    // Inside a tick's or a look's broadcast: the running one takes them after.
    if (refreshing_) return;
    if (pendingLost_) {
        // More than were kept: the tick looks at every window; a pass
        // running in slices begins the next at its end.
        if (passing_) return;
        pendingLost_ = false;
        pendingCount_ = 0;
        Tick();
        return;
    }
    refreshing_ = true;
    // Taken out first: looking at a window may let new events in.
    Pending taken[sizeof(pending_) / sizeof(pending_[0])];
    const UINT count = pendingCount_;
    for (UINT i = 0; i < count; ++i) taken[i] = pending_[i];
    pendingCount_ = 0;
    for (UINT i = 0; i < count; ++i) {
        if (CheckWindow(taken[i].window) == kNoTask && taken[i].created) Watch(taken[i].window);
    }
    refreshing_ = false;
    if ((pendingCount_ > 0 || pendingLost_) && !pendingPosted_ && window_ != nullptr)
        pendingPosted_ = PostMessageA(window_, kTakePending, 0, 0) != FALSE;
}

void TaskManager::PostPending() {
    if ((pendingCount_ > 0 || pendingLost_) && !pendingPosted_ && window_ != nullptr)
        pendingPosted_ = PostMessageA(window_, kTakePending, 0, 0) != FALSE;
}

void TaskManager::Watch(HWND window) {
    if (window_ == nullptr) return;
    for (UINT i = 0; i < watchedCount_; ++i) {
        if (watched_[i].window == window) return;
    }
    if (watchedCount_ == sizeof(watched_) / sizeof(watched_[0])) return;
    watched_[watchedCount_++] = Watched{window, GetTickCount() + kWatchFor, false, -1};
    if (watchedCount_ == 1) SetTimer(window_, kWatchTimer, kWatchInterval, nullptr);
}

void TaskManager::WatchChange(HWND window) {
    if (window_ == nullptr || window == nullptr) return;
    LockHold hold(lock_.Get());
    TaskNode* node = FindEntry(window);
    const LONG shown = node != nullptr ? node->item->shown : -1;
    for (UINT i = 0; i < watchedCount_; ++i) {
        if (watched_[i].window != window) continue;
        // A new window watched until it is a task stays so watched.
        if (watched_[i].change) {
            watched_[i].shown = shown;
            watched_[i].until = GetTickCount() + kChangeWatchFor;
        }
        return;
    }
    if (watchedCount_ == sizeof(watched_) / sizeof(watched_[0])) return;
    watched_[watchedCount_++] = Watched{window, GetTickCount() + kChangeWatchFor, true, shown};
    if (watchedCount_ == 1) SetTimer(window_, kWatchTimer, kWatchInterval, nullptr);
}

void TaskManager::CheckWatched() {
    LockHold hold(lock_.Get());
    if (refreshing_) return;
    refreshing_ = true;
    const DWORD now = GetTickCount();
    for (UINT i = 0; i < watchedCount_;) {
        const Watched watched = watched_[i];
        const Looked looked = CheckWindow(watched.window);
        bool keep = !Reached(now, watched.until) && IsWindow(watched.window);
        if (watched.change) {
            // Until the entry shows the change (it comes, or goes).
            TaskNode* node = FindEntry(watched.window);
            const LONG shown = node != nullptr ? node->item->shown : -1;
            keep = keep && shown == watched.shown;
        } else {
            keep = keep && looked == kNoTask;
        }
        if (keep) {
            ++i;
            continue;
        }
        watched_[i] = watched_[--watchedCount_];
    }
    refreshing_ = false;
    if (watchedCount_ == 0 && window_ != nullptr) KillTimer(window_, kWatchTimer);
    if ((pendingCount_ > 0 || pendingLost_) && !pendingPosted_ && window_ != nullptr)
        pendingPosted_ = PostMessageA(window_, kTakePending, 0, 0) != FALSE;
}

LRESULT CALLBACK TaskManager::SwitcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TaskManager* tasks = ShellTasks();
    if (tasks != nullptr && tasks->window_ == window) {
        if (message == kTakePending) {
            tasks->TakePending();
            return 0;
        }
        if (message == WM_TIMER && wParam == kWatchTimer) {
            tasks->CheckWatched();
            return 0;
        }
        if (message == tasks->shellHookMessage_ && message != 0) {
            tasks->ShellHook(wParam, lParam);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// lParam is only a window to look up: whoever posted it, nothing is read
// through it.
void TaskManager::ShellHook(WPARAM code, LPARAM lParam) {
    HWND window = reinterpret_cast<HWND>(lParam);
    if (code == HSHELL_WINDOWCREATED) {
        Queue(window, true);
        return;
    }
    if (code == HSHELL_WINDOWDESTROYED || code == HSHELL_WINDOWACTIVATED ||
        code == HSHELL_RUDEAPPACTIVATED || code == HSHELL_REDRAW) {
        Queue(window, false);
        return;
    }
    if (code != HSHELL_FLASH) return;
    LockHold hold(lock_.Get());
    TaskNode* node = FindEntry(window);
    if (node != nullptr) TellChange(NOTIFY_EVT_ATTENTION, node, PositionOf(node));
}
