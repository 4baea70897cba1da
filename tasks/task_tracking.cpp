// Tracking the top-level application windows: the task filter, the initial
// enumeration, the polling tick and the one writer and remover of entries.
#include "tasks/task_manager.h"

#include <new>

#include "core/message_loop.h"
#include "notify/notification_manager.h"
#include "platform/brisel.h"
#include "platform/window_notices.h"

namespace {

// The ANSI title's room: 126 characters and the terminator, as plugins
// have always read it.
const int kTitleSize = 127;
// The wide title's room at first; a longer one is read whole.
const int kWideTitleSize = 512;


// How long one slice of a pass in the loop's idle time holds the loop.
const LONGLONG kSliceMicroseconds = 4000;
// A pass no slice moved on for this long (the loop runs no idle work inside
// a menu or a box) is moved on by each tick, for this long.
const DWORD kHeldUpMs = 500;
const LONGLONG kHeldUpSliceMicroseconds = 20000;

// The task filter, and whether the window is minimized, for a top-level
// window. Each question about another program's window is a trip to the
// window server, so the style is read once: for a top-level window (its
// parent, the desktop, is always shown) WS_VISIBLE is what IsWindowVisible
// answers and WS_MINIMIZE what IsIconic answers, and a window that is gone
// has no style (the read answers 0), so it fails as it fails IsWindow.
// An owned window is a task only when it asks for a button
// (WS_EX_APPWINDOW), as the platform's taskbar shows it.
bool IsTask(HWND window, bool* minimized, LONG* styleRead = nullptr) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if (styleRead != nullptr) *styleRead = style;
    if ((style & WS_VISIBLE) == 0) return false;
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_TOOLWINDOW) != 0) return false;
    if ((exStyle & WS_EX_APPWINDOW) == 0 && GetWindow(window, GW_OWNER) != nullptr) return false;
    *minimized = (style & WS_MINIMIZE) != 0;
    return true;
}

// Wine lists message-only windows among the desktop's own (their parent is
// the message root): they are never tasks. One more trip to the window
// server, so asked only of a window about to get an entry.
bool OnDesktop(HWND window) {
    return GetAncestor(window, GA_PARENT) == GetDesktopWindow();
}

// The performance counter at microseconds from now.
LONGLONG CounterIn(LONGLONG microseconds) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart + frequency.QuadPart * microseconds / 1000000;
}

bool CounterReached(LONGLONG at) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart >= at;
}

// A window's title, read once, wide and whole; the heap holds one longer
// than the buffer.
class Title {
public:
    explicit Title(HWND window) : text_(buffer_) {
        buffer_[0] = L'\0';
        int length = GetWindowTextW(window, buffer_, kWideTitleSize);
        if (length <= 0) {
            buffer_[0] = L'\0';
            return;
        }
        if (length < kWideTitleSize - 1) return;
        // It may go on: asked again with room for all of it.
        int whole = GetWindowTextLengthW(window);
        if (whole < kWideTitleSize - 1) return;
        WCHAR* longer = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), 0, (whole + 2) * sizeof(WCHAR)));
        if (longer == nullptr) return;
        if (GetWindowTextW(window, longer, whole + 2) <= 0) {
            HeapFree(GetProcessHeap(), 0, longer);
            return;
        }
        text_ = longer;
    }
    ~Title() {
        if (text_ != buffer_) HeapFree(GetProcessHeap(), 0, text_);
    }
    Title(const Title&) = delete;
    Title& operator=(const Title&) = delete;
    LPCWSTR Text() const { return text_; }

private:
    WCHAR buffer_[kWideTitleSize];
    WCHAR* text_;
};

}  // namespace

BOOL CALLBACK TaskManager::AddInitialTaskProc(HWND window, LPARAM context) {
    InitialEnumeration* c = reinterpret_cast<InitialEnumeration*>(context);
    return c->self->AddInitialTask(window, &c->tail) ? TRUE : FALSE;
}

TaskManager::TaskNode* TaskManager::AppendEntry(TaskNode* tail) {
    TaskNode* node = new (std::nothrow) TaskNode{nullptr, nullptr, {}, 0, true, 0, {}};
    if (node == nullptr) return nullptr;
    // Every entry is the record's wide form, its wide title beside it.
    TaskItemW* wide = new (std::nothrow) TaskItemW{};
    if (wide == nullptr) {
        delete node;
        return nullptr;
    }
    node->item = &wide->item;
    tail->next = node;
    return node;
}

