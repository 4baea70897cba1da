// The task buttons (index 2): one button per task of the task list, in list
// order, each a child window whose text is the task's title. They follow the
// list's notifications: removals, and the additions and changes it tells its
// registered windows of. The foreground is followed through the platform's
// foreground and focus events (Wine sends other programs only the latter),
// and looked at again where the platform says nothing: after a click here,
// and when a task is minimized or restored.
#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include <new>

#include "core/pointer_messages.h"
#include "moskin/chrome.h"
#include "moskin/paint.h"
#include "moskin/plugin_base.h"
#include "moskin/pod_array.h"
#include "moskin/shell_link.h"
#include "moskin/task_layout.h"

namespace {

const char kBandClass[] = "MoskinTaskBand";
const char kButtonClass[] = "MoskinTaskButton";
const char kOverflowText[] = "More windows";

// Once, when a notification found the buttons out of step with the list:
// the whole list is read again.
const UINT_PTR kRefreshTimer = 1;
const UINT kRefreshDelay = 10;
const UINT_PTR kSoonTimer = 3;  // once, soon after the buttons switched a task
const UINT kSoonDelay = 100;
// A task that asks for attention: its button blinks this many times, then
// stays lit until the user switches to the task.
const UINT_PTR kFlashTimer = 4;
// Once, soon after buttons were removed: a program that ends takes many
// tasks at once, and the rest move up together.
const UINT_PTR kLayoutTimer = 5;
const UINT kLayoutDelay = 10;
const UINT kFlashInterval = 500;
const int kFlashBlinks = 8;
// Win+T: the keyboard on the task buttons (an identifier of the
// application's range on the band's window).
const int kKeysHotkey = 0xB5A8;
// The platform's request that a window pop up its window menu at a screen
// position.
const UINT kPopupWindowMenu = 0x313;
// Win+1 ... Win+9: the first to the ninth button's task to the front, or
// minimized when it is in front.
const int kNthHotkey = 0xB5B1;
const int kNthCount = 9;

// Sizes at 96 dots per inch.
const int kGap = 3;
const int kMinWidth = 46;
const int kMaxWidth = 160;
const int kOverflowWidth = 24;
const int kMinHeight = 24;
const int kPadding = 4;

struct TaskButton {
    HWND window;  // the button
    HWND task;    // the task's window: the key
    HICON icon;   // the entry's small icon (the shell's), or null
    bool shown;   // not minimized
    bool front;   // the foreground window is the task or one it owns
    bool visible; // in the bar, not behind the overflow button
    bool flashing; // the task asked for attention and is not in front yet
    bool lit;      // drawn in the highlight colour now
    int blinks;    // how often it changed since the task asked
    RECT rect;    // where the last layout put it
    WCHAR title[512];  // the task's title, wide where the shell gives it
};

class TaskButtons final : public ButtonBand {
public:
    TaskButtons() : ButtonBand("Task Buttons") {}

    // The bar's rows: the buttons fill them.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != PLUGIN_MSG_ROWS) return ButtonBand::HandleMessage(message, wParam, lParam);
        LONG rows = static_cast<LONG>(wParam), pitch = static_cast<LONG>(lParam);
        rows_ = rows >= 1 && rows <= 64 && pitch > 0 ? rows : 1;
        pitch_ = rows_ > 1 ? pitch : 0;
        Layout();
        return 1;
    }

    // Every object with a window, for the foreground event.
    static TaskButtons* first_;

protected:
    HWND MakeWindow(HWND bar) override;
    SIZE WantedSize() override;
    void Arrange() override { Layout(); }
    LRESULT OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    const WCHAR* TipOf(HWND button) override;

private:
    ~TaskButtons() override;

