#include "shell/window_notice_hooks.h"

#include <tlhelp32.h>

#include "core/scoped.h"
#include "core/trace.h"
#include "core/window_notices_record.h"
#include "platform/window_notices.h"

namespace {

// What a hook procedure that was running as its hook went may still need.
const DWORD kSettleMs = 100;
const int kFreeRounds = 3;

// The platform tells a shell hook window of every top-level window; where it
// cannot register one, it tells the shell nothing.
bool PlatformTellsNothing(HWND window) {
    if (window != nullptr && RegisterShellHookWindow(window)) {
        DeregisterShellHookWindow(window);
        return false;
    }
    return true;
}

HOOKPROC ProcedureOf(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

void TellListener() {
    const UINT changed = RegisterWindowMessageA(WINDOW_NOTICES_CHANGED_MESSAGE);
    HWND listener = FindWindowExA(HWND_MESSAGE, nullptr, WINDOW_NOTICES_CLASS, nullptr);
    if (listener != nullptr && changed != 0) PostMessageA(listener, changed, 0, 0);
}

// The module of this process that holds address, with its base and name.
bool ModuleOf(const void* address, HMODULE* module, char* name, DWORD size) {
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), module))
        return false;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(*module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    const char* base = path;
    for (const char* c = path; *c != 0; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    lstrcpynA(name, base, static_cast<int>(size));
    return true;
}

// Where process has the library at path, and the module that holds
// FreeLibrary there; false when it does not have the library.
bool Holds(DWORD process, const char* path, const char* freeModule, BYTE** library, BYTE** freeBase) {
    *library = *freeBase = nullptr;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process));
    if (!snapshot.Valid()) return false;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExePath, path) == 0) *library = entry.modBaseAddr;
        if (lstrcmpiA(entry.szModule, freeModule) == 0) *freeBase = entry.modBaseAddr;
    }
    return *library != nullptr;
}

// Has process let go of the library once, on a thread of its own that runs
// FreeLibrary there (where the platform would itself after the last hook
// went).
void FreeIn(DWORD id, BYTE* library, BYTE* freeAt) {
    ScopedHandle process(OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                         PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                     FALSE, id));
    if (!process.Valid()) return;
    ScopedHandle thread(CreateRemoteThread(process, nullptr, 0,
                                           reinterpret_cast<LPTHREAD_START_ROUTINE>(freeAt), library,
                                           0, nullptr));
    if (thread.Valid()) WaitForSingleObject(thread, 2000);
}

}  // namespace

bool WindowNoticesLibraryPath(char* path, DWORD size) {
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    DWORD folder = length;
    while (folder > 0 && program[folder - 1] != '\\' && program[folder - 1] != '/') --folder;
    if (folder + sizeof(WINDOW_NOTICES_LIBRARY) > size) return false;
    lstrcpynA(path, program, static_cast<int>(folder + 1));
    lstrcatA(path, WINDOW_NOTICES_LIBRARY);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int RemoveWindowNoticeHooks(const DWORD hooks[2], const char* path) {
    for (int i = 0; i < 2; ++i)
        if (hooks[i] != 0) UnhookWindowsHookEx(reinterpret_cast<HHOOK>(static_cast<ULONG_PTR>(hooks[i])));
    if (path == nullptr || path[0] == 0) return 0;
    Sleep(kSettleMs);
    // FreeLibrary lies at the same place in every process's copy of the
    // module that holds it.
    HMODULE freeModule = nullptr;
    char freeName[MAX_PATH];
    const void* freeLibrary = reinterpret_cast<const void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "FreeLibrary"));
    if (freeLibrary == nullptr || !ModuleOf(freeLibrary, &freeModule, freeName, sizeof(freeName)))
        return -1;
    const ULONG_PTR offset =
        reinterpret_cast<ULONG_PTR>(freeLibrary) - reinterpret_cast<ULONG_PTR>(freeModule);
    int holding = 0;
    ScopedHandle processes(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!processes.Valid()) return -1;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(processes, &entry); more; more = Process32Next(processes, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId() || entry.th32ProcessID == 0) continue;
        BYTE* library = nullptr;
        BYTE* freeBase = nullptr;
        for (int round = 0; round < kFreeRounds; ++round) {
            if (!Holds(entry.th32ProcessID, path, freeName, &library, &freeBase) || freeBase == nullptr)
                break;
            FreeIn(entry.th32ProcessID, library, freeBase + offset);
        }
        if (Holds(entry.th32ProcessID, path, freeName, &library, &freeBase)) ++holding;
    }
    return holding;
}

void WindowNoticeHooks::Start(HWND window) {
    Stop();
    if (!WindowNoticesLibraryPath(path_, sizeof(path_))) path_[0] = 0;
    WindowNoticesRecord left;
    if (ReadWindowNoticesRecord(&left)) {
        // Another watcher of the session keeps its own set: none is added.
        if (WindowNoticesOwnerRuns(left)) return;
        RemoveWindowNoticeHooks(left.hooks, path_);
        RemoveWindowNoticesRecord();
    }
    if (path_[0] == 0 || !PlatformTellsNothing(window)) return;
    library_ = LoadLibraryExA(path_, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HOOKPROC cbt = ProcedureOf(library_, WINDOW_NOTICES_CBT_PROC);
    HOOKPROC messages = ProcedureOf(library_, WINDOW_NOTICES_MESSAGES_PROC);
    if (cbt == nullptr || messages == nullptr) {
        Trace("notices: %s cannot be used (error %lu)", path_, GetLastError());
        Stop();
        return;
    }
    cbt_ = SetWindowsHookExA(WH_CBT, cbt, library_, 0);
    if (cbt_ != nullptr) channels_ |= WINDOW_NOTICES_CBT;
    // The platform's desktop window, when another process's thread owns it
    // (Wine's desktop process), hears the platform's own notices.
    DWORD desktopProcess = 0;
    const DWORD desktopThread = GetWindowThreadProcessId(GetDesktopWindow(), &desktopProcess);
    if (desktopThread != 0 && desktopProcess != GetCurrentProcessId()) {
        desktop_ = SetWindowsHookExA(WH_GETMESSAGE, messages, library_, desktopThread);
        if (desktop_ != nullptr) channels_ |= WINDOW_NOTICES_DESKTOP;
    }
    if (channels_ == 0) {
        Trace("notices: no hook could be set (error %lu)", GetLastError());
        Stop();
        return;
    }
    WindowNoticesRecord record = OwnWindowNoticesRecord();
    record.channels = channels_;
    record.hooks[0] = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(cbt_));
    record.hooks[1] = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(desktop_));
    if (!WriteWindowNoticesRecord(record)) Trace("notices: not written down (error %lu)", GetLastError());
    TellListener();
}

void WindowNoticeHooks::Stop() {
    if (cbt_ == nullptr && desktop_ == nullptr && library_ == nullptr) return;
    const DWORD hooks[2] = {static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(cbt_)),
                            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(desktop_))};
    cbt_ = desktop_ = nullptr;
    const bool set = channels_ != 0;
    channels_ = 0;
    WindowNoticesRecord record;
    if (ReadWindowNoticesRecord(&record) && record.owner == GetCurrentProcessId())
        RemoveWindowNoticesRecord();
    if (set) {
        TellListener();
        if (RemoveWindowNoticeHooks(hooks, path_) > 0)
            Trace("notices: %s is still held by a program", path_);
    }
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
}
