// The task manager's life: start with its switcher window and polling timer,
// stop, and the release of the whole list.
#include "tasks/task_manager.h"

#include <new>

#include "core/service_slots.h"
#include "core/standin_window.h"
#include "core/trace.h"
#include "platform/brisel.h"
#include "platform/window_notices.h"
#include "tasks/task_switcher.h"

namespace {

const char kSwitcherClass[] = "MSTaskSwWClass";
const UINT_PTR kPollTimer = 0;
const UINT kPollInterval = 250;
// While nearly every change is told, a pass only catches what is not (a
// window hidden while another is in front, a popup without a caption
// retitled).
const UINT kToldInterval = 2000;

void CALLBACK TaskTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (TaskManager* tasks = ShellTasks()) tasks->Tick();
}

}  // namespace

TaskManager::TaskManager()
    : parent_(nullptr),
      window_(nullptr),
      lock_(),
      head_{nullptr, nullptr, {}, 0, true, 0, {}},
      windows_(),
      refreshing_(false),
      passing_(false),
      next_(0),
      movedAt_(0),
      passes_(0),
      index_(),
      tail_(nullptr),
      positionsAt_(0),
      count_(0),
      tick_(0),
      changes_(0),
      changeMessage_(0),
      shellHookMessage_(0),
      pending_(),
      pendingCount_(0),
      pendingLost_(false),
      pendingPosted_(false),
      watched_(),
      watchedCount_(0),
      hooks_(),
      listener_(nullptr),
      noticeMessage_(0),
      noticesChangedMessage_(0),
      channels_(0),
      platformTells_(false),
      channelsReadAt_(0),
      pollInterval_(0) {
    // Before Start, so that the first entries need no allocation of it.
    index_.Reserve();
}

HRESULT TaskManager::Start(HINSTANCE instance, HWND parent) {
    // Before any test, so that Stop can always delete it.
    lock_.Initialize();
    if (instance == nullptr || parent == nullptr) return E_INVALIDARG;
    parent_ = parent;
    changeMessage_ = RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE);
    shellHookMessage_ = RegisterWindowMessageA("SHELLHOOK");

    // Listening before the list is taken: nothing told after it is missed.
    StartListening(instance);
    // The list is filled before the refusal, so a refused manager still
    // holds the tasks of the moment.
    {
        LockHold hold(lock_.Get());
        InitialEnumeration context = {this, ListLast(head_)};
        // One trip to the window server for the whole list (EnumWindows
        // makes one more for each window).
        EnumDesktopWindows(nullptr, AddInitialTaskProc, reinterpret_cast<LPARAM>(&context));
    }

    if (FindWindowA(kSwitcherClass, nullptr) != nullptr) return E_ACCESSDENIED;

    WNDCLASSA cls = {};
    // The platform's own procedure, but for what the hooks post to it.
    cls.lpfnWndProc = SwitcherProc;
    cls.hInstance = instance;
    cls.lpszClassName = kSwitcherClass;
    HRESULT made = CreateStandInWindow(cls, kSwitcherClass, parent, instance, &window_);
    if (made < 0) return made;
    InstallHooks();
    // The platform tells a shell hook window of the top-level windows and
    // of a window that asks for attention (Wine answers FALSE and tells
    // nothing: the window notices do then).
    platformTells_ = RegisterShellHookWindow(window_) != FALSE;
    if (!platformTells_) Trace("tasks: no shell hook window (error %lu)", GetLastError());
    ReadChannels();
    // Alt+Tab, where the platform shows no switcher of its own.
    StartTaskSwitcher(instance, this);
    return S_OK;
}

HRESULT TaskManager::Stop() {
    HRESULT result = S_FALSE;
    StopTaskSwitcher(this);
    RemoveHooks();
    StopListening();
    if (window_ != nullptr) {
        DeregisterShellHookWindow(window_);
        KillTimer(window_, kPollTimer);
        DestroyWindow(window_);
        window_ = nullptr;
        result = S_OK;
    }
    lock_.Delete();
    DestroyService(1);
    return result;
}

DestroyableService* TaskManager::DestroyService(UINT flags) {
    StopTaskSwitcher(this);
    StopPass();
    StopAsking();
    RemoveHooks();
    StopMoving();
    ListReleaseAll(head_, ReleaseEntry);
    index_.Clear();
    tail_ = nullptr;
    count_ = 0;
    ++changes_;
    windows_.Release();
    if (flags & 1) delete this;
    return this;
}

UINT TaskManager::PollInterval() const {
    const DWORD all = WINDOW_NOTICES_CBT | WINDOW_NOTICES_DESKTOP;
    return platformTells_ || (channels_ & all) == all ? kToldInterval : kPollInterval;
}

void TaskManager::ApplyPollInterval() {
    if (window_ == nullptr) return;
    const UINT interval = PollInterval();
    if (interval == pollInterval_) return;
    // Without the timer the list is never refreshed; the shell runs on.
    if (SetTimer(window_, kPollTimer, interval, TaskTimerProc) == 0) {
        Trace("tasks: no polling timer (error %lu)", GetLastError());
        return;
    }
    pollInterval_ = interval;
}

ShellService* NewTaskManager() {
    return static_cast<DestroyableService*>(new (std::nothrow) TaskManager);
}

TaskManager* ShellTasks() {
    return static_cast<TaskManager*>(GetServiceSlot(SLOT_TASKS));
}