    void OnNotification(const ShellNotification* note);
    // An addition or change the list told of.
    void OnTaskChange(const ShellNotification* note);
    // The whole list read again soon.
    void ResyncSoon();
    // Reads the whole list and changes only what changed.
    void Refresh();
    // True when the task's minimized state changed.
    bool UpdateButton(int index, const TaskItem* item);
    bool InsertButton(int index, HWND task);
    void RemoveButton(int index);
    void Layout();
    // Layout once the removals of the moment are over.
    void LayoutSoon();
    // Follows the foreground window; every button when force is set.
    void UpdateForeground(bool force);
    bool IsFront(HWND task) const;
    int FindTask(HWND task, int from = 0) const;
    int FindButton(HWND window) const;
    LONG ListIndexOf(HWND task);
    // A click on a task's button: to the front, or minimized when in front.
    void Activate(HWND task, bool wasFront);
    // A middle click or Shift+click: the task's program once more, from the
    // file its process runs.
    static void StartAnother(HWND task);
    void ShowOverflowMenu();
    // Win+T: the bar in front with the keyboard on the buttons.
    void TakeKeys();
    void MoveKeyFocus(int to);
    bool OnKey(UINT key);
    // The task's button starts to blink, then stays lit until it is in front.
    void Flash(int index);
    void Blink();
    void PaintButton(HWND window);
    void PaintOverflow(HWND window);
    void PaintFace(HDC dc, RECT area, bool pushed, bool checked, bool flat);
    bool Pushed(HWND window) const { return held_.Pushed(window); }

    static void CALLBACK ForegroundEvent(HWINEVENTHOOK hook, DWORD event, HWND window,
                                         LONG object, LONG child, DWORD thread, DWORD time);
    void Link();
    void Unlink();

    ShellList* list_ = nullptr;
    int keyFocus_ = -1;          // the button the keys are on, or -1
    HWND keysBefore_ = nullptr;  // in front before Win+T
    PodArray<TaskButton> buttons_;
    int shownCount_ = 0;
    LONG rows_ = 1;   // the bar's rows, and the distance from one to the next
    LONG pitch_ = 0;
    HWND overflow_ = nullptr;
    bool overflowFront_ = false;
    HFONT font_ = nullptr;
    HFONT bold_ = nullptr;
    HWND foreground_ = nullptr;  // as last seen
    // A left button held on a button (or the overflow button), and what it
    // was over when it went down.
    HeldButton held_;
    bool heldWasFront_ = false;
    HWND heldTask_ = nullptr;
    TaskButtons* next_ = nullptr;
    bool linked_ = false;
    bool layoutSoon_ = false;

    static HWINEVENTHOOK hook_;
    static HWINEVENTHOOK focusHook_;
    static UINT changeMessage_;
};

TaskButtons* TaskButtons::first_ = nullptr;
HWINEVENTHOOK TaskButtons::hook_ = nullptr;
HWINEVENTHOOK TaskButtons::focusHook_ = nullptr;
UINT TaskButtons::changeMessage_ = 0;

TaskButtons::~TaskButtons() {
    Unlink();
    if (font_ != nullptr) DeleteObject(font_);
    if (bold_ != nullptr) DeleteObject(bold_);
}

void TaskButtons::Link() {
    if (linked_) return;
    linked_ = true;
    next_ = first_;
    first_ = this;
    if (hook_ == nullptr)
        hook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                ForegroundEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (focusHook_ == nullptr)
        focusHook_ = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                     ForegroundEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
}

void TaskButtons::Unlink() {
    if (!linked_) return;
    linked_ = false;
    for (TaskButtons** at = &first_; *at != nullptr; at = &(*at)->next_) {
        if (*at == this) {
            *at = next_;
            break;
        }
    }
    if (first_ == nullptr && hook_ != nullptr) {
        UnhookWinEvent(hook_);
        hook_ = nullptr;
    }
    if (first_ == nullptr && focusHook_ != nullptr) {
        UnhookWinEvent(focusHook_);
        focusHook_ = nullptr;
    }
}

void CALLBACK TaskButtons::ForegroundEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
    for (TaskButtons* band = first_; band != nullptr; band = band->next_)
        band->UpdateForeground(false);
}

HWND TaskButtons::MakeWindow(HWND bar) {
    if (!UseWindowClass(kBandClass, WindowHandler::Procedure, 0) ||
        !UseWindowClass(kButtonClass, WindowHandler::Procedure, CS_DBLCLKS))
        return nullptr;
    HWND band = MakeBand(bar, kBandClass);
    if (band == nullptr) return nullptr;
    font_ = MakeBarFont(false);
    bold_ = MakeBarFont(true);
    list_ = ShellListNamed("task");
    if (changeMessage_ == 0) changeMessage_ = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
    if (list_ != nullptr) RegisterForNotifications(band, NOTIFY_CAT_TASKS);
    // Another program (or another band of task buttons) may hold it.
    if (!RegisterHotKey(band, kKeysHotkey, MOD_WIN, 'T'))
        OutputDebugStringA("Moskin: Win+T is taken; the task buttons take no keys\n");
    for (int i = 0; i < kNthCount; ++i) {
        if (!RegisterHotKey(band, kNthHotkey + i, MOD_WIN, '1' + i))
            OutputDebugStringA("Moskin: a Win+digit key is taken\n");
    }
    Link();
    Refresh();
    return band;
}

