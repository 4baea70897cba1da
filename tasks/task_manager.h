// The task list service: it stands in for the platform's task switcher,
// polls the top-level application windows, moves minimized ones out of sight
// and offers the list to plugins.
#ifndef CORVANE_TASK_MANAGER_H
#define CORVANE_TASK_MANAGER_H

#include "core/node_list.h"
#include "core/top_level_list.h"
#include "kit/shell_api.h"
#include "tasks/task_index.h"

class TaskManager final : public DestroyableService, public ShellList {
public:
    TaskManager();

    // Service face.
    HRESULT Start(HINSTANCE instance, HWND parent) override;
    // S_OK when the switcher window existed, else S_FALSE. Frees the object.
    HRESULT Stop() override;
    // Releases every entry without broadcasts; bit 0 also frees the object.
    DestroyableService* DestroyService(UINT flags) override;

    // List face: entries are the live TaskItem records.
    HRESULT GetCount(LONG* count) override;
    HRESULT GetItem(LONG index, void** item) override;
    HRESULT Command(LONG index, UINT message) override;

    // One polling tick: drops gone windows, appends new tasks, rereads
    // titles and moves newly minimized windows out of sight. The whole pass
    // at once (a pass the loop was running in slices gives way to it).
    void Refresh();
    // The polling timer's tick. Inside the shell's loop the windows are
    // looked at in short slices, as the loop's idle work, so that the loop
    // answers between them; a tick while such a pass runs starts none.
    // Elsewhere it is Refresh.
    void Tick();
    // What the platform said of window (an event of the window-event hook):
    // the window is looked at once the shell's loop gets to it.
    void WindowEvent(DWORD event, HWND window, LONG object, LONG child);

    // True while a pass in slices is half done.
    bool PassRunning() const { return passing_; }
    // The passes ended so far, whole or in slices.
    DWORD PassesEnded() const { return passes_; }

    // The hidden switcher window, or null when Start did not make one.
    HWND SwitcherWindow() const { return window_; }
    // What the window notices said of window (task_notices.cpp): looked
    // at once the loop gets to it, and again for a while when the change
    // comes after the notice.
    void WindowNotice(WPARAM what, HWND window);
    // The milliseconds between two passes: longer while every change but a
    // few is told.
    UINT PollInterval() const;

private:
    // The icon questions of an entry that has no large icon yet. They go out
    // without waiting (the answers come back as the window's program gets to
    // them), and a window that gives no large icon is asked again after a
    // growing wait.
    struct IconQuestion {
        DWORD serial;   // the question out, 0 when none is
        DWORD askedAt;  // GetTickCount when it went out
        UINT answered;  // which of the two answers came back (kSmallIcon, kLargeIcon)
        HICON small;    // the window's answers: its own handles, not copies
        HICON large;
        DWORD nextAt;   // no new question before this tick count
        DWORD delay;    // the wait after the last question that brought no large icon
        // Questions the program has not answered yet, settled or not: no new
        // one goes out before they are, so none pile up in a slow program.
        UINT unanswered;
        // Questions in a row that brought no large icon: while the notices
        // tell when a window is drawn again (a new icon is), a window that
        // gave none for long is asked again only then.
        UINT fruitless;
    };
    // Where a task window was seen and where the shell moved it.
    struct Sight {
        RECT before;  // its rectangle when last seen shown on the screen
        POINT to;     // where it was moved out of sight
        bool known;   // before holds a rectangle
        bool moved;   // a move out of sight went out since it was last seen restored
        bool watched;  // moved out of sight once: where it is shown is read each tick
    };
    struct TaskNode {
        TaskItem* item;
        TaskNode* next;
        IconQuestion icons;
        DWORD seenAt;  // the last tick whose enumeration listed the window
        bool keep;     // false when that tick found it no longer a task
        LONG position; // in the list, as the tick last counted
        Sight sight;
    };
    // A window the platform told of, waiting to be looked at.
    struct Pending {
        HWND window;
        bool created;  // a new window: watched for a while until it is a task
    };
    // A new window that is no task yet (most are shown right after they are
    // made): looked at again often until it is one, or the watch is over.
    struct Watched {
        HWND window;
        DWORD until;
        // A change the window was told to be about to make: looked at until
        // its entry shows one, rather than until it is a task.
        bool change;
        LONG shown;  // the entry's shown when the watch began, -1 without one
    };
    struct InitialEnumeration {
        TaskManager* self;
        TaskNode* tail;  // the entry appended last
    };
    struct WindowIcons {
        HICON large;
        HICON small;
    };