TaskManager::TaskNode* TaskManager::NewEntry(HWND window) {
    TaskNode* tail = tail_ != nullptr ? tail_ : ListLast(head_);
    TaskNode* node = AppendEntry(tail);
    if (node == nullptr) return nullptr;
    if (!index_.Put(window, node)) {
        tail->next = nullptr;
        ReleaseEntry(node);
        return nullptr;
    }
    node->item->window = window;
    // Listed by the running pass or made after its enumeration: its removal
    // walk keeps it.
    node->seenAt = tick_;
    tail_ = node;
    // An entry at the tail moves no other entry.
    const bool counted = positionsAt_ == changes_;
    ++changes_;
    node->position = count_++;
    if (counted) positionsAt_ = changes_;
    return node;
}

void TaskManager::Unlinked(TaskNode* node) {
    // A position a reader remembered may be this node or one after it.
    InterlockedIncrement(&g_listUnlinks);
    index_.Remove(node->item->window);
    --count_;
    ++changes_;
    if (tail_ == node) tail_ = nullptr;
}

void TaskManager::DropEntry(TaskNode* node) {
    if (!ListUnlink(head_, node)) return;
    Unlinked(node);
    ReleaseEntry(node);
}

void TaskManager::CountPositions() {
    LONG position = 0;
    for (TaskNode* node = head_.next; node != nullptr; node = node->next) node->position = position++;
    positionsAt_ = changes_;
}

LONG TaskManager::PositionOf(TaskNode* node) {
    if (positionsAt_ != changes_) CountPositions();
    return node->position;
}

bool TaskManager::AddInitialTask(HWND window, TaskNode** tail) {
    bool minimized = false;
    if (!IsTask(window, &minimized) || !OnDesktop(window)) return true;
    TaskNode* node = NewEntry(window);
    if (node == nullptr) return false;
    *tail = node;
    Title title(window);
    LONG shown = 1;
    if (minimized) {
        HideMinimized(node, window);
        shown = 0;
    } else {
        NoteShown(node, window);
    }
    SetTaskItem(node->item, window, title.Text(), nullptr, shown, 0);
    AskForIcons(node);
    return true;
}

// The enumeration is taken whole before the tick acts on it (as the
// platform itself lists the windows before it calls back): an entry whose
// window it did not list is gone. Each listed window is found in the index,
// and the entries to go are taken out in one walk at the end. Without the
// whole list (no memory) the tick asks each entry whether its window is
// still a task, and adds nothing.
void TaskManager::Refresh() {
    LockHold hold(lock_.Get());
    // A tick from inside one of this object's own broadcasts: the running
    // one finishes the work.
    if (refreshing_) return;
    StopPass();
    refreshing_ = true;
    FinishPass(BeginPass());
}

// A pass in slices lets the loop take input, sent and posted messages
// between them. Between two slices the list is whole and consistent, and
// the hooks' looks and plugins may change it: the pass finds each listed
// window in the index again when it gets to it, an entry made after the
// enumeration counts as seen, and a window gone meanwhile fails its
// questions.
//
// The loop gets to its idle work only when no message waits, and never
// inside a modal loop (a menu, a box) run from a window procedure: a pass
// that no slice moved on for two periods is finished by the next tick at
// once, as a tick outside the loop is. (Two timer messages can come one
// right after the other, with no slice between them.)
void TaskManager::Tick() {
    RecheckChannels();
    if (!InMessageLoop()) {
        Refresh();
        return;
    }
    LockHold hold(lock_.Get());
    if (refreshing_) return;
    if (passing_) {
        if (GetTickCount() - movedAt_ < kHeldUpMs) return;
        // Not all at once: a program that ended leaves many entries to
        // remove, and each removal is told to every plugin.
        refreshing_ = true;
        if (!Step(CounterIn(kHeldUpSliceMicroseconds))) {
            refreshing_ = false;
            PostPending();
            return;
        }
        StopPass();
        EndPass();
        return;
    }
    refreshing_ = true;
    const bool listed = BeginPass();
    if (listed && windows_.Count() > 0 && SetIdleWork(PassStep, this)) {
        passing_ = true;
        movedAt_ = GetTickCount();
        refreshing_ = false;
        return;
    }
    FinishPass(listed);
}

