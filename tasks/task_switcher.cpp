// The shell's own Alt+Tab. The keys are hotkeys of the switcher's window;
// while it shows it is in front with the keyboard, so that Alt's release
// comes to it (and a timer reads Alt's state too, for a release that went
// elsewhere). The switch itself is the task list's: restored and raised,
// a minimized window brought back from out of sight.
#include "tasks/task_switcher.h"

#include <string.h>

#include <new>

#include "core/scoped.h"
#include "core/top_level_list.h"
#include "core/trace.h"

namespace {

// Hotkey identifiers on the switcher's window (the application's range).
enum : int {
    kHotNext = 0xB600,
    kHotPrevious,
    kHotSendBack,
    kHotBringBack,
};
struct SwitchKey {
    int id;
    UINT modifiers;
    UINT key;
    const char* name;
};
const SwitchKey kKeys[] = {
    {kHotNext, MOD_ALT, VK_TAB, "Alt+Tab"},
    {kHotPrevious, MOD_ALT | MOD_SHIFT, VK_TAB, "Alt+Shift+Tab"},
    {kHotSendBack, MOD_ALT, VK_ESCAPE, "Alt+Esc"},
    {kHotBringBack, MOD_ALT | MOD_SHIFT, VK_ESCAPE, "Alt+Shift+Esc"},
};

// Alt's state is read this often while the switcher shows.
const UINT_PTR kAltTimer = 1;
const UINT kAltPoll = 30;

// The most tasks the row shows.
const int kMostItems = 64;
// A title is shown whole up to this many characters.
const int kTitleSize = 260;

// Sizes at 96 dots per inch.
const int kCell = 48;
const int kMargin = 12;
const int kTitleGap = 8;
const int kLeastWidth = 320;

struct Entry {
    HWND task;
    HWND item;  // its child window: its text is the title
    WCHAR title[kTitleSize];
};

class Switcher {
public:
    bool Start(HINSTANCE instance, ShellList* tasks);
    void Stop();
    bool Shows(const ShellList* tasks) const { return tasks_ == tasks; }

private:
    static LRESULT CALLBACK PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ItemProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnHotkey(int id);

    // Opens the row with the choice one step from the front (step 1) or at
    // the last task (step -1); false when there is no task.
    bool Open(int step);
    // Reads the tasks in the z-order into entries_.
    void Collect();
    void Place();
    void Choose(int index);
    void Move(int step) { Choose(((chosen_ + step) % count_ + count_) % count_); }
    // Switches to the chosen task and closes the row.
    void Commit();
    // Closes the row; the window that was in front gets the front back
    // when refocus is set.
    void Cancel(bool refocus);
    void Hide();
    // Alt+Esc and Alt+Shift+Esc.
    void SendBack();
    void BringBack();

    // The task's entry in the list and its position, or null.
    const TaskItem* ItemOf(HWND task, LONG* position);
    // The task of the window in front (its root owner), or null.
    static HWND FrontTask();
    HICON IconOf(HWND task);
    void PaintPopup();
    void PaintItem(HWND item);
    int Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }

    HINSTANCE instance_ = nullptr;
    ShellList* tasks_ = nullptr;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    int dpi_ = 96;
    bool open_ = false;
    HWND before_ = nullptr;  // in front when the row opened
    Entry entries_[kMostItems] = {};
    int count_ = 0;
    int chosen_ = 0;
    int columns_ = 1;
    RECT titleRect_ = {};
};

Switcher* g_switcher = nullptr;

bool Switcher::Start(HINSTANCE instance, ShellList* tasks) {
    instance_ = instance;
    tasks_ = tasks;
    // Unicode windows: the titles are shown and told in their own script.
    WNDCLASSW cls = {};
    cls.lpfnWndProc = PopupProc;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    cls.lpszClassName = kTaskSwitchClassW;
    cls.style = CS_DROPSHADOW;
    if (!RegisterClassW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    cls.lpfnWndProc = ItemProc;
    cls.style = 0;
    cls.lpszClassName = kTaskSwitchItemClassW;
    if (!RegisterClassW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // A tool window, so that it is never a task of its own.
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kTaskSwitchClassW, L"", WS_POPUP, 0,
                              0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window_ == nullptr) return false;
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
        WindowDc screen(nullptr);
        if (screen.Dc() != nullptr) dpi_ = GetDeviceCaps(screen.Dc(), LOGPIXELSY);
        if (dpi_ <= 0) dpi_ = 96;
    }
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        metrics.lfMessageFont.lfWeight = FW_BOLD;
        font_ = CreateFontIndirectA(&metrics.lfMessageFont);
    }
    // Alt+Tab held by another program: that program switches, not the
    // shell, and neither do the other keys.
    if (!RegisterHotKey(window_, kKeys[0].id, kKeys[0].modifiers, kKeys[0].key)) {
        Trace("switcher: %s is taken (error %lu); the shell gives no switcher", kKeys[0].name,
              GetLastError());
        return false;
    }
    for (UINT i = 1; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i) {
        if (!RegisterHotKey(window_, kKeys[i].id, kKeys[i].modifiers, kKeys[i].key))
            Trace("switcher: %s is taken (error %lu)", kKeys[i].name, GetLastError());
    }
    return true;
}