    static BOOL CALLBACK AddInitialTaskProc(HWND window, LPARAM context);

    // Fills windows_ with the top-level windows of the moment; false when
    // the list could not be had whole.
    bool ListWindows();

    bool AddInitialTask(HWND window, TaskNode** tail);
    bool UpdateTask(HWND window);
    // A new tick number and the enumeration of the moment; false when the
    // list could not be had whole.
    bool BeginPass();
    // Looks at the listed windows from next_ on, until the performance
    // counter reaches until (0: to the end); true once all are looked at.
    bool LookAtListed(LONGLONG until);
    // Looks at the listed windows not looked at yet (when the list was had
    // whole), then the removal walk, then EndPass.
    void FinishPass(bool listed);
    // A pass is over: counted, then what the hooks told meanwhile.
    void EndPass();
    // Moves a pass on, listed windows first, then removals, until the
    // performance counter reaches until; true once the pass is done.
    bool Step(LONGLONG until);
    // One slice of a pass spread over the loop's idle time; false once the
    // pass is over.
    static bool PassStep(void* manager);
    bool Slice();
    // A pass in slices ends where it is, without its removal walk.
    void StopPass();
    // The tick's pass over the list for entries whose window is gone or no
    // longer a task, until the performance counter reaches until (0: to the
    // end); true once none is left.
    bool RemoveDropped(bool listed, LONGLONG until);
    // Counts the entries' positions again.
    void CountPositions();
    // What a look at one window found.
    enum Looked { kTask, kNoTask, kNotTopLevel };
    // Looks at one window the platform told of: adds, changes or removes its
    // entry.
    Looked CheckWindow(HWND window);
    // The entry of a task window brought up to date (a new one when found
    // is null), its title too unless readTitle is false; false when no
    // entry could be made.
    bool Track(TaskNode* found, HWND window, bool minimized, bool readTitle = true);
    // The windows the hooks queued, and the watched ones (task_events.cpp).
    void TakePending();
    // Posts the look at what the hooks told, unless it is on its way.
    void PostPending();
    void CheckWatched();
    void Watch(HWND window);
    // Watches window until its entry changes, for a short while.
    void WatchChange(HWND window);
    // Queues window for a look, as told by a hook or a notice.
    void Queue(HWND window, bool created);
    // The listener of the window notices and what it is told by
    // (task_notices.cpp).
    void StartListening(HINSTANCE instance);
    void StopListening();
    // Reads who tells what, and sets the passes' period to match.
    void ReadChannels();
    // Reads it again when it said hooks are in place and was read a while ago.
    void RecheckChannels();
    void ApplyPollInterval();
    static LRESULT CALLBACK ListenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool InstallHooks();
    void RemoveHooks();
    static LRESULT CALLBACK SwitcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The platform's shell hook message: a window that asks for attention.
    void ShellHook(WPARAM code, LPARAM lParam);
    // Tells the registered windows of an added or changed entry.
    void TellChange(UINT event, TaskNode* node, LONG position);
    // The position of node, counted again when the list changed since.
    LONG PositionOf(TaskNode* node);
    // A new entry for window at the tail, in the index; null when out of
    // memory.
    TaskNode* NewEntry(HWND window);
    // Unlinks node if it is still linked and releases it.
    void DropEntry(TaskNode* node);
    // What every unlink of node must also change.
    void Unlinked(TaskNode* node);
    // The first entry of window, or null.
    TaskNode* FindEntry(HWND window);
    // Reads the title again, and the icons while the entry has no large one.
    // True when the title changed (or the entry is new).
    bool RereadEntry(TaskItem* item, HWND window, bool added);
    // Moves a newly minimized window out of sight; notes a restored one,
    // and puts it back should it have been restored out of sight
    // (task_sight.cpp). True when shown changed.
    bool ApplyMinimizeRule(TaskNode* node, bool minimized);
    // Moves a minimized window out of sight, unless it is out of sight
    // already: a position off the screen is nothing to move it from.
    void HideMinimized(TaskNode* node, HWND window);
    // Remembers where a shown window is, for PutBackIfLost.
    static void NoteShown(TaskNode* node, HWND window);
    // A window moved out of sight that is restored but still off the
    // screen (the move landed after its program restored it) goes back
    // where it was before it was minimized.
    void PutBackIfLost(TaskNode* node);
    // The window's program has taken the move: checked at once.
    static void CALLBACK MoveTaken(HWND window, UINT message, ULONG_PTR cookie, LRESULT result);
    void CheckMoved(HWND window);
    // Answers that come after the object is gone are dropped.
    void StopMoving();
    // A window in front that goes down hands the front and the keyboard on,
    // as the platform does and Wine does not: to the next window a user
    // works in, or to the desktop (task_list.cpp).
    void HandFrontOn(HWND window);
    // Removes window's entry, broadcasting its removal first.
    void RemoveTask(HWND window);
    // The one writer of an entry; null icons keep the entry's own.
    static void SetTaskItem(TaskItem* item, HWND window, LPCWSTR title, const WindowIcons* icons,
                            LONG shown, DWORD reserved);
    // The entry's icon copies become copies of icons (the old ones go).
    static void ReplaceIcons(TaskItem* item, const WindowIcons& icons);

