#include "shell/hang_watch.h"

#include <tlhelp32.h>
#include <string.h>

#include <new>

namespace {

// The same library at this many looks a second apart, after the time
// without an answer, before the shell is taken for hung.
const int kAgreeingLooks = 3;
// How much of the stack is read from the stack pointer up.
const DWORD kStackBytes = 16 * 1024;
// Each ask of the thread waits this long for its answer.
const UINT kAskMs = 1000;
const char kDesktopClass[] = "DesktopBackgroundClass";

bool Reached(DWORD now, DWORD at) {
    return static_cast<LONG>(now - at) >= 0;
}

// The platform's own libraries: those below the Windows folder.
bool IsPlatformPath(const WCHAR* path) {
    WCHAR windows[MAX_PATH];
    UINT folder = GetWindowsDirectoryW(windows, MAX_PATH);
    if (folder == 0 || folder >= MAX_PATH) return false;
    if (windows[folder - 1] == L'\\') windows[--folder] = 0;
    return lstrlenW(path) > static_cast<int>(folder) && path[folder] == L'\\' &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, static_cast<int>(folder), windows,
                          static_cast<int>(folder)) == CSTR_EQUAL;
}

// The modules of the shell's process that may be blamed: neither the
// program itself nor the platform's.
struct Module {
    DWORD base;
    DWORD size;
    WCHAR path[MAX_PATH];  // wide: a library may lie in a folder of any script
};
const int kMostModules = 256;

class Modules {
public:
    explicit Modules(DWORD processId) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
        if (snapshot == INVALID_HANDLE_VALUE) return;
        MODULEENTRY32W entry = {};
        entry.dwSize = sizeof(entry);
        bool first = true;
        for (BOOL more = Module32FirstW(snapshot, &entry); more && count_ < kMostModules;
             more = Module32NextW(snapshot, &entry)) {
            // The first is the program itself.
            const bool program = first;
            first = false;
            if (program || IsPlatformPath(entry.szExePath)) continue;
            Module& module = modules_[count_++];
            module.base = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry.modBaseAddr));
            module.size = entry.modBaseSize;
            lstrcpynW(module.path, entry.szExePath, MAX_PATH);
        }
        CloseHandle(snapshot);
    }
    const Module* At(DWORD address) const {
        for (int i = 0; i < count_; ++i)
            if (address - modules_[i].base < modules_[i].size) return &modules_[i];
        return nullptr;
    }

private:
    Module modules_[kMostModules];
    int count_ = 0;
};

}  // namespace

HangWatch::HangWatch(HANDLE process, DWORD processId, DWORD hungAfterMs)
    : process_(process), processId_(processId), hungAfterMs_(hungAfterMs), lastAnswer_(GetTickCount()) {}

HWND HangWatch::Window() {
    if (window_ != nullptr && IsWindow(window_)) return window_;
    window_ = nullptr;
    for (HWND window = FindWindowExA(nullptr, nullptr, kDesktopClass, nullptr); window != nullptr;
         window = FindWindowExA(nullptr, window, kDesktopClass, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId_) return window_ = window;
    }
    return nullptr;
}

bool HangWatch::Look(HangBlame* look) {
    const DWORD threadId = GetWindowThreadProcessId(window_, nullptr);
    if (threadId == 0) return false;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
                               FALSE, threadId);
    if (thread == nullptr) return false;
    // The modules first: the thread stays stopped only as long as needed.
    Modules* modules = new (std::nothrow) Modules(processId_);
    DWORD* stack = new (std::nothrow) DWORD[kStackBytes / sizeof(DWORD)];
    bool looked = false;
    SIZE_T read = 0;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL;
    if (modules != nullptr && stack != nullptr && SuspendThread(thread) != static_cast<DWORD>(-1)) {
        if (GetThreadContext(thread, &context)) {
            looked = true;
            // The committed run of the stack from the stack pointer up.
            MEMORY_BASIC_INFORMATION region = {};
            SIZE_T wanted = kStackBytes;
            if (VirtualQueryEx(process_, reinterpret_cast<void*>(context.Esp), &region,
                               sizeof(region)) != 0 &&
                region.State == MEM_COMMIT) {
                const ULONG_PTR top = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
                if (top - context.Esp < wanted) wanted = top - context.Esp;
                if (!ReadProcessMemory(process_, reinterpret_cast<void*>(context.Esp), stack, wanted,
                                       &read))
                    read = 0;
            }
        }
        ResumeThread(thread);
    }
    CloseHandle(thread);
    look->address = looked ? static_cast<DWORD>(context.Eip) : 0;
    look->library[0] = 0;
    if (looked) {
        // The instruction pointer's module, or else the nearest caller on
        // the stack that can be blamed: the plugin that called the platform.
        const Module* found = modules->At(static_cast<DWORD>(context.Eip));
        for (SIZE_T i = 0; found == nullptr && i < read / sizeof(DWORD); ++i)
            found = modules->At(stack[i]);
        if (found != nullptr) lstrcpynW(look->library, found->path, MAX_PATH);
    }
    delete modules;
    delete[] stack;
    return looked;
}

bool HangWatch::Check(HangBlame* blame) {
    HWND window = Window();
    const DWORD now = GetTickCount();
    if (window == nullptr) {
        // No desktop yet (or no more): nothing to ask, nothing counted.
        lastAnswer_ = now;
        agreeing_ = 0;
        return false;
    }
    DWORD_PTR answer = 0;
    // A thread in a box's or a menu's loop answers as its own loop does.
    if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kAskMs, &answer) != 0 ||
        !IsWindow(window)) {
        lastAnswer_ = GetTickCount();
        agreeing_ = 0;
        return false;
    }
    if (!Reached(GetTickCount(), lastAnswer_ + hungAfterMs_)) return false;
    HangBlame look;
    if (!Look(&look) || look.library[0] == 0) {
        agreeing_ = 0;
        return false;
    }
    if (agreeing_ > 0 && lstrcmpiW(look.library, last_.library) != 0) agreeing_ = 0;
    last_ = look;
    if (++agreeing_ < kAgreeingLooks) return false;
    *blame = last_;
    return true;
}