void TaskButtons::TakeKeys() {
    if (window_ == nullptr || shownCount_ <= 0) return;
    HWND front = GetForegroundWindow();
    HWND bar = GetAncestor(window_, GA_ROOT);
    if (front != bar) keysBefore_ = front;
    SetForegroundWindow(bar);
    SetFocus(window_);
    int at = 0;
    for (int i = 0; i < shownCount_; ++i)
        if (buttons_[i].front) at = i;
    MoveKeyFocus(at);
}

void TaskButtons::MoveKeyFocus(int to) {
    if (to < 0) to = 0;
    if (to >= shownCount_) to = shownCount_ - 1;
    if (keyFocus_ >= 0 && keyFocus_ < buttons_.Count())
        InvalidateRect(buttons_[keyFocus_].window, nullptr, FALSE);
    keyFocus_ = to;
    if (keyFocus_ >= 0) InvalidateRect(buttons_[keyFocus_].window, nullptr, FALSE);
}

// The keys while the buttons have them: arrows move, Enter or Space
// switches, the menu key or Shift+F10 opens the task's window menu, Escape
// gives the front back to the window that had it.
bool TaskButtons::OnKey(UINT key) {
    if (keyFocus_ < 0 || keyFocus_ >= buttons_.Count()) return false;
    const HWND task = buttons_[keyFocus_].task;
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        MoveKeyFocus(keyFocus_ - 1);
        return true;
    case VK_RIGHT:
    case VK_DOWN:
        MoveKeyFocus(keyFocus_ + 1);
        return true;
    case VK_HOME:
        MoveKeyFocus(0);
        return true;
    case VK_END:
        MoveKeyFocus(shownCount_ - 1);
        return true;
    case VK_RETURN:
    case VK_SPACE:
        keysBefore_ = nullptr;
        Activate(task, false);
        return true;
    case VK_APPS:
    case VK_F10: {
        // The task's window menu at its button, not at the pointer: the
        // program in front first, so that its menu takes the keys.
        keysBefore_ = nullptr;
        RECT rect;
        GetWindowRect(buttons_[keyFocus_].window, &rect);
        const POINT at = MenuPointFor(rect);
        SetForegroundWindow(task);
        SendNotifyMessageA(task, kPopupWindowMenu, 0, MAKELPARAM(at.x, at.y));
        return true;
    }
    case VK_TAB:
        // On along the bar (the tray's icons), or back with Shift.
        PassKeys(GetKeyState(VK_SHIFT) >= 0, keysBefore_);
        return true;
    case VK_ESCAPE: {
        HWND before = keysBefore_;
        keysBefore_ = nullptr;
        if (before != nullptr && IsWindow(before)) SetForegroundWindow(before);
        return true;
    }
    default:
        return false;
    }
}

SIZE TaskButtons::WantedSize() {
    int height = Scaled(window_, kMinHeight);
    WindowDc dc(window_);
    if (dc.Dc() != nullptr) {
        ScopedSelect font(dc.Dc(), bold_);
        TEXTMETRICA metrics;
        if (GetTextMetricsA(dc.Dc(), &metrics) && metrics.tmHeight + Scaled(window_, 10) > height)
            height = metrics.tmHeight + Scaled(window_, 10);
    }
    SIZE size = {PLUGIN_SIZE_FILL, height};
    return size;
}

int TaskButtons::FindTask(HWND task, int from) const {
    for (int i = from; i < buttons_.Count(); ++i) {
        if (buttons_[i].task == task) return i;
    }
    return -1;
}

int TaskButtons::FindButton(HWND window) const {
    for (int i = 0; i < buttons_.Count(); ++i) {
        if (buttons_[i].window == window) return i;
    }
    return -1;
}