bool TaskManager::BeginPass() {
    tick_ = tick_ + 1 == 0 ? 1 : tick_ + 1;
    next_ = 0;
    return ListWindows();
}

bool TaskManager::LookAtListed(LONGLONG until) {
    while (next_ < windows_.Count()) {
        if (!UpdateTask(windows_.At(next_))) {
            // Out of memory: the windows after it are not looked at on this
            // tick, and their entries stay as they are.
            for (; next_ < windows_.Count(); ++next_) {
                if (TaskNode* node = static_cast<TaskNode*>(index_.Find(windows_.At(next_))))
                    node->seenAt = tick_;
            }
            return true;
        }
        ++next_;
        if (until != 0 && CounterReached(until)) break;
    }
    return next_ >= windows_.Count();
}

void TaskManager::FinishPass(bool listed) {
    if (listed) LookAtListed(0);
    RemoveDropped(listed, 0);
    EndPass();
}

void TaskManager::EndPass() {
    ++passes_;
    refreshing_ = false;
    if (pendingCount_ > 0 || pendingLost_) TakePending();
}

bool TaskManager::Step(LONGLONG until) {
    return LookAtListed(until) && RemoveDropped(true, until);
}

bool TaskManager::PassStep(void* manager) {
    return static_cast<TaskManager*>(manager)->Slice();
}

bool TaskManager::Slice() {
    LockHold hold(lock_.Get());
    if (!passing_) return false;
    // The loop runs no idle work inside a window procedure, so none of this
    // object's looks is on the stack; should one be, the next slice goes on.
    if (refreshing_) return true;
    refreshing_ = true;
    if (!Step(CounterIn(kSliceMicroseconds))) {
        refreshing_ = false;
        movedAt_ = GetTickCount();
        // The hooks told of windows during the slice: they are looked at
        // between slices, not at the pass's end.
        PostPending();
        return true;
    }
    passing_ = false;
    EndPass();
    // What the hooks told at the end may have begun the next pass.
    return passing_;
}

void TaskManager::StopPass() {
    if (!passing_) return;
    RemoveIdleWork(PassStep, this);
    passing_ = false;
}

// Each removal is told to the plugins while its entry is still linked. A
// walk that a receiver's change of the list broke off, or that ran out of
// time, starts again from the first entry: the marks stay, and a walk over
// the entries alone costs little beside the removals.
bool TaskManager::RemoveDropped(bool listed, LONGLONG until) {
    for (;;) {
        TaskNode* previous = &head_;
        LONG position = 0;
        bool changed = false;
        while (previous->next != nullptr) {
            TaskNode* node = previous->next;
            HWND window = node->item->window;
            bool minimized = false;
            const bool drop = listed ? node->seenAt != tick_ || !node->keep
                                     : !IsTask(window, &minimized);
            if (!drop) {
                previous = node;
                ++position;
                continue;
            }
            // The entry stays linked and intact while receivers look at it.
            const DWORD before = changes_;
            if (NotificationManager* notifications = ShellNotifications())
                notifications->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_REMOVED, position, node->item);
            if (changes_ != before) {
                // A receiver changed the list meanwhile: find the entry again,
                // and walk again from the first (the marks stay).
                DropEntry(node);
                changed = true;
                break;
            }
            previous->next = node->next;
            Unlinked(node);
            ReleaseEntry(node);
            // At least one removal each time, so that slices move on.
            if (until != 0 && CounterReached(until)) return previous->next == nullptr;
        }
        if (!changed) return true;
        if (!listed) return true;
        if (until != 0 && CounterReached(until)) return false;
    }
}

bool TaskManager::ListWindows() {
    // One trip to the window server for the whole list (EnumWindows makes
    // one more for each window); it holds message-only windows too.
    return windows_.Take();
}

bool TaskManager::UpdateTask(HWND window) {
    TaskNode* found = static_cast<TaskNode*>(index_.Find(window));
    bool minimized = false;
    LONG style = 0;
    const bool task = IsTask(window, &minimized, &style);
    if (found != nullptr) {
        found->seenAt = tick_;
        found->keep = task;
    }
    if (!task) return true;
    if (found == nullptr && !OnDesktop(window)) return true;
    // While the notices tell of a captioned window drawn again (its title
    // is drawn), a pass does not read its title: that one is told.
    const bool titleTold = found != nullptr && (channels_ & WINDOW_NOTICES_DESKTOP) != 0 &&
                           (style & WS_CAPTION) == WS_CAPTION;
    if (!Track(found, window, minimized, !titleTold)) return false;
    return true;
}