void Switcher::Stop() {
    if (window_ != nullptr) {
        for (const SwitchKey& key : kKeys) UnregisterHotKey(window_, key.id);
        KillTimer(window_, kAltTimer);
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
    count_ = 0;
    open_ = false;
}

LRESULT CALLBACK Switcher::PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Switcher* self = reinterpret_cast<Switcher*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr || self->window_ != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK Switcher::ItemProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND popup = GetParent(window);
    Switcher* self =
        popup ? reinterpret_cast<Switcher*>(GetWindowLongPtrA(popup, GWLP_USERDATA)) : nullptr;
    if (self != nullptr && self->window_ == popup) {
        switch (message) {
            case WM_PAINT:
                self->PaintItem(window);
                return 0;
            case WM_ERASEBKGND:
                return 1;
            case WM_LBUTTONUP:
                // A click on a task switches to it.
                for (int i = 0; i < self->count_; ++i) {
                    if (self->entries_[i].item == window) {
                        self->Choose(i);
                        self->Commit();
                        break;
                    }
                }
                return 0;
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Switcher::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_HOTKEY:
            OnHotkey(static_cast<int>(wParam));
            return 0;
        case WM_TIMER:
            if (wParam == kAltTimer && open_ && GetAsyncKeyState(VK_MENU) >= 0) Commit();
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam == VK_MENU && open_) Commit();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (!open_) return 0;
            switch (wParam) {
                case VK_RIGHT:
                case VK_DOWN:
                    Move(1);
                    break;
                case VK_LEFT:
                case VK_UP:
                    Move(-1);
                    break;
                case VK_HOME:
                    Choose(0);
                    break;
                case VK_END:
                    Choose(count_ - 1);
                    break;
                case VK_RETURN:
                case VK_SPACE:
                    Commit();
                    break;
                case VK_ESCAPE:
                    Cancel(true);
                    break;
                default:
                    break;
            }
            return 0;
        case WM_SYSCHAR:
        case WM_SYSCOMMAND:
            // Alt's release alone would start the keyboard's menu mode.
            if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) != SC_KEYMENU)
                return DefWindowProcW(window_, message, wParam, lParam);
            return 0;
        case WM_ACTIVATE:
            // Something else took the front (a click elsewhere): no switch.
            if (LOWORD(wParam) == WA_INACTIVE && open_) Cancel(false);
            return 0;
        case WM_PAINT:
            PaintPopup();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void Switcher::OnHotkey(int id) {
    switch (id) {
        case kHotNext:
        case kHotPrevious: {
            const int step = id == kHotNext ? 1 : -1;
            if (open_)
                Move(step);
            else
                Open(step);
            break;
        }
        case kHotSendBack:
            if (open_)
                Cancel(true);
            else
                SendBack();
            break;
        case kHotBringBack:
            if (open_)
                Cancel(true);
            else
                BringBack();
            break;
        default:
            break;
    }
}

HWND Switcher::FrontTask() {
    HWND front = GetForegroundWindow();
    if (front == nullptr) return nullptr;
    HWND root = GetAncestor(front, GA_ROOTOWNER);
    return root != nullptr ? root : front;
}

const TaskItem* Switcher::ItemOf(HWND task, LONG* position) {
    LONG count = 0;
    if (tasks_ == nullptr || FAILED(tasks_->GetCount(&count))) return nullptr;
    for (LONG i = 0; i < count; ++i) {
        void* found = nullptr;
        if (FAILED(tasks_->GetItem(i, &found)) || found == nullptr) continue;
        const TaskItem* item = static_cast<const TaskItem*>(found);
        if (item->window != task) continue;
        if (position != nullptr) *position = i;
        return item;
    }
    return nullptr;
}