    // Icon questions (task_icons.cpp).
    // Asks the window of an entry without a large icon for its icons, when
    // no question is out and the wait is over; settles a question that got
    // no full answer in time.
    void AskForIcons(TaskNode* node);
    // An answer to a question; stale ones are dropped.
    void TakeIconAnswer(HWND window, ULONG_PTR cookie, HICON icon);
    // The answers so far, the class's icons for those that did not come,
    // into the entry; then the wait before the next question.
    void SettleIcons(TaskNode* node);
    static void CALLBACK IconAnswered(HWND window, UINT message, ULONG_PTR cookie, LRESULT result);
    // Answers that come after the object is gone are dropped.
    void StopAsking();
    // The window of node was drawn again: asked for its icons anew.
    static void AskAnew(TaskNode* node);
    static void ReleaseEntry(TaskNode* node);
    // A new node with a blank record linked after tail, or null.
    static TaskNode* AppendEntry(TaskNode* tail);

    HWND parent_;
    HWND window_;
    ListLock lock_;
    TaskNode head_;  // the first entry is head_.next
    // Kept from tick to tick, so a tick allocates nothing for it.
    // The top-level windows of one tick, as the enumeration gave them.
    TopLevelList windows_;
    bool refreshing_;  // a tick, or a look at what the hooks told, is running
    // A pass runs in slices from the loop's idle work; next_ is the first
    // listed window it has not looked at yet.
    bool passing_;
    UINT next_;
    DWORD movedAt_;  // GetTickCount when the pass began or a slice last ran
    DWORD passes_;   // passes ended
    WindowIndex index_;
    TaskNode* tail_;      // the last entry, or null when it must be looked for
    DWORD positionsAt_;   // changes_ when the positions were last counted   // every entry by its window
    LONG count_;          // entries in the list
    DWORD tick_;          // the number of the tick running or last run
    DWORD changes_;       // counts links and unlinks, to see a receiver's change
    UINT changeMessage_;  // the registered message of additions and changes
    UINT shellHookMessage_;  // the platform's "SHELLHOOK" message
    // Windows the hooks told of, not yet looked at.
    Pending pending_[256];
    UINT pendingCount_;
    bool pendingLost_;  // more came than pending_ holds: the next tick looks
    bool pendingPosted_;
    Watched watched_[64];
    UINT watchedCount_;
    HWINEVENTHOOK hooks_[5];
    // The window notices' listener, its two messages, and what is told:
    // WINDOW_NOTICES_* of a live owner's hooks, or the platform's own shell
    // hook.
    HWND listener_;
    UINT noticeMessage_;
    UINT noticesChangedMessage_;
    DWORD channels_;
    bool platformTells_;
    DWORD channelsReadAt_;
    UINT pollInterval_;  // as the timer runs now
};

// A new TaskManager's ShellService face, or null.
ShellService* NewTaskManager();

// The shell's TaskManager from its slot, or null.
TaskManager* ShellTasks();

#endif
