// The task manager's life: start with its switcher window and polling timer,
// stop, and the release of the whole list.
#include "tasks/task_manager.h"

#include <new>

#include "core/service_slots.h"
#include "platform/brisel.h"

namespace {

const char kSwitcherClass[] = "MSTaskSwWClass";
const UINT_PTR kPollTimer = 0;
const UINT kPollInterval = 250;

void CALLBACK TaskTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    if (TaskManager* tasks = ShellTasks()) tasks->Refresh();
}

}  // namespace

TaskManager::TaskManager()
    : parent_(nullptr), window_(nullptr), lock_(), lockReady_(false), head_{nullptr, nullptr} {}

HRESULT TaskManager::Start(HINSTANCE instance, HWND parent) {
    // Before any test, so that Stop can always delete it.
    if (!lockReady_) {
        InitializeCriticalSection(&lock_);
        lockReady_ = true;
    }
    if (instance == nullptr || parent == nullptr) return E_INVALIDARG;
    parent_ = parent;

    // The list is filled before the refusal, so a refused manager still
    // holds the tasks of the moment.
    Lock();
    InitialEnumeration context = {this, &head_};
    while (context.tail->next != nullptr) context.tail = context.tail->next;
    EnumWindows(AddInitialTaskProc, reinterpret_cast<LPARAM>(&context));
    Unlock();

    if (FindWindowA(kSwitcherClass, nullptr) != nullptr) return E_ACCESSDENIED;

    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = instance;
    cls.lpszClassName = kSwitcherClass;
    if (BriselRegisterClass(&cls) < 0) return E_OUTOFMEMORY;
    window_ = CreateWindowExA(0, kSwitcherClass, kSwitcherClass,
                              WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 100, 100, parent,
                              nullptr, instance, nullptr);
    if (window_ == nullptr) {
        UnregisterClassA(kSwitcherClass, instance);
        return E_OUTOFMEMORY;
    }
    SetTimer(window_, kPollTimer, kPollInterval, TaskTimerProc);
    return S_OK;
}

HRESULT TaskManager::Stop() {
    HRESULT result = S_FALSE;
    if (window_ != nullptr) {
        KillTimer(window_, kPollTimer);
        DestroyWindow(window_);
        window_ = nullptr;
        result = S_OK;
    }
    if (lockReady_) {
        DeleteCriticalSection(&lock_);
        lockReady_ = false;
    }
    DestroyService(1);
    return result;
}

DestroyableService* TaskManager::DestroyService(UINT flags) {
    TaskNode* node = head_.next;
    head_.next = nullptr;
    while (node != nullptr) {
        TaskNode* next = node->next;
        ReleaseEntry(node);
        node = next;
    }
    if (flags & 1) delete this;
    return this;
}

void TaskManager::Lock() {
    if (lockReady_) EnterCriticalSection(&lock_);
}

void TaskManager::Unlock() {
    if (lockReady_) LeaveCriticalSection(&lock_);
}

ShellService* NewTaskManager() {
    return static_cast<DestroyableService*>(new (std::nothrow) TaskManager);
}

TaskManager* ShellTasks() {
    return static_cast<TaskManager*>(GetServiceSlot(SLOT_TASKS));
}
