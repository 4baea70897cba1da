#include "desktop/show_desktop.h"

#include <new>

#include "core/keyboard_front.h"
#include "desktop/desktop_service.h"

namespace {

// The windows the last minimizing took down, from the top of the z-order
// down, and the one that was in front.
struct Minimized {
    HWND* windows = nullptr;
    int count = 0;
    HWND front = nullptr;
};

Minimized g_minimized;

// Windows coming back one after the other, until they lie in their order
// again with the front one in front.
enum class Step { kAsk, kFreshening, kComingBack, kAnswering };

struct Restoring {
    Minimized taken;
    ShellList* tasks = nullptr;
    UINT_PTR timer = 0;
    // The windows in the order they come back: from the lowest up, the front
    // one last.
    HWND* order = nullptr;
    int restoring = 0;  // the next to come back, up to taken.count
    int placing = -1;   // then the one put in its place, from the lowest up
    Step step = Step::kAsk;  // of the window at hand
    bool answered = false;
    DWORD since = 0;  // when the window at hand was asked
};

Restoring g_restoring;

// How often the coming back is looked at, and how long a program may take to
// restore its window, or to put it in its place, before the next one goes on.
const UINT kRestoreTick = 15;
const DWORD kRestoreWait = 1500;
const DWORD kPlaceWait = 1000;

void Forget(Minimized& minimized) {
    delete[] minimized.windows;
    minimized = Minimized();
}

bool Remembered(HWND window) {
    for (int i = 0; i < g_minimized.count; ++i)
        if (g_minimized.windows[i] == window) return true;
    return false;
}

// The list index of the task of window, or -1.
LONG IndexOf(ShellList* tasks, HWND window) {
    LONG count = 0;
    if (FAILED(tasks->GetCount(&count))) return -1;
    for (LONG i = 0; i < count; ++i) {
        void* item = nullptr;
        if (SUCCEEDED(tasks->GetItem(i, &item)) && item != nullptr &&
            static_cast<const TaskItem*>(item)->window == window)
            return i;
    }
    return -1;
}

// A task window a user sees: not minimized (nor asked to be, by us).
bool Shown(const TaskItem* item) {
    return item->window != nullptr && IsWindowVisible(item->window) && !IsIconic(item->window);
}

struct Gathering {
    ShellList* tasks;
    HWND* windows;
    int count;
    int capacity;
};

// Along the z-order, top first: the shown tasks' windows.
BOOL CALLBACK Gather(HWND window, LPARAM context) {
    Gathering* gathering = reinterpret_cast<Gathering*>(context);
    if (gathering->count >= gathering->capacity) return FALSE;
    LONG index = IndexOf(gathering->tasks, window);
    if (index < 0) return TRUE;
    void* item = nullptr;
    if (SUCCEEDED(gathering->tasks->GetItem(index, &item)) && item != nullptr &&
        Shown(static_cast<const TaskItem*>(item)))
        gathering->windows[gathering->count++] = window;
    return TRUE;
}

void StopRestoring() {
    if (g_restoring.timer != 0) KillTimer(nullptr, g_restoring.timer);
    Forget(g_restoring.taken);
    delete[] g_restoring.order;
    g_restoring = Restoring();
}

void MinimizeShown(ShellList* tasks, HWND desktop) {
    LONG count = 0;
    if (FAILED(tasks->GetCount(&count)) || count <= 0) return;
    HWND* windows = new (std::nothrow) HWND[count];
    if (windows == nullptr) return;
    Gathering gathering = {tasks, windows, 0, static_cast<int>(count)};
    EnumWindows(Gather, reinterpret_cast<LPARAM>(&gathering));
    if (gathering.count == 0) {
        delete[] windows;
        return;
    }
    // Windows still coming back from the last time are taken down as they
    // are now.
    StopRestoring();
    HWND front = GetForegroundWindow();
    if (front != nullptr) front = GetAncestor(front, GA_ROOTOWNER);
    Forget(g_minimized);
    g_minimized.windows = windows;
    g_minimized.count = gathering.count;
    g_minimized.front = front;
    // The desktop takes the front and the keyboard first: a minimized window
    // in front would hand them to the next one, which would be lifted on the
    // screen while it goes down, and the windows would come back in another
    // order.
    if (desktop != nullptr) SetForegroundWindow(desktop);
    // Through the list, which knows about moving minimized windows out of
    // sight.
    for (int i = 0; i < gathering.count; ++i) {
        LONG index = IndexOf(tasks, windows[i]);
        if (index >= 0) tasks->Command(index, SC_MINIMIZE);
    }
}

bool AnyShownBesidesRemembered(ShellList* tasks) {
    LONG count = 0;
    if (FAILED(tasks->GetCount(&count))) return false;
    for (LONG i = 0; i < count; ++i) {
        void* entry = nullptr;
        if (FAILED(tasks->GetItem(i, &entry)) || entry == nullptr) continue;
        const TaskItem* item = static_cast<const TaskItem*>(entry);
        // A remembered one may not have taken its minimize yet.
        if (Shown(item) && !Remembered(item->window)) return true;
    }
    return false;
}

bool Reached(DWORD since, DWORD wait) {
    return GetTickCount() - since >= wait;
}

void CALLBACK Answered(HWND, UINT, ULONG_PTR, LRESULT) {
    g_restoring.answered = true;
}

// Asks the list to restore window, not activated; false when it cannot.
bool Restore(HWND window) {
    LONG index = IndexOf(g_restoring.tasks, window);
    return index >= 0 && IsIconic(window) && g_restoring.tasks->Command(index, SC_RESTORE) == S_OK;
}

// Has the program of window answer once it has taken what it was asked
// before; answered at once when it cannot be asked.
void AskForAnswer(HWND window) {
    g_restoring.answered = false;
    if (!SendMessageCallbackA(window, WM_NULL, 0, 0, Answered, 0)) g_restoring.answered = true;
}

void Freshened(HWND window) {
    if (g_restoring.step == Step::kFreshening && g_restoring.restoring < g_restoring.taken.count &&
        g_restoring.order[g_restoring.restoring] == window)
        g_restoring.answered = true;
}

// The window at hand comes back; false while it is still on its way. The
// front one comes back once its program has taken a message of this moment,
// so that the keyboard it takes on the way follows it (see keyboard_front.h).
bool CameBack(HWND window) {
    Restoring& job = g_restoring;
    if (job.step == Step::kAsk) {
        if (!IsWindow(window) || !IsIconic(window) || IndexOf(job.tasks, window) < 0) return true;
        job.since = GetTickCount();
        job.answered = false;
        job.step = Step::kComingBack;
        if (window == job.taken.front && AfterFreshMessage(window, Freshened))
            job.step = Step::kFreshening;
        else if (!Restore(window))
            return true;
    }
    if (!IsWindow(window) || Reached(job.since, kRestoreWait)) return true;
    if (job.step == Step::kFreshening) {
        if (!job.answered) return false;
        job.step = Step::kComingBack;
        if (!Restore(window)) return true;
    }
    if (job.step == Step::kComingBack) {
        if (IsIconic(window)) return false;
        // Its program gives it the keyboard after the restore, and answers
        // once it has.
        job.step = Step::kAnswering;
        AskForAnswer(window);
    }
    return job.answered;
}

// The window at hand goes on top of the ones placed before it, in the window
// list and, where nothing lies above the windows, on the screen; false while
// its program has not done it yet.
bool Placed(HWND window) {
    Restoring& job = g_restoring;
    if (job.step == Step::kAsk) {
        if (!IsWindow(window) || IsIconic(window)) return true;
        job.step = Step::kAnswering;
        job.since = GetTickCount();
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
        AskForAnswer(window);
    }
    return job.answered || !IsWindow(window) || Reached(job.since, kPlaceWait);
}

// One look at the windows coming back. A program that restores a minimized
// window gives it the keyboard, and the screen raises it: so the windows come
// back one after the other, from the lowest up and the front one last, each
// once its program has done the one before; a program that takes longer is
// not waited for. Then they are put in their order in the window list as
// well, and the front one gets the front.
void CALLBACK RestoreStep(HWND, UINT, UINT_PTR, DWORD) {
    Restoring& job = g_restoring;
    for (; job.restoring < job.taken.count; ++job.restoring, job.step = Step::kAsk)
        if (!CameBack(job.order[job.restoring])) return;
    if (job.placing < 0) job.placing = job.taken.count - 1;
    for (; job.placing >= 0; --job.placing, job.step = Step::kAsk)
        if (!Placed(job.taken.windows[job.placing])) return;
    HWND front = job.taken.front;
    bool remembered = false;
    for (int i = 0; i < job.taken.count; ++i) remembered |= job.taken.windows[i] == front;
    if (front != nullptr && remembered && IsWindow(front) && !IsIconic(front)) TakeFront(front);
    StopRestoring();
}

void RestoreRemembered(ShellList* tasks) {
    StopRestoring();
    const int count = g_minimized.count;
    HWND* order = new (std::nothrow) HWND[count > 0 ? count : 1];
    if (order == nullptr) return;
    int at = 0;
    for (int i = count - 1; i >= 0; --i)
        if (g_minimized.windows[i] != g_minimized.front) order[at++] = g_minimized.windows[i];
    for (int i = 0; i < count; ++i)
        if (g_minimized.windows[i] == g_minimized.front) order[at++] = g_minimized.windows[i];
    g_restoring.taken = g_minimized;
    g_minimized = Minimized();
    g_restoring.tasks = tasks;
    g_restoring.order = order;
    g_restoring.timer = SetTimer(nullptr, 0, kRestoreTick, RestoreStep);
    if (g_restoring.timer == 0) {
        StopRestoring();
        return;
    }
    RestoreStep(nullptr, 0, 0, 0);
}

}  // namespace

void ToggleDesktop(ShellList* tasks, HWND desktop) {
    if (tasks == nullptr) return;
    if (g_minimized.count > 0 && !AnyShownBesidesRemembered(tasks)) {
        RestoreRemembered(tasks);
        return;
    }
    MinimizeShown(tasks, desktop);
}

void MinimizeAllTasks(ShellList* tasks, HWND desktop) {
    if (tasks == nullptr) return;
    MinimizeShown(tasks, desktop);
}

void UndoMinimizeAll(ShellList* tasks) {
    if (tasks == nullptr || g_minimized.count == 0) return;
    RestoreRemembered(tasks);
}