LONG TaskButtons::ListIndexOf(HWND task) {
    if (list_ == nullptr) return -1;
    auto matches = [&](LONG index) {
        void* item = nullptr;
        return SUCCEEDED(list_->GetItem(index, &item)) && item != nullptr &&
               static_cast<const TaskItem*>(item)->window == task;
    };
    int mirrored = FindTask(task);
    if (mirrored >= 0 && matches(mirrored)) return mirrored;
    LONG count = 0;
    list_->GetCount(&count);
    for (LONG i = 0; i < count; ++i) {
        if (matches(i)) return i;
    }
    return -1;
}

bool TaskButtons::InsertButton(int index, HWND task) {
    if (!buttons_.Reserve(buttons_.Count() + 1)) return false;
    HWND window = MakeButton(kButtonClass, "", WS_CHILD | WS_CLIPSIBLINGS);
    if (window == nullptr) return false;
    TaskButton button = {};
    button.window = window;
    button.task = task;
    button.shown = true;
    buttons_.Insert(index, button);
    return true;
}

void TaskButtons::RemoveButton(int index) {
    HWND window = buttons_[index].window;
    // Until the next layout the others stay where they are.
    if (index < shownCount_) --shownCount_;
    buttons_.Remove(index);
    held_.Lose(window);
    DropButton(window);
}

bool TaskButtons::UpdateButton(int index, const TaskItem* item) {
    TaskButton& button = buttons_[index];
    WCHAR title[sizeof(button.title) / sizeof(button.title[0])];
    WideOrAnsi(TaskItemWide(item)->title, item->title, title, sizeof(title) / sizeof(title[0]));
    bool changed = false;
    // The title is the shell's and is replaced on its ticks: only a copy is kept.
    if (lstrcmpW(button.title, title) != 0) {
        lstrcpyW(button.title, title);
        SetWindowTextW(button.window, button.title);
        changed = true;
    }
    if (button.icon != item->smallIcon) {
        button.icon = item->smallIcon;
        changed = true;
    }
    bool shown = item->shown != 0;
    bool minimizedChanged = button.shown != shown;
    if (minimizedChanged) {
        button.shown = shown;
        changed = true;
    }
    if (changed && button.visible) InvalidateRect(button.window, nullptr, FALSE);
    return minimizedChanged;
}

void TaskButtons::Refresh() {
    if (window_ == nullptr) return;
    LONG count = 0;
    if (list_ != nullptr) list_->GetCount(&count);
    bool moved = false;
    bool minimized = false;
    LONG i = 0;
    for (; i < count; ++i) {
        void* entry = nullptr;
        if (FAILED(list_->GetItem(i, &entry)) || entry == nullptr) break;
        const TaskItem* item = static_cast<const TaskItem*>(entry);
        if (i >= buttons_.Count() || buttons_[i].task != item->window) {
            // Out of step with the list: the task is further on, or new.
            int at = FindTask(item->window, i + 1);
            if (at >= 0) {
                buttons_.Move(at, i);
            } else if (!InsertButton(i, item->window)) {
                break;
            }
            moved = true;
        }
        if (UpdateButton(i, item)) minimized = true;
    }
    // Buttons past the list's end: tasks that went without a word.
    while (buttons_.Count() > i) {
        RemoveButton(buttons_.Count() - 1);
        moved = true;
    }
    if (moved) {
        Layout();
    } else if (minimized) {
        UpdateForeground(true);
    }
}

void TaskButtons::LayoutSoon() {
    if (layoutSoon_ || window_ == nullptr) return;
    layoutSoon_ = SetTimer(window_, kLayoutTimer, kLayoutDelay, nullptr) != 0;
    if (!layoutSoon_) Layout();
}

