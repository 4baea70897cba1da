#include "shell/recovery.h"

#include <signal.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include "core/trace.h"
#include "shell/window_notice_hooks.h"

namespace {

const char kWatchSwitch[] = "-corvane-watch:";
const char kRestartSwitch[] = "-corvane-restarted:";
const char kRecordPrefix[] = "Local\\CorvaneRecovery.";
const char kCaption[] = "Corvane";
const DWORD kCrashWindowMs = 60000;
const int kCrashesToGiveUp = 3;

// Shared by a shell and its watcher.
struct RecoveryRecord {
    LONG crashed;  // the shell noted a fault before it died
    DWORD code;
    DWORD address;
    char library[MAX_PATH];
    char commandLine[1024];  // the first shell's arguments, for every later one
};

RecoveryRecord* g_record = nullptr;
bool g_watched = false;

// A name for the record: the first shell's process id.
void RecordName(DWORD id, char* name, int size) {
    snprintf(name, size, "%s%lu", kRecordPrefix, static_cast<unsigned long>(id));
}

RecoveryRecord* MapRecord(HANDLE mapping) {
    return static_cast<RecoveryRecord*>(
        MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(RecoveryRecord)));
}

HMODULE ModuleAt(const void* address) {
    HMODULE module = nullptr;
    if (address == nullptr ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return nullptr;
    return module;
}

// The platform's own libraries: those below the Windows folder.
bool IsPlatformModule(HMODULE module) {
    char path[MAX_PATH], windows[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    UINT folder = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || folder == 0 || folder >= MAX_PATH) return false;
    if (windows[folder - 1] == '\\') windows[--folder] = 0;
    return length > folder && path[folder] == '\\' &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path, folder, windows, folder) ==
               CSTR_EQUAL;
}

// The nearest caller on the stack from stackPointer up that is neither the
// platform's nor the program's own: what handed the platform (the C
// library, say) the bad pointer, or called abort. Return addresses are
// among the stack's words; the first one in such a library is taken.
const void* NearestOtherCaller(ULONG_PTR stackPointer) {
    // The committed run of the stack from stackPointer up ends at its base.
    MEMORY_BASIC_INFORMATION region = {};
    if (stackPointer == 0 ||
        VirtualQuery(reinterpret_cast<void*>(stackPointer), &region, sizeof(region)) == 0 ||
        region.State != MEM_COMMIT)
        return nullptr;
    ULONG_PTR top = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
    const ULONG_PTR limit = 16 * 1024;
    if (top - stackPointer > limit) top = stackPointer + limit;
    const HMODULE program = GetModuleHandleA(nullptr);
    for (ULONG_PTR at = stackPointer & ~static_cast<ULONG_PTR>(3); at + sizeof(void*) <= top;
         at += sizeof(void*)) {
        const void* word = *reinterpret_cast<void* const*>(at);
        HMODULE module = ModuleAt(word);
        if (module != nullptr && module != program && !IsPlatformModule(module)) return word;
    }
    return nullptr;
}

// Little stack and no heap: this also runs after a stack overflow or with
// the heap broken. blamed is where the fault is put: the fault's address,
// or for a fault inside the platform's libraries the caller found on the
// stack from stackPointer (0: none is looked for).
void NoteFault(DWORD code, const void* address, ULONG_PTR stackPointer) {
    RecoveryRecord* record = g_record;
    if (record == nullptr) return;
    record->code = code;
    record->address = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(address));
    record->library[0] = 0;
    HMODULE module = ModuleAt(address);
    if ((module == nullptr && address == nullptr) || (module != nullptr && IsPlatformModule(module))) {
        if (const void* caller = NearestOtherCaller(stackPointer)) {
            module = ModuleAt(caller);
            if (address == nullptr)
                record->address = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(caller));
        }
    }
    if (module != nullptr) {
        DWORD length = GetModuleFileNameA(module, record->library, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) record->library[0] = 0;
    }
    InterlockedExchange(&record->crashed, 1);
}