void Switcher::Collect() {
    for (int i = 0; i < count_; ++i)
        if (entries_[i].item != nullptr) DestroyWindow(entries_[i].item);
    count_ = 0;
    LONG tasks = 0;
    if (tasks_ == nullptr || FAILED(tasks_->GetCount(&tasks)) || tasks <= 0) return;
    // The tasks in the list's order first, then put in the z-order: a task
    // the z-order does not list (it went meanwhile) keeps its place at the end.
    struct Found {
        HWND task;
        UINT place;
    };
    Found found[kMostItems];
    int n = 0;
    TopLevelList z;
    z.Take();
    for (LONG i = 0; i < tasks && n < kMostItems; ++i) {
        void* entry = nullptr;
        if (FAILED(tasks_->GetItem(i, &entry)) || entry == nullptr) continue;
        const TaskItem* item = static_cast<const TaskItem*>(entry);
        if (item->window == nullptr || !IsWindow(item->window)) continue;
        found[n].task = item->window;
        found[n].place = z.PlaceOf(item->window);
        ++n;
    }
    // A stable insertion sort: few tasks.
    for (int i = 1; i < n; ++i) {
        Found moving = found[i];
        int j = i - 1;
        while (j >= 0 && found[j].place > moving.place) {
            found[j + 1] = found[j];
            --j;
        }
        found[j + 1] = moving;
    }
    for (int i = 0; i < n; ++i) {
        Entry& entry = entries_[count_];
        entry.task = found[i].task;
        const TaskItem* item = ItemOf(entry.task, nullptr);
        const TaskItemW* wide = item != nullptr ? TaskItemWide(item) : nullptr;
        lstrcpynW(entry.title, wide != nullptr && wide->title != nullptr ? wide->title : L"",
                  kTitleSize);
        entry.item = CreateWindowExW(0, kTaskSwitchItemClassW, entry.title, WS_CHILD | WS_VISIBLE,
                                     0, 0, 0, 0, window_, nullptr, instance_, nullptr);
        if (entry.item == nullptr) continue;
        ++count_;
    }
}

bool Switcher::Open(int step) {
    before_ = GetForegroundWindow();
    Collect();
    if (count_ == 0) return false;
    const HWND front = FrontTask();
    // The window behind the front one first; the top task itself when the
    // front is no task (the desktop, a bar).
    int first = 0;
    if (step > 0)
        first = entries_[0].task == front && count_ > 1 ? 1 : 0;
    else
        first = count_ - 1;
    chosen_ = first;
    open_ = true;
    Place();
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    // In front, so that Alt's release and the arrows come here.
    SetForegroundWindow(window_);
    SetFocus(window_);
    NotifyWinEvent(EVENT_SYSTEM_SWITCHSTART, window_, OBJID_CLIENT, CHILDID_SELF);
    Choose(chosen_);
    SetTimer(window_, kAltTimer, kAltPoll, nullptr);
    return true;
}

