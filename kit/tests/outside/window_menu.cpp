// A plugin as an author writes one from the README and the installed kit:
// a menu of the tasks, which it follows through both of the task list's
// messages with NotificationEntry, keeping a copy of each title. Its
// window's text lists the titles it keeps, one per line, for the test to
// read from outside.
#include <windows.h>

#include <new>

#include "kit/shell_api.h"

namespace {

const char kClassName[] = "KitWindowMenu";
// Bounds both the kept_ array and the text buffer in Show, so the two grow together when it
// changes.
const int kMostTasks = 64;
HINSTANCE module = nullptr;
// Live windows of this class across all instances: the first Attach registers the class, and the
// Release that brings the count back to zero unregisters it.
LONG windows = 0;

struct Kept {
    HWND window;
    char title[96];
};

// Attach fills kept_ from the current task list, then notifications reach OnNotification through
// Procedure and update it. After either, Show rebuilds the window's text from kept_. The object
// lives on the heap and ends in Release.
class WindowMenu final : public ShellPlugin {
public:
    HWND GetWindow() override { return window_; }
    HRESULT GetSize(SIZE* size) override {
        size->cx = 90;
        size->cy = 20;
        return S_OK;
    }
    HRESULT SetBounds(const RECT* bounds) override {
        SetWindowPos(window_, nullptr, bounds->left, bounds->top, bounds->right - bounds->left,
                     bounds->bottom - bounds->top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        return S_OK;
    }
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
    HRESULT GetTitle(LPSTR buffer, LONG size) override {
        lstrcpynA(buffer, "Window Menu", size);
        return S_OK;
    }
    HRESULT Attach(PluginHost* host, LONG, LONG, LPCSTR) override {
        if (windows == 0) {
            WNDCLASSA cls = {};
            cls.style = CS_HREDRAW | CS_VREDRAW;
            cls.lpfnWndProc = Procedure;
            cls.hInstance = module;
            cls.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
            cls.lpszClassName = kClassName;
            RegisterClassA(&cls);
        }
        // Passing this as the creation parameter lets Procedure tie the window to its object
        // during WM_NCCREATE, before this call returns.
        window_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                  host->GetWindow(), nullptr, module, this);
        if (window_ == nullptr) return E_FAIL;
        ++windows;
        // The number is assigned at run time, so it is held in a member for Procedure to compare
        // with.
        change_ = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
        // What is there now, then what changes.
        ShellList* tasks = nullptr;
        if (GetShellList("task", &tasks) == S_OK) {
            LONG count = 0;
            tasks->GetCount(&count);
            for (LONG i = 0; i < count; ++i) {
                void* item = nullptr;
                if (tasks->GetItem(i, &item) == S_OK) Keep(static_cast<TaskItem*>(item));
            }
        }
        // A task that was already listed and is then reported again is updated in place, since
        // Keep looks it up by window.
        ShellRegister(window_, NOTIFY_CAT_TASKS);
        Show();
        return S_OK;
    }
    // DestroyWindow sends its last messages before it returns, so Procedure still finds a live
    // object; the delete has to come after it.
    HRESULT Release() override {
        if (window_ != nullptr) {
            DestroyWindow(window_);
            if (--windows == 0) UnregisterClassA(kClassName, module);
        }
        delete this;
        return S_OK;
    }

private:
    // Adds a task or renames one already kept. With 64 kept, a new window is ignored, but known
    // ones still get their new titles. Titles are cut to 95 characters and the terminator.
    void Keep(const TaskItem* item) {
        if (item == nullptr) return;
        int at = Find(item->window);
        if (at < 0) {
            if (count_ >= kMostTasks) return;
            at = count_++;
            kept_[at].window = item->window;
        }
        lstrcpynA(kept_[at].title, item->title != nullptr ? item->title : "", sizeof(kept_[at].title));
    }
    void Forget(const TaskItem* item) {
        int at = item != nullptr ? Find(item->window) : -1;
        if (at < 0) return;
        // Closes the gap and keeps the order: with four kept, forgetting index 1 moves 2 to 1 and
        // 3 to 2, leaving three.
        for (int i = at + 1; i < count_; ++i) kept_[i - 1] = kept_[i];
        --count_;
    }
    int Find(HWND window) const {
        for (int i = 0; i < count_; ++i)
            if (kept_[i].window == window) return i;
        return -1;
    }
    void Show() {
        // An entry takes at most 95 characters and a newline, so 64 of them need 6144 bytes plus
        // the terminator, within the 6400 here.
        char text[kMostTasks * 100] = "";
        for (int i = 0; i < count_; ++i) {
            lstrcatA(text, kept_[i].title);
            // The last title gets its newline too, so a reader can match a title together with its
            // line end.
            lstrcatA(text, "\n");
        }
        SetWindowTextA(window_, text);
    }
    // Both messages, read by the one helper.
    void OnNotification(UINT message, const ShellNotification* note) {
        const TaskItem* item = static_cast<const TaskItem*>(NotificationEntry(message, note));
        if (item == nullptr || note->category != NOTIFY_CAT_TASKS) return;
        // Every event but a removal goes to Keep, which serves additions and title changes alike.
        if (note->event == NOTIFY_EVT_REMOVED)
            Forget(item);
        else
            Keep(item);
        Show();
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<WindowMenu*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // An if rather than a switch, because change_ is no compile-time constant. Until
        // WM_NCCREATE has stored the pointer, self is null and messages take the default path.
        if (self != nullptr && (message == WM_SHELL_NOTIFICATION || message == self->change_)) {
            self->OnNotification(message, reinterpret_cast<const ShellNotification*>(lParam));
            return 0;
        }
        if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    UINT change_ = 0;
    Kept kept_[kMostTasks] = {};
    int count_ = 0;
};

}  // namespace

extern "C" HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    if (plugin == nullptr) return E_POINTER;
    *plugin = nullptr;
    if (index != 0) return E_INVALIDARG;
    // The nothrow form turns a failed allocation into E_OUTOFMEMORY instead of an exception
    // leaving a C function. The window waits for Attach.
    WindowMenu* made = new (std::nothrow) WindowMenu();
    if (made == nullptr) return E_OUTOFMEMORY;
    *plugin = made;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}
