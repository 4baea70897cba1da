// The task list service: it stands in for the platform's task switcher,
// polls the top-level application windows, moves minimized ones out of sight
// and offers the list to plugins.
#ifndef CORVANE_TASK_MANAGER_H
#define CORVANE_TASK_MANAGER_H

#include "core/node_list.h"
#include "kit/shell_api.h"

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
    // titles and moves newly minimized windows out of sight.
    void Refresh();

    // The hidden switcher window, or null when Start did not make one.
    HWND SwitcherWindow() const { return window_; }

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
        Sight sight;
    };
    struct InitialEnumeration {
        TaskManager* self;
        TaskNode* tail;  // the entry appended last
    };
    struct WindowIcons {
        HICON large;
        HICON small;
    };
    // The top-level windows of one tick, as the enumeration gave them.
    struct WindowList {
        HWND* windows;
        UINT count;
        UINT capacity;
        bool complete;  // false when room for them all could not be had
    };

    static BOOL CALLBACK AddInitialTaskProc(HWND window, LPARAM context);
    static BOOL CALLBACK UpdateTaskProc(HWND window, LPARAM context);
    static BOOL CALLBACK ListWindowProc(HWND window, LPARAM context);

    // Fills windows_ with the top-level windows of the moment; false when
    // the list could not be had whole.
    bool ListWindows();
    // True when window was in the list ListWindows took.
    bool Listed(HWND window) const;

    bool AddInitialTask(HWND window, TaskNode** tail);
    bool UpdateTask(HWND window);
    // The first entry of window, or null.
    TaskNode* FindEntry(HWND window);
    // Reads the title again, and the icons while the entry has no large one.
    void RereadEntry(TaskItem* item, HWND window, bool added);
    // Moves a newly minimized window out of sight; notes a restored one,
    // and puts it back should it have been restored out of sight
    // (task_sight.cpp).
    void ApplyMinimizeRule(TaskNode* node, bool minimized);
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
    // Removes window's entry, broadcasting its removal first.
    void RemoveTask(HWND window);
    // The one writer of an entry; null icons keep the entry's own.
    static void SetTaskItem(TaskItem* item, HWND window, LPCSTR title, const WindowIcons* icons,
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
    static void SettleIcons(TaskNode* node);
    static void CALLBACK IconAnswered(HWND window, UINT message, ULONG_PTR cookie, LRESULT result);
    // Answers that come after the object is gone are dropped.
    void StopAsking();
    static void ReleaseEntry(TaskNode* node);
    // A new node with a blank record linked after tail, or null.
    static TaskNode* AppendEntry(TaskNode* tail);

    HWND parent_;
    HWND window_;
    ListLock lock_;
    TaskNode head_;  // the first entry is head_.next
    // Kept from tick to tick, so a tick allocates nothing for it.
    WindowList windows_;
    bool refreshing_;  // a tick is walking windows_
};

// A new TaskManager's ShellService face, or null.
ShellService* NewTaskManager();

// The shell's TaskManager from its slot, or null.
TaskManager* ShellTasks();

#endif