void Switcher::Place() {
    const int cell = Scaled(kCell), margin = Scaled(kMargin);
    HMONITOR monitor =
        MonitorFromWindow(before_ != nullptr ? before_ : window_, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (monitor != nullptr && GetMonitorInfoA(monitor, &info)) area = info.rcWork;
    const int room = (area.right - area.left) * 3 / 4 - 2 * margin;
    columns_ = room / cell;
    if (columns_ < 1) columns_ = 1;
    if (columns_ > count_) columns_ = count_;
    const int rows = (count_ + columns_ - 1) / columns_;
    int titleHeight = Scaled(20);
    {
        WindowDc dc(window_);
        if (dc.Dc() != nullptr) {
            ScopedSelect font(dc.Dc(), font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
            TEXTMETRICA metrics;
            if (GetTextMetricsA(dc.Dc(), &metrics)) titleHeight = metrics.tmHeight + Scaled(4);
        }
    }
    int width = columns_ * cell + 2 * margin;
    if (width < Scaled(kLeastWidth)) width = Scaled(kLeastWidth);
    if (width > area.right - area.left) width = area.right - area.left;
    const int height = margin + rows * cell + Scaled(kTitleGap) + titleHeight + margin;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    const int left = (width - columns_ * cell) / 2;
    for (int i = 0; i < count_; ++i) {
        const int row = i / columns_, column = i % columns_;
        SetWindowPos(entries_[i].item, nullptr, left + column * cell, margin + row * cell, cell,
                     cell, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    titleRect_ = {margin, margin + rows * cell + Scaled(kTitleGap), width - margin,
                  margin + rows * cell + Scaled(kTitleGap) + titleHeight};
}

void Switcher::Choose(int index) {
    if (index < 0 || index >= count_) return;
    const int old = chosen_;
    chosen_ = index;
    if (old >= 0 && old < count_) InvalidateRect(entries_[old].item, nullptr, FALSE);
    InvalidateRect(entries_[chosen_].item, nullptr, FALSE);
    InvalidateRect(window_, &titleRect_, FALSE);
    // A screen reader says the chosen task.
    SetWindowTextW(window_, entries_[chosen_].title);
    NotifyWinEvent(EVENT_OBJECT_FOCUS, entries_[chosen_].item, OBJID_CLIENT, CHILDID_SELF);
}

void Switcher::Hide() {
    open_ = false;
    KillTimer(window_, kAltTimer);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    NotifyWinEvent(EVENT_SYSTEM_SWITCHEND, window_, OBJID_CLIENT, CHILDID_SELF);
    for (int i = 0; i < count_; ++i)
        if (entries_[i].item != nullptr) DestroyWindow(entries_[i].item);
    count_ = 0;
}

void Switcher::Commit() {
    if (!open_) return;
    HWND chosen = chosen_ >= 0 && chosen_ < count_ ? entries_[chosen_].task : nullptr;
    open_ = false;
    LONG position = -1;
    // The switch first, so that the row's going hands the front to no
    // other window on the way.
    if (chosen != nullptr && ItemOf(chosen, &position) != nullptr)
        tasks_->Command(position, WM_COMMAND);
    Hide();
}

void Switcher::Cancel(bool refocus) {
    if (!open_) return;
    HWND before = before_;
    open_ = false;
    if (refocus && before != nullptr && before != window_ && IsWindow(before))
        SetForegroundWindow(before);
    Hide();
}

void Switcher::SendBack() {
    Collect();
    const HWND front = FrontTask();
    // The front task goes behind the last shown task; the next shown one
    // comes to the front.
    int at = -1, last = -1, next = -1;
    for (int i = 0; i < count_; ++i) {
        if (entries_[i].task == front) {
            at = i;
            continue;
        }
        if (IsIconic(entries_[i].task)) continue;
        if (next < 0) next = i;
        last = i;
    }
    HWND lastTask = last >= 0 ? entries_[last].task : nullptr;
    HWND nextTask = next >= 0 ? entries_[next].task : nullptr;
    if (at >= 0 && lastTask != nullptr)
        SetWindowPos(front, lastTask, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (nextTask != nullptr) SetForegroundWindow(nextTask);
    for (int i = 0; i < count_; ++i)
        if (entries_[i].item != nullptr) DestroyWindow(entries_[i].item);
    count_ = 0;
}

void Switcher::BringBack() {
    Collect();
    int last = -1;
    for (int i = 0; i < count_; ++i)
        if (!IsIconic(entries_[i].task)) last = i;
    if (last >= 0) {
        HWND task = entries_[last].task;
        SetWindowPos(task, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(task);
    }
    for (int i = 0; i < count_; ++i)
        if (entries_[i].item != nullptr) DestroyWindow(entries_[i].item);
    count_ = 0;
}

HICON Switcher::IconOf(HWND task) {
    // Read afresh each time: the list replaces its copies on its ticks.
    const TaskItem* item = ItemOf(task, nullptr);
    if (item != nullptr && item->largeIcon != nullptr) return item->largeIcon;
    if (item != nullptr && item->smallIcon != nullptr) return item->smallIcon;
    return LoadIconA(nullptr, IDI_APPLICATION);
}

void Switcher::PaintPopup() {
    PaintScope paint(window_);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(window_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    if (chosen_ < 0 || chosen_ >= count_) return;
    ScopedSelect font(dc, font_ != nullptr ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    RECT title = titleRect_;
    DrawTextW(dc, entries_[chosen_].title[0] ? entries_[chosen_].title : L"(Untitled)", -1, &title,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void Switcher::PaintItem(HWND item) {
    PaintScope paint(item);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(item, &client);
    int index = -1;
    for (int i = 0; i < count_; ++i)
        if (entries_[i].item == item) index = i;
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    if (index < 0) return;
    if (index == chosen_) {
        RECT frame = client;
        InflateRect(&frame, -Scaled(2), -Scaled(2));
        FillRect(dc, &frame, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    const int size = GetSystemMetrics(SM_CXICON);
    DrawIconEx(dc, (client.right - size) / 2, (client.bottom - size) / 2,
               IconOf(entries_[index].task), size, size, 0, nullptr, DI_NORMAL);
}

}  // namespace

bool PlatformHasSwitcher() {
    WNDCLASSEXA cls = {};
    cls.cbSize = sizeof(cls);
    return GetClassInfoExA(nullptr, MAKEINTATOM(32771), &cls) != FALSE;
}

HRESULT StartTaskSwitcher(HINSTANCE instance, ShellList* tasks) {
    if (g_switcher != nullptr) return S_FALSE;
    if (instance == nullptr || tasks == nullptr) return E_INVALIDARG;
    if (PlatformHasSwitcher()) return S_FALSE;
    Switcher* switcher = new (std::nothrow) Switcher;
    if (switcher == nullptr) return E_OUTOFMEMORY;
    if (!switcher->Start(instance, tasks)) {
        switcher->Stop();
        delete switcher;
        return S_FALSE;
    }
    g_switcher = switcher;
    return S_OK;
}

void StopTaskSwitcher(ShellList* tasks) {
    if (g_switcher == nullptr || !g_switcher->Shows(tasks)) return;
    g_switcher->Stop();
    delete g_switcher;
    g_switcher = nullptr;
}
