// Asking task windows for their icons without waiting for their programs:
// WM_GETICON goes out with SendMessageCallback, and the answers are taken
// when they come back, between the shell's messages. A window that answers
// nothing in time gets its class's icons, as a window that does not answer
// always did; one that gives no large icon is asked again after a wait that
// doubles up to a few seconds, instead of on every tick. A window whose
// icons give nothing usable (another program's, under Wine) gets the icon
// of its program's file.
#include "tasks/task_manager.h"

#include <limits.h>

#include "core/scoped.h"
#include "platform/window_notices.h"

namespace {

const UINT kSmallIcon = 1;
const UINT kLargeIcon = 2;
// A question with no full answer by then is settled with what there is.
const DWORD kAnswerWait = 200;
// The waits before asking again a window that gave no large icon.
const DWORD kFirstRetry = 250;
const DWORD kLongestRetry = 4000;
// While the notices tell when a window is drawn again, a window asked this
// often in a row without a large icon is asked again only then.
const UINT kMostFruitless = 6;

// Program files found to hold no icon, so that a program's many windows do
// not each have its file read again and again.
const int kIconlessFiles = 32;
char g_iconless[kIconlessFiles][MAX_PATH];
int g_nextIconless = 0;

bool KnownIconless(const char* path) {
    for (const auto& file : g_iconless)
        if (file[0] != 0 && lstrcmpiA(file, path) == 0) return true;
    return false;
}

void NoteIconless(const char* path) {
    lstrcpynA(g_iconless[g_nextIconless], path, MAX_PATH);
    g_nextIconless = (g_nextIconless + 1) % kIconlessFiles;
}

// The one manager whose questions are out; answers that come for no live
// manager are dropped.
TaskManager* g_asking = nullptr;
DWORD g_serial = 0;

ULONG_PTR Cookie(DWORD serial, UINT which) {
    return (static_cast<ULONG_PTR>(serial) << 2) | which;
}

bool Reached(DWORD now, DWORD at) {
    return static_cast<LONG>(now - at) >= 0;
}

HICON ClassIcon(HWND window, int index) {
    return reinterpret_cast<HICON>(GetClassLongPtrA(window, index));
}

// The first icon of the file of the program that owns window, in both sizes;
// false when there is none. The caller destroys what it gets.
bool ProgramFileIcons(HWND window, HICON* large, HICON* small) {
    *large = *small = nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == 0) return false;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) return false;
    char path[MAX_PATH];
    DWORD size = MAX_PATH;
    BOOL named = QueryFullProcessImageNameA(handle, 0, path, &size);
    CloseHandle(handle);
    if (!named || size == 0 || size >= MAX_PATH || KnownIconless(path)) return false;
    UINT found = ExtractIconExA(path, 0, large, small, 1);
    if (found == 0 || found == UINT_MAX || *large == nullptr) {
        if (*large) DestroyIcon(*large);
        if (*small) DestroyIcon(*small);
        *large = *small = nullptr;
        NoteIconless(path);
        return false;
    }
    return true;
}

}  // namespace

void TaskManager::AskForIcons(TaskNode* node) {
    if (g_asking != this) g_asking = this;
    IconQuestion& question = node->icons;
    const DWORD now = GetTickCount();
    if (question.serial != 0) {
        if (Reached(now, question.askedAt + kAnswerWait)) SettleIcons(node);
        return;
    }
    if (question.unanswered != 0) return;
    if (question.delay != 0 && !Reached(now, question.nextAt)) return;
    if (question.fruitless >= kMostFruitless && (channels_ & WINDOW_NOTICES_DESKTOP) != 0) return;
    g_serial = g_serial + 1 == 0 ? 1 : g_serial + 1;
    question.serial = g_serial;
    question.askedAt = now;
    question.answered = 0;
    question.small = question.large = nullptr;
    const DWORD serial = question.serial;
    const HWND window = node->item->window;
    question.unanswered = 2;
    // A window of this thread answers at once, inside the call; a question
    // that cannot go out (the window is gone) has its answer: none.
    if (!SendMessageCallbackA(window, WM_GETICON, ICON_SMALL2, 0, IconAnswered, Cookie(serial, kSmallIcon)))
        TakeIconAnswer(window, Cookie(serial, kSmallIcon), nullptr);
    if (!SendMessageCallbackA(window, WM_GETICON, ICON_BIG, 0, IconAnswered, Cookie(serial, kLargeIcon)))
        TakeIconAnswer(window, Cookie(serial, kLargeIcon), nullptr);
}

void TaskManager::AskAnew(TaskNode* node) {
    node->icons.fruitless = 0;
    node->icons.delay = 0;
}

void TaskManager::StopAsking() {
    if (g_asking == this) g_asking = nullptr;
}

void CALLBACK TaskManager::IconAnswered(HWND window, UINT, ULONG_PTR cookie, LRESULT result) {
    if (g_asking != nullptr) g_asking->TakeIconAnswer(window, cookie, reinterpret_cast<HICON>(result));
}

void TaskManager::TakeIconAnswer(HWND window, ULONG_PTR cookie, HICON icon) {
    LockHold hold(lock_.Get());
    TaskNode* node = FindEntry(window);
    if (node == nullptr) return;
    IconQuestion& question = node->icons;
    if (question.unanswered != 0) --question.unanswered;
    if (question.serial != static_cast<DWORD>(cookie >> 2)) return;
    const UINT which = static_cast<UINT>(cookie & 3);
    if (which == kSmallIcon) question.small = icon;
    if (which == kLargeIcon) question.large = icon;
    question.answered |= which;
    if (question.answered == (kSmallIcon | kLargeIcon)) SettleIcons(node);
}

void TaskManager::SettleIcons(TaskNode* node) {
    IconQuestion& question = node->icons;
    TaskItem* item = node->item;
    question.serial = 0;
    // As Brisel's GetWindowIcon picks: the window's own small icon (ICON_SMALL2
    // is made from the large one when it has none), then its class's.
    WindowIcons icons;
    icons.small = question.small;
    if (icons.small == nullptr) icons.small = ClassIcon(item->window, GCLP_HICONSM);
    if (icons.small == nullptr) icons.small = ClassIcon(item->window, GCLP_HICON);
    icons.large = question.large ? question.large : ClassIcon(item->window, GCLP_HICON);
    if (item->largeIcon == nullptr) ReplaceIcons(item, icons);
    if (item->largeIcon == nullptr) {
        // Another program's icons cannot be copied under Wine: its window
        // shows the icon of its program's file instead.
        WindowIcons file = {};
        if (ProgramFileIcons(item->window, &file.large, &file.small)) {
            ReplaceIcons(item, file);
            DestroyIcon(file.large);
            if (file.small) DestroyIcon(file.small);
        }
    }
    if (item->largeIcon != nullptr) {
        question.delay = 0;
        question.fruitless = 0;
        // The icons come after the entry was told of: the buttons are told
        // again, or they keep the generic picture.
        TellChange(NOTIFY_EVT_CHANGED, node, PositionOf(node));
        return;
    }
    ++question.fruitless;
    question.delay = question.delay == 0 ? kFirstRetry : question.delay * 2;
    if (question.delay > kLongestRetry) question.delay = kLongestRetry;
    question.nextAt = GetTickCount() + question.delay;
}