bool TaskManager::Track(TaskNode* found, HWND window, bool minimized, bool readTitle) {
    const bool added = found == nullptr;
    if (added) {
        found = NewEntry(window);
        // Out of memory: this tick ends here, the next one tries again.
        if (found == nullptr) return false;
    }
    // A task now: a pass running in slices keeps it, also when it found the
    // window no task earlier.
    found->seenAt = tick_;
    found->keep = true;
    bool changed = readTitle && RereadEntry(found->item, window, added);
    if (ApplyMinimizeRule(found, minimized)) changed = true;
    // Icons are asked for until a large one has been had.
    if (found->item->largeIcon == nullptr) AskForIcons(found);
    if (changed) TellChange(added ? NOTIFY_EVT_ADDED : NOTIFY_EVT_CHANGED, found, PositionOf(found));
    return true;
}

TaskManager::Looked TaskManager::CheckWindow(HWND window) {
    LockHold hold(lock_.Get());
    TaskNode* found = static_cast<TaskNode*>(index_.Find(window));
    // Only top-level windows are tasks; the hooks tell of child windows too.
    if (found == nullptr && GetAncestor(window, GA_PARENT) != GetDesktopWindow()) return kNotTopLevel;
    bool minimized = false;
    if (!IsTask(window, &minimized)) {
        if (found != nullptr) RemoveTask(window);
        return kNoTask;
    }
    Track(found, window, minimized);
    return kTask;
}

void TaskManager::TellChange(UINT event, TaskNode* node, LONG position) {
    if (changeMessage_ == 0) return;
    if (NotificationManager* notifications = ShellNotifications())
        notifications->Tell(changeMessage_, NOTIFY_CAT_TASKS, event, position, node->item);
}

TaskManager::TaskNode* TaskManager::FindEntry(HWND window) {
    return static_cast<TaskNode*>(index_.Find(window));
}

bool TaskManager::RereadEntry(TaskItem* item, HWND window, bool added) {
    Title title(window);
    // The title is written again only when it changed: a plugin may hold on
    // to the text between two changes.
    const WCHAR* kept = TaskItemWide(item)->title;
    if (!added && kept != nullptr && item->title != nullptr && lstrcmpW(kept, title.Text()) == 0 &&
        item->window == window)
        return false;
    SetTaskItem(item, window, title.Text(), nullptr, added ? 1 : item->shown, added ? 0 : item->reserved);
    return true;
}

void TaskManager::RemoveTask(HWND window) {
    LockHold hold(lock_.Get());
    TaskNode* node = static_cast<TaskNode*>(index_.Find(window));
    if (node == nullptr) return;
    // The entry stays linked and intact while receivers look at it.
    if (NotificationManager* notifications = ShellNotifications())
        notifications->Notify(NOTIFY_CAT_TASKS, NOTIFY_EVT_REMOVED, PositionOf(node), node->item);
    DropEntry(node);
}

void TaskManager::SetTaskItem(TaskItem* item, HWND window, LPCWSTR title, const WindowIcons* icons,
                              LONG shown, DWORD reserved) {
    if (item == nullptr) return;
    TaskItemW* wide = reinterpret_cast<TaskItemW*>(item);
    FreeString(item->title);
    FreeWideString(wide->title);
    item->title = nullptr;
    wide->title = nullptr;
    item->window = window;
    if (title != nullptr) {
        // The ANSI title as plugins have always had it: the code page's
        // conversion, cut to 126 characters; the wide one whole.
        char ansi[kTitleSize];
        CheckedWCStoMBCS(title, ansi, kTitleSize);
        item->title = AllocString(ansi);
        wide->title = AllocWideString(title);
        if (item->title == nullptr || wide->title == nullptr) {
            FreeString(item->title);
            FreeWideString(wide->title);
            item->title = nullptr;
            wide->title = nullptr;
        }
    }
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
        TaskItemW* wide = reinterpret_cast<TaskItemW*>(item);
        FreeString(item->title);
        FreeWideString(wide->title);
        if (item->largeIcon) DestroyIcon(item->largeIcon);
        if (item->smallIcon) DestroyIcon(item->smallIcon);
        delete wide;
    }
    delete node;
}