void TaskButtons::Layout() {
    if (window_ == nullptr) return;
    if (layoutSoon_) {
        KillTimer(window_, kLayoutTimer);
        layoutSoon_ = false;
    }
    RECT client;
    GetClientRect(window_, &client);
    const int gap = Scaled(window_, kGap);
    // Rows as the bar has them, as far as the band is tall enough for them.
    int rows = static_cast<int>(rows_);
    const int pitch = static_cast<int>(pitch_);
    if (rows > 1 && client.bottom - (rows - 1) * pitch < Scaled(window_, kMinHeight) / 2) rows = 1;
    const int rowHeight = rows > 1 ? client.bottom - (rows - 1) * pitch : client.bottom;
    TaskLayout layout =
        LayoutTaskButtons(buttons_.Count(), client.right, gap, Scaled(window_, kMinWidth),
                          Scaled(window_, kMaxWidth), Scaled(window_, kOverflowWidth), rows);
    if (layout.overflow && overflow_ == nullptr) {
        overflow_ = MakeButton(kButtonClass, kOverflowText, WS_CHILD | WS_CLIPSIBLINGS);
    }
    HDWP defer = BeginDeferWindowPos(buttons_.Count() + 1);
    // The buttons moved or sized: drawn afresh once in place, since a move
    // keeps the old pixels where it can and a button that shrinks gets no
    // paint of its own.
    PodArray<HWND> moved;
    moved.Reserve(buttons_.Count() + 1);
    for (int i = 0; i < buttons_.Count(); ++i) {
        TaskButton& button = buttons_[i];
        bool visible = i < layout.shown;
        RECT rect = {0, 0, 0, 0};
        if (visible) {
            const int row = i / layout.perRow, column = i % layout.perRow;
            rect.left = column * (layout.buttonWidth + gap);
            rect.right = rect.left + layout.buttonWidth;
            rect.top = row * pitch;
            rect.bottom = rect.top + rowHeight;
        }
        if (visible == button.visible && EqualRect(&rect, &button.rect)) continue;
        button.visible = visible;
        button.rect = rect;
        if (visible) moved.Append(button.window);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS |
                     (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        if (defer != nullptr)
            defer = DeferWindowPos(defer, button.window, nullptr, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, flags);
    }
    if (overflow_ != nullptr && defer != nullptr) {
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS |
                     (layout.overflow ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
        if (layout.overflow) moved.Append(overflow_);
        defer = DeferWindowPos(defer, overflow_, nullptr, layout.overflowX,
                               layout.overflowRow * pitch, Scaled(window_, kOverflowWidth),
                               rowHeight, flags);
    }
    if (defer != nullptr) EndDeferWindowPos(defer);
    for (int i = 0; i < moved.Count(); ++i) InvalidateRect(moved[i], nullptr, FALSE);
    shownCount_ = layout.shown;
    UpdateForeground(true);
}

bool TaskButtons::IsFront(HWND task) const {
    HWND foreground = GetForegroundWindow();
    if (foreground == nullptr) return false;
    return foreground == task || GetAncestor(foreground, GA_ROOTOWNER) == task;
}

void TaskButtons::UpdateForeground(bool force) {
    HWND foreground = GetForegroundWindow();
    if (foreground == foreground_ && !force) return;
    foreground_ = foreground;
    HWND root = nullptr;
    bool rootKnown = false;
    bool hiddenFront = false;
    for (int i = 0; i < buttons_.Count(); ++i) {
        TaskButton& button = buttons_[i];
        // A minimized task is not in front, even while it keeps the focus.
        bool front = foreground != nullptr && button.shown && button.task == foreground;
        if (!front && foreground != nullptr && button.shown) {
            // A dialog or other window the task owns counts as the task.
            if (!rootKnown) {
                root = GetAncestor(foreground, GA_ROOTOWNER);
                rootKnown = true;
            }
            front = root == button.task && root != nullptr;
        }
        if (front && !button.visible) hiddenFront = true;
        if (front && button.flashing) {
            button.flashing = false;
            button.lit = false;
            if (button.visible) InvalidateRect(button.window, nullptr, FALSE);
        }
        if (front == button.front) continue;
        button.front = front;
        if (button.visible) InvalidateRect(button.window, nullptr, FALSE);
    }
    if (hiddenFront != overflowFront_) {
        overflowFront_ = hiddenFront;
        if (overflow_ != nullptr) InvalidateRect(overflow_, nullptr, FALSE);
    }
}

void TaskButtons::Activate(HWND task, bool wasFront) {
    if (wasFront && !IsIconic(task)) {
        // Through the shell, which then moves the window out of sight.
        LONG index = ListIndexOf(task);
        if (index < 0 || list_->Command(index, SC_MINIMIZE) != S_OK)
            ShowWindowAsync(task, SW_MINIMIZE);
    } else {
        LONG index = ListIndexOf(task);
        if (index >= 0) list_->Command(index, WM_LBUTTONUP);
    }
    // The switch completes in the other program: look again soon.
    if (window_ != nullptr) SetTimer(window_, kSoonTimer, kSoonDelay, nullptr);
}

void TaskButtons::StartAnother(HWND task) {
    DWORD process = 0;
    GetWindowThreadProcessId(task, &process);
    if (process == 0) return;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr) return;
    wchar_t path[MAX_PATH];
    DWORD size = MAX_PATH;
    const BOOL named = QueryFullProcessImageNameW(handle, 0, path, &size);
    CloseHandle(handle);
    if (!named || size == 0 || size >= MAX_PATH) return;
    // In the program's own folder.
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, path, MAX_PATH);
    wchar_t* slash = nullptr;
    for (wchar_t* at = folder; *at != 0; ++at)
        if (*at == L'\\' || *at == L'/') slash = at;
    if (slash != nullptr) *slash = 0;
    ShellExecuteW(nullptr, L"open", path, nullptr, slash != nullptr ? folder : nullptr,
                  SW_SHOWNORMAL);
}

