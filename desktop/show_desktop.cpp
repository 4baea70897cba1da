#include "desktop/show_desktop.h"

#include <new>

namespace {

// The windows the last minimizing took down, from the top of the z-order
// down, and the one that was in front.
struct Minimized {
    HWND* windows = nullptr;
    int count = 0;
    HWND front = nullptr;
};

Minimized g_minimized;

void Forget() {
    delete[] g_minimized.windows;
    g_minimized = Minimized();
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

void MinimizeShown(ShellList* tasks) {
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
    HWND front = GetForegroundWindow();
    if (front != nullptr) front = GetAncestor(front, GA_ROOTOWNER);
    Forget();
    g_minimized.windows = windows;
    g_minimized.count = gathering.count;
    g_minimized.front = front;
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

void RestoreRemembered(ShellList* tasks) {
    // The lowest first, so that each comes back above the ones below it.
    for (int i = g_minimized.count - 1; i >= 0; --i) {
        HWND window = g_minimized.windows[i];
        LONG index = IndexOf(tasks, window);
        if (index >= 0 && IsIconic(window)) tasks->Command(index, SC_RESTORE);
    }
    HWND front = g_minimized.front;
    if (front != nullptr && Remembered(front) && IsWindow(front)) SetForegroundWindow(front);
    Forget();
}

}  // namespace

void ToggleDesktop(ShellList* tasks) {
    if (tasks == nullptr) return;
    if (g_minimized.count > 0 && !AnyShownBesidesRemembered(tasks)) {
        RestoreRemembered(tasks);
        return;
    }
    MinimizeShown(tasks);
}

void MinimizeAllTasks(ShellList* tasks) {
    if (tasks == nullptr) return;
    MinimizeShown(tasks);
}