ULONG_PTR StackPointerOf(const EXCEPTION_POINTERS* exception) {
#if defined(__i386__) || defined(_M_IX86)
    if (exception != nullptr && exception->ContextRecord != nullptr &&
        exception->ExceptionRecord != nullptr &&
        exception->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return exception->ContextRecord->Esp;
#else
    (void)exception;
#endif
    return 0;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
    NoteFault(record != nullptr ? record->ExceptionCode : 0,
              record != nullptr ? record->ExceptionAddress : nullptr, StackPointerOf(exception));
    // Watched, the process ends at once with the fault's code and the
    // watcher takes over; unwatched, the platform reports it as usual.
    return g_watched ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

// An abort (an assertion, std::terminate) of the C library the shell and
// its mingw plugins share: blamed on whoever called it.
void OnAbort(int) {
    volatile ULONG_PTR here = 0;
    NoteFault(STATUS_FATAL_APP_EXIT, nullptr, reinterpret_cast<ULONG_PTR>(&here));
    // Watched, no "abnormal termination" box holds the restart up.
    if (g_watched) TerminateProcess(GetCurrentProcess(), 3);
}

// Ended by a fault whose note was never written (a library's own abort, a
// fault in the note itself): the platform's error codes and the C
// library's abort.
bool LooksLikeCrash(DWORD exitCode) {
    return (exitCode & 0xC0000000u) == 0xC0000000u || exitCode == 3 ||
           exitCode == STATUS_FATAL_APP_EXIT;
}

bool WatcherTurnedOff() {
    char value[8];
    DWORD length = GetEnvironmentVariableA(kNoRestartVariable, value, sizeof(value));
    return length > 0 && length < sizeof(value) && value[0] != '0';
}

DWORD NumberAfter(LPCSTR commandLine, LPCSTR prefix) {
    LPCSTR at = strstr(commandLine, prefix);
    return at != nullptr ? strtoul(at + strlen(prefix), nullptr, 10) : 0;
}

bool StartWatcher(DWORD shellId) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char commandLine[MAX_PATH + 64];
    snprintf(commandLine, sizeof(commandLine), "\"%s\" %s%lu", program, kWatchSwitch,
             static_cast<unsigned long>(shellId));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// ---------------------------------------------------------------------------
// The watcher.

bool g_sessionEnding = false;

LRESULT CALLBACK WatcherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A shell that goes with the session stays gone.
    if (message == WM_QUERYENDSESSION) {
        g_sessionEnding = true;
        return TRUE;
    }
    if (message == WM_ENDSESSION) {
        if (wParam != 0) g_sessionEnding = true;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWatcherWindow() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = WatcherWindowProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "CorvaneWatcher";
    RegisterClassA(&cls);
    // Top-level and hidden: the session's end is told to such windows.
    return CreateWindowExA(WS_EX_TOOLWINDOW, cls.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                           nullptr, cls.hInstance, nullptr);
}

// Waits for the process to end, serving the watcher's window meanwhile.
void WaitForEnd(HANDLE process) {
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) return;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
}

HANDLE StartShellAgain(const RecoveryRecord& record, DWORD firstId) {
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    char commandLine[MAX_PATH + sizeof(record.commandLine) + 64];
    snprintf(commandLine, sizeof(commandLine), "\"%s\" %.*s %s%lu", program,
             static_cast<int>(sizeof(record.commandLine)), record.commandLine, kRestartSwitch,
             static_cast<unsigned long>(firstId));
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

bool IsWatcherCommandLine(LPCSTR commandLine) {
    return commandLine != nullptr && strstr(commandLine, kWatchSwitch) != nullptr;
}

int RunWatcher(LPCSTR commandLine) {
    const DWORD firstId = NumberAfter(commandLine, kWatchSwitch);
    HANDLE shell = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, firstId);
    char name[64];
    RecordName(firstId, name, sizeof(name));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    RecoveryRecord* record = mapping != nullptr ? MapRecord(mapping) : nullptr;
    if (shell == nullptr || record == nullptr) return 1;
    // Set for every shell it watches, removed when it ends.
    WindowNoticeHooks notices;
    notices.Start(MakeWatcherWindow());

    DWORD crashes[kCrashesToGiveUp] = {};
    int count = 0;
    for (;;) {
        WaitForEnd(shell);
        DWORD exitCode = 0;
        GetExitCodeProcess(shell, &exitCode);
        CloseHandle(shell);
        const bool noted = record->crashed != 0;
        if ((!noted && !LooksLikeCrash(exitCode)) || g_sessionEnding) return 0;
        if (!noted) {
            record->code = exitCode;
            record->address = 0;
            record->library[0] = 0;
        }
        const DWORD now = GetTickCount();
        int recent = 0;
        for (int i = 0; i < count; ++i)
            if (now - crashes[i] < kCrashWindowMs) crashes[recent++] = crashes[i];
        count = recent;
        if (count + 1 >= kCrashesToGiveUp) {
            char text[600];
            snprintf(text, sizeof(text),
                     "Corvane stopped after a fault %d times within a minute and was not started "
                     "again.\n\nThe last fault: exception 0x%08lX at 0x%08lX%s%.*s.",
                     kCrashesToGiveUp, static_cast<unsigned long>(record->code),
                     static_cast<unsigned long>(record->address),
                     record->library[0] != 0 ? " in " : "", MAX_PATH - 1, record->library);
            MessageBoxA(nullptr, text, kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
            return 0;
        }
        crashes[count++] = now;
        shell = StartShellAgain(*record, firstId);
        if (shell == nullptr) {
            MessageBoxA(nullptr, "Corvane stopped after a fault and could not be started again.",
                        kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
            return 0;
        }
    }
}

RecoveryStart BeginRecovery(LPCSTR commandLine) {
    RecoveryStart start;
    if (commandLine == nullptr) commandLine = "";
    SetUnhandledExceptionFilter(OnUnhandledException);
    signal(SIGABRT, OnAbort);
    const DWORD firstId = NumberAfter(commandLine, kRestartSwitch);
    if (firstId != 0) {
        char name[64];
        RecordName(firstId, name, sizeof(name));
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
        g_record = mapping != nullptr ? MapRecord(mapping) : nullptr;
        if (g_record != nullptr) {
            start.restarted = true;
            g_watched = true;
            start.code = g_record->code;
            start.address = g_record->address;
            lstrcpynA(start.library, g_record->library, MAX_PATH);
            InterlockedExchange(&g_record->crashed, 0);
            _set_error_mode(_OUT_TO_STDERR);
        }
        return start;
    }
    if (WatcherTurnedOff()) return start;
    char name[64];
    RecordName(GetCurrentProcessId(), name, sizeof(name));
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(RecoveryRecord), name);
    // One made before this shell by someone else is not ours to trust.
    if (mapping != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping);
        mapping = nullptr;
    }
    g_record = mapping != nullptr ? MapRecord(mapping) : nullptr;
    if (g_record == nullptr) {
        Trace("no watcher: the shared record cannot be made (error %lu)", GetLastError());
        return start;
    }
    lstrcpynA(g_record->commandLine, commandLine, sizeof(g_record->commandLine));
    g_watched = StartWatcher(GetCurrentProcessId());
    if (!g_watched) Trace("no watcher: it cannot be started (error %lu)", GetLastError());
    // A failed assertion goes to standard error and ends the shell at once,
    // instead of a box that holds the desktop until someone answers it.
    if (g_watched) _set_error_mode(_OUT_TO_STDERR);
    return start;
}

void DescribeRestart(const RecoveryStart& start, bool leftOut, char* text, int size) {
    LPCSTR base = start.library;
    for (LPCSTR c = start.library; *c != 0; ++c)
        if (*c == '\\' || *c == '/') base = c + 1;
    if (leftOut) {
        snprintf(text, size,
                 "Corvane stopped after a fault in %s (exception 0x%08lX at 0x%08lX) and was "
                 "started again.\n\nThe plugins of %s were left out this time. They stay in your "
                 "bars and are loaded again at the next start.",
                 base, static_cast<unsigned long>(start.code),
                 static_cast<unsigned long>(start.address), base);
    } else {
        snprintf(text, size,
                 "Corvane stopped after a fault (exception 0x%08lX at 0x%08lX%s%s) and was started "
                 "again.",
                 static_cast<unsigned long>(start.code), static_cast<unsigned long>(start.address),
                 base[0] != 0 ? " in " : "", base);
    }
}