void TaskButtons::OnNotification(const ShellNotification* note) {
    if (note == nullptr || note->category != NOTIFY_CAT_TASKS) return;
    const TaskItem* item = static_cast<const TaskItem*>(
        NotificationEntry(WM_SHELL_NOTIFICATION, note));
    if (note->event == NOTIFY_EVT_REMOVED && item != nullptr) {
        // The entry is still whole while this runs; its button goes now.
        int i = FindTask(item->window);
        if (i >= 0) {
            RemoveButton(i);
            LayoutSoon();
        }
    } else if (note->event == NOTIFY_EVT_CHANGED && window_ != nullptr) {
        SetTimer(window_, kSoonTimer, kSoonDelay, nullptr);
    }
}

void TaskButtons::ResyncSoon() {
    if (window_ != nullptr) SetTimer(window_, kRefreshTimer, kRefreshDelay, nullptr);
}

void TaskButtons::OnTaskChange(const ShellNotification* note) {
    if (note == nullptr || note->category != NOTIFY_CAT_TASKS || note->data == nullptr ||
        window_ == nullptr)
        return;
    const TaskItem* item = static_cast<const TaskItem*>(note->data);
    const int index = static_cast<int>(note->index);
    int at = FindTask(item->window);
    if (note->event == NOTIFY_EVT_ATTENTION) {
        if (at >= 0 && !IsFront(item->window)) Flash(at);
        return;
    }
    bool moved = false;
    if (note->event == NOTIFY_EVT_ADDED && at < 0) {
        // Appended to the list: its button goes at the same place.
        if (index < 0 || index > buttons_.Count() || !InsertButton(index, item->window)) {
            ResyncSoon();
            return;
        }
        at = index;
        moved = true;
    } else if (at < 0 || at != index) {
        ResyncSoon();
        if (at < 0) return;
    }
    const bool minimized = UpdateButton(at, item);
    if (moved) {
        Layout();
    } else if (minimized) {
        // A minimized task is no longer in front; a restored one may be.
        UpdateForeground(true);
    }
}

void TaskButtons::Flash(int index) {
    TaskButton& button = buttons_[index];
    button.flashing = true;
    button.lit = true;
    button.blinks = 0;
    if (button.visible) InvalidateRect(button.window, nullptr, FALSE);
    if (window_ != nullptr) SetTimer(window_, kFlashTimer, kFlashInterval, nullptr);
}

void TaskButtons::Blink() {
    bool blinking = false;
    for (int i = 0; i < buttons_.Count(); ++i) {
        TaskButton& button = buttons_[i];
        if (!button.flashing || button.blinks >= kFlashBlinks) continue;
        ++button.blinks;
        // The last change leaves it lit.
        button.lit = button.blinks >= kFlashBlinks ? true : !button.lit;
        if (button.visible) InvalidateRect(button.window, nullptr, FALSE);
        blinking |= button.blinks < kFlashBlinks;
    }
    if (!blinking && window_ != nullptr) KillTimer(window_, kFlashTimer);
}

void TaskButtons::ShowOverflowMenu() {
    int hidden = buttons_.Count() - shownCount_;
    if (hidden <= 0 || overflow_ == nullptr) return;
    // The tasks as they are now: the list may change while the menu is open.
    HWND* tasks = new (std::nothrow) HWND[hidden];
    HMENU menu = CreatePopupMenu();
    if (tasks == nullptr || menu == nullptr) {
        delete[] tasks;
        if (menu != nullptr) DestroyMenu(menu);
        return;
    }
    for (int i = 0; i < hidden; ++i) {
        const TaskButton& button = buttons_[shownCount_ + i];
        tasks[i] = button.task;
        WCHAR text[2 * sizeof(button.title) / sizeof(button.title[0])];
        MenuItemText(button.title, text, sizeof(text) / sizeof(text[0]));
        AppendMenuW(menu, MF_STRING | (button.front ? MF_CHECKED : 0), i + 1,
                    text[0] != 0 ? text : L"(Untitled)");
    }
    RECT rect;
    GetWindowRect(overflow_, &rect);
    int chosen = static_cast<int>(TrackMenuBesideBar(menu, window_, rect.right, edge_, true));
    DestroyMenu(menu);
    if (chosen > 0 && chosen <= hidden) Activate(tasks[chosen - 1], false);
    delete[] tasks;
}

void TaskButtons::PaintFace(HDC dc, RECT area, bool pushed, bool checked, bool flat) {
    UINT state = DFCS_BUTTONPUSH;
    if (pushed || checked) state |= DFCS_PUSHED;
    if (checked && !pushed) state |= DFCS_CHECKED;
    if (flat && !pushed && !checked) state |= DFCS_FLAT;
    DrawFrameControl(dc, &area, DFC_BUTTON, state);
}

void TaskButtons::PaintButton(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    int i = FindButton(window);
    if (dc == nullptr || i < 0) return;
    const TaskButton& button = buttons_[i];
    const bool pushed = Pushed(window) || button.front;
    // A minimized task's button is flat, a shown one's raised.
    PaintFace(dc, paint.Client(), Pushed(window), button.front, !button.shown);
    const bool lit = button.flashing && button.lit && !button.front;
    if (lit) {
        RECT face = paint.Client();
        InflateRect(&face, -2, -2);
        FillRect(dc, &face, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    RECT content = paint.Client();
    const int padding = Scaled(window, kPadding);
    InflateRect(&content, -padding, -2);
    if (pushed) OffsetRect(&content, 1, 1);
    const int size = SmallIconSize();
    if (content.right - content.left >= size) {
        DrawIconEx(dc, content.left, content.top + (content.bottom - content.top - size) / 2,
                   button.icon != nullptr ? button.icon : GenericIcon(), size, size, 0, nullptr,
                   DI_NORMAL);
        content.left += size + padding;
    }
    if (content.right <= content.left) return;
    ScopedSelect font(dc, button.front ? bold_ : font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    DrawTextW(dc, button.title, -1, &content,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (i == keyFocus_) {
        RECT focus = paint.Client();
        InflateRect(&focus, -3, -3);
        DrawFocusRect(dc, &focus);
    }
}

void TaskButtons::PaintOverflow(HWND window) {
    BufferedPaint paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    PaintFace(dc, paint.Client(), Pushed(window), overflowFront_, false);
    RECT content = paint.Client();
    if (Pushed(window) || overflowFront_) OffsetRect(&content, 1, 1);
    ScopedSelect font(dc, bold_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, "\xBB", 1, &content, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT TaskButtons::OnButtonMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        int i = FindButton(window);
        heldTask_ = i >= 0 ? buttons_[i].task : nullptr;
        // Whether the task was in front when the button went down decides
        // what the click does.
        heldWasFront_ = heldTask_ != nullptr && IsFront(heldTask_);
        held_.Press(window);
        return 0;
    }
    case WM_MOUSEMOVE:
        held_.Move(window, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (held_.Release(window)) {
            if (window == overflow_)
                ShowOverflowMenu();
            else if (heldTask_ != nullptr && (wParam & MK_SHIFT) != 0)
                StartAnother(heldTask_);
            else if (heldTask_ != nullptr)
                Activate(heldTask_, heldWasFront_);
        }
        return 0;
    case WM_MBUTTONUP: {
        int i = FindButton(window);
        if (i >= 0) StartAnother(buttons_[i].task);
        return 0;
    }
    case WM_CAPTURECHANGED:
        held_.Lose(window);
        return 0;
    case WM_RBUTTONUP: {
        // The task's own window menu, at the pointer.
        int i = FindButton(window);
        LONG index = i >= 0 ? ListIndexOf(buttons_[i].task) : -1;
        if (index >= 0) list_->Command(index, WM_RBUTTONUP);
        return 0;
    }
    case BM_CLICK:
        // A click without the mouse (an accessibility client's default action).
        if (window == overflow_) {
            ShowOverflowMenu();
        } else {
            int i = FindButton(window);
            if (i >= 0) Activate(buttons_[i].task, IsFront(buttons_[i].task) && buttons_[i].shown);
        }
        return 0;
    case BM_GETSTATE: {
        int i = FindButton(window);
        bool checked = window == overflow_ ? overflowFront_ : (i >= 0 && buttons_[i].front);
        return (Pushed(window) || checked ? BST_PUSHED : 0) | (checked ? BST_CHECKED : 0);
    }
    case BM_GETCHECK: {
        int i = FindButton(window);
        return (i >= 0 && buttons_[i].front) ? BST_CHECKED : BST_UNCHECKED;
    }
    case WM_PAINT:
        if (window == overflow_)
            PaintOverflow(window);
        else
            PaintButton(window);
        return 0;
    default:
        break;
    }
    return ButtonDefault(window, message, wParam, lParam);
}

const WCHAR* TaskButtons::TipOf(HWND button) {
    int i = FindButton(button);
    return i >= 0 ? buttons_[i].title : L"More windows";
}

LRESULT TaskButtons::OnBandMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The shell's records come by a send from this thread; from anywhere
    // else the number points at nothing of ours.
    if (message == changeMessage_ && changeMessage_ != 0) {
        if (SentFromOwnThread(window, message, lParam)) OnTaskChange(reinterpret_cast<const ShellNotification*>(lParam));
        return 0;
    }
    if (message == TakeKeysMessage() && message != 0) {
        if (!AsksForKeys(window, message, lParam)) return 0;
        // Tab or Shift+Tab from another band: the first or the last button.
        if (shownCount_ <= 0) return 0;
        keysBefore_ = reinterpret_cast<HWND>(lParam);
        TakeKeyboard();
        MoveKeyFocus(wParam == kKeysFromAfter ? shownCount_ - 1 : 0);
        return 1;
    }
    switch (message) {
    case WM_SHELL_NOTIFICATION:
        if (SentFromOwnThread(window, message, lParam)) OnNotification(reinterpret_cast<const ShellNotification*>(lParam));
        return 0;
    case WM_HOTKEY:
        if (wParam == kKeysHotkey) {
            TakeKeys();
        } else if (wParam >= static_cast<WPARAM>(kNthHotkey) &&
                   wParam < static_cast<WPARAM>(kNthHotkey + kNthCount)) {
            const int i = static_cast<int>(wParam) - kNthHotkey;
            if (i < buttons_.Count())
                Activate(buttons_[i].task, IsFront(buttons_[i].task) && buttons_[i].shown);
        }
        return 0;
    case WM_KEYDOWN:
        if (OnKey(static_cast<UINT>(wParam))) return 0;
        break;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && OnKey(VK_F10)) return 0;
        break;
    case WM_KILLFOCUS:
        if (keyFocus_ >= 0 && keyFocus_ < buttons_.Count())
            InvalidateRect(buttons_[keyFocus_].window, nullptr, FALSE);
        keyFocus_ = -1;
        break;
    case WM_TIMER:
        if (wParam == kRefreshTimer) {
            KillTimer(window, kRefreshTimer);
            Refresh();
        } else if (wParam == kSoonTimer) {
            KillTimer(window, kSoonTimer);
            UpdateForeground(false);
        } else if (wParam == kFlashTimer) {
            Blink();
        } else if (wParam == kLayoutTimer) {
            Layout();
        }
        return 0;
    case WM_DESTROY:
        UnregisterHotKey(window, kKeysHotkey);
        for (int i = 0; i < kNthCount; ++i) UnregisterHotKey(window, kNthHotkey + i);
        KillTimer(window, kRefreshTimer);
        KillTimer(window, kSoonTimer);
        KillTimer(window, kFlashTimer);
        KillTimer(window, kLayoutTimer);
        layoutSoon_ = false;
        Unlink();
        buttons_.Clear();
        overflow_ = nullptr;
        return 0;
    default:
        break;
    }
    return BandDefault(window, message, wParam, lParam);
}

}  // namespace

ShellPlugin* NewTaskButtonsPlugin() {
    return new (std::nothrow) TaskButtons();
}
