#include "shell/recovery.h"

#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "core/config_map.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "shell/hang_watch.h"
#include "shell/window_notice_hooks.h"

namespace {

const char kWatchSwitch[] = "-corvane-watch:";
const char kRestartSwitch[] = "-corvane-restarted:";
const WCHAR kWatchSwitchW[] = L"-corvane-watch:";
const WCHAR kRestartSwitchW[] = L"-corvane-restarted:";
const char kRecordPrefix[] = "Local\\CorvaneRecovery.";
const WCHAR kCaption[] = L"Corvane";
const DWORD kCrashWindowMs = 60000;
const int kCrashesToGiveUp = 3;

// Shared by a shell and its watcher (the same program). Paths and the
// command line are wide: the shell may lie in a folder of any script.
struct RecoveryRecord {
    LONG crashed;  // the shell noted a fault before it died
    DWORD code;
    DWORD address;
    WCHAR library[MAX_PATH];
    WCHAR commandLine[1024];  // the first shell's arguments, for every later one
    // Set by the shell when it was asked to end, or its loop ended.
    LONG stopping;
    // Set by the watcher for the shell it starts again: it ended the last
    // one as not answering; the libraries the new one leaves out.
    LONG hung;
    LONG leftOutCount;
    WCHAR leftOut[kMostLeftOutLibraries][MAX_PATH];
};

RecoveryRecord* g_record = nullptr;
bool g_watched = false;

// A name for the record: the first shell's process id.
void RecordName(DWORD id, char* name, int size) {
    snprintf(name, size, "%s%lu", kRecordPrefix, static_cast<unsigned long>(id));
}

// printf into text within size characters, always terminated; strings as
// %ls.
void Format(WCHAR* text, int size, const WCHAR* format, ...) {
    if (size <= 0) return;
    va_list args;
    va_start(args, format);
    const int written = _vsnwprintf(text, static_cast<size_t>(size), format, args);
    va_end(args);
    if (written < 0 || written >= size) text[size - 1] = L'\0';
}

// A value name of the configuration, wide.
void WideName(LPCSTR name, WCHAR* wide, int size) {
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wide, size) == 0) wide[0] = L'\0';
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

// The Windows folder without a trailing separator, read as the shell
// starts: the note of a fault, which may run with little stack left, reads
// no more than it must.
WCHAR g_windows[MAX_PATH] = L"";
UINT g_windowsLength = 0;

void ReadWindowsFolder() {
    UINT folder = GetWindowsDirectoryW(g_windows, MAX_PATH);
    if (folder == 0 || folder >= MAX_PATH) folder = 0;
    if (folder > 0 && g_windows[folder - 1] == L'\\') --folder;
    g_windows[folder] = 0;
    g_windowsLength = folder;
}

// The platform's own libraries: those below the Windows folder. path is
// room for MAX_PATH characters that the module's path is read into (the
// fault record's, not the stack).
bool IsPlatformModule(HMODULE module, WCHAR* path) {
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    const UINT folder = g_windowsLength;
    if (length == 0 || length >= MAX_PATH || folder == 0) return false;
    return length > folder && path[folder] == L'\\' &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, static_cast<int>(folder), g_windows,
                          static_cast<int>(folder)) == CSTR_EQUAL;
}

// The nearest caller on the stack from stackPointer up that is neither the
// platform's nor the program's own: what handed the platform (the C
// library, say) the bad pointer, or called abort. Return addresses are
// among the stack's words; the first one in such a library is taken.
const void* NearestOtherCaller(ULONG_PTR stackPointer, WCHAR* path) {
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
        if (module != nullptr && module != program && !IsPlatformModule(module, path)) return word;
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
    if ((module == nullptr && address == nullptr) ||
        (module != nullptr && IsPlatformModule(module, record->library))) {
        if (const void* caller = NearestOtherCaller(stackPointer, record->library)) {
            module = ModuleAt(caller);
            if (address == nullptr)
                record->address = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(caller));
        }
    }
    // The checks above used the field for their paths.
    record->library[0] = 0;
    if (module != nullptr) {
        DWORD length = GetModuleFileNameW(module, record->library, MAX_PATH);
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

// The program's own path, wide: its folder may be of any script. False
// when it does not fit.
bool ProgramPath(WCHAR* program) {
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    return length != 0 && length < MAX_PATH;
}

bool StartWatcher(DWORD shellId) {
    WCHAR program[MAX_PATH];
    if (!ProgramPath(program)) return false;
    WCHAR commandLine[MAX_PATH + 64];
    Format(commandLine, MAX_PATH + 64, L"\"%ls\" %ls%lu", program, kWatchSwitchW,
           static_cast<unsigned long>(shellId));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// ---------------------------------------------------------------------------
// The watcher.

// The watcher's window lets the session end (it is told like any top-level
// window) but decides nothing: any program can send it the session's
// messages. Whether the shell went with the session is the shell's word,
// noted in the record when its own desktop heard the end.
LRESULT CALLBACK WatcherWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) return 0;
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

DWORD HungAfterMs() {
    char value[16];
    DWORD length = GetEnvironmentVariableA(kHungAfterVariable, value, sizeof(value));
    if (length == 0 || length >= sizeof(value)) return kHungAfterMs;
    const unsigned long seconds = strtoul(value, nullptr, 10);
    return seconds > 0 && seconds < 3600 ? static_cast<DWORD>(seconds * 1000) : kHungAfterMs;
}

// Waits for the process to end, serving the watcher's window meanwhile and
// asking the shell's thread once a second whether it still answers. A shell
// hung in a plugin's code is ended here, with the hang noted in the record
// as its fault (the plugin's library, where its thread was).
void WaitForEnd(HANDLE process, DWORD processId, RecoveryRecord* record) {
    HangWatch watch(process, processId, HungAfterMs());
    DWORD lastCheck = GetTickCount();
    for (;;) {
        DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, 250, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) return;
        if (woke == WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        if (GetTickCount() - lastCheck < 1000) continue;
        lastCheck = GetTickCount();
        HangBlame blame;
        if (!watch.Check(&blame)) continue;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return;
        record->code = kHungExitCode;
        record->address = blame.address;
        lstrcpynW(record->library, blame.library, MAX_PATH);
        record->hung = 1;
        InterlockedExchange(&record->crashed, 1);
        TerminateProcess(process, kHungExitCode);
        WaitForSingleObject(process, 10000);
        return;
    }
}

// A fault (or hang) as the shell ended: it stays ended, and the next start
// leaves its library out, once.
void KeepForNextStart(const RecoveryRecord& record) {
    if (record.library[0] == 0) return;
    ScopedKey key;
    if (key.Create(HKEY_CURRENT_USER, kRecoveryPath, KEY_WRITE) != ERROR_SUCCESS) return;
    WCHAR name[64];
    WideName(kRecoveryLibraryValue, name, 64);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(record.library),
                   static_cast<DWORD>(lstrlenW(record.library) * sizeof(WCHAR)));
    const struct {
        LPCSTR name;
        DWORD value;
    } numbers[] = {{kRecoveryCodeValue, record.code},
                   {kRecoveryAddressValue, record.address},
                   {kRecoveryHungValue, record.hung != 0 ? 1u : 0u}};
    for (const auto& number : numbers)
        RegSetValueExA(key, number.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number.value),
                       sizeof(number.value));
}

// What the last run kept for this start (KeepForNextStart), taken once.
bool TakeKeptForNextStart(RecoveryStart* start) {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kRecoveryPath, KEY_READ) != ERROR_SUCCESS) return false;
    WCHAR library[MAX_PATH] = L"";
    WCHAR name[64];
    WideName(kRecoveryLibraryValue, name, 64);
    DWORD type = REG_NONE, size = sizeof(library) - sizeof(WCHAR);
    const bool found = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(library),
                                        &size) == ERROR_SUCCESS &&
                       type == REG_SZ;
    size /= sizeof(WCHAR);
    library[size < MAX_PATH ? size : MAX_PATH - 1] = 0;
    DWORD numbers[3] = {};
    const LPCSTR names[3] = {kRecoveryCodeValue, kRecoveryAddressValue, kRecoveryHungValue};
    for (int i = 0; i < 3; ++i) {
        DWORD value = 0, valueSize = sizeof(value);
        type = REG_NONE;
        if (RegQueryValueExA(key, names[i], nullptr, &type, reinterpret_cast<BYTE*>(&value),
                             &valueSize) == ERROR_SUCCESS &&
            type == REG_DWORD && valueSize == sizeof(value))
            numbers[i] = value;
    }
    key.Reset(nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, kRecoveryPath);
    if (!found || library[0] == 0) return false;
    start->atStop = true;
    start->hung = numbers[2] != 0;
    start->code = numbers[0];
    start->address = numbers[1];
    lstrcpynW(start->library, library, MAX_PATH);
    lstrcpynW(start->leftOut[0], library, MAX_PATH);
    start->leftOutCount = 1;
    return true;
}

const WCHAR* FileNameOf(const WCHAR* path) {
    const WCHAR* base = path;
    for (const WCHAR* c = path; *c != 0; ++c)
        if (*c == L'\\' || *c == L'/') base = c + 1;
    return base;
}

HANDLE StartShellAgain(const RecoveryRecord& record, DWORD firstId, DWORD* processId) {
    WCHAR program[MAX_PATH];
    if (!ProgramPath(program)) return nullptr;
    constexpr int kRoom = MAX_PATH + sizeof(record.commandLine) / sizeof(WCHAR) + 64;
    WCHAR commandLine[kRoom];
    Format(commandLine, kRoom, L"\"%ls\" %.*ls %ls%lu", program,
           static_cast<int>(sizeof(record.commandLine) / sizeof(WCHAR)), record.commandLine,
           kRestartSwitchW, static_cast<unsigned long>(firstId));
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    *processId = process.dwProcessId;
    return process.hProcess;
}

// What follows the program's name in a command line, as WinMain's command
// line is cut from the process's.
LPCWSTR ArgumentsOf(LPCWSTR commandLine) {
    if (commandLine == nullptr) return L"";
    LPCWSTR c = commandLine;
    if (*c == L'"') {
        for (++c; *c != 0 && *c != L'"'; ++c) {
        }
        if (*c == L'"') ++c;
    } else {
        while (*c > L' ') ++c;
    }
    while (*c != 0 && *c <= L' ') ++c;
    return c;
}

}  // namespace

bool IsWatcherCommandLine(LPCSTR commandLine) {
    return commandLine != nullptr && strstr(commandLine, kWatchSwitch) != nullptr;
}

int RunWatcher(LPCSTR commandLine) {
    const DWORD firstId = NumberAfter(commandLine, kWatchSwitch);
    HANDLE shell = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ |
                                   PROCESS_TERMINATE,
                               FALSE, firstId);
    char name[64];
    RecordName(firstId, name, sizeof(name));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    RecoveryRecord* record = mapping != nullptr ? MapRecord(mapping) : nullptr;
    if (shell == nullptr || record == nullptr) return 1;
    // Set for every shell it watches, removed when it ends.
    WindowNoticeHooks notices;
    notices.Start(MakeWatcherWindow());

    // The faults within the counting window: when, and in which library.
    struct Crash {
        DWORD at;
        WCHAR library[MAX_PATH];
    };
    Crash crashes[kCrashesToGiveUp] = {};
    int count = 0;
    DWORD shellId = firstId;
    for (;;) {
        WaitForEnd(shell, shellId, record);
        DWORD exitCode = 0;
        GetExitCodeProcess(shell, &exitCode);
        CloseHandle(shell);
        const bool noted = record->crashed != 0;
        if (!noted && !LooksLikeCrash(exitCode)) return 0;
        if (!noted) {
            record->code = exitCode;
            record->address = 0;
            record->library[0] = 0;
        }
        // Ending as asked (with the session too): it stays ended, without
        // that library next time.
        if (record->stopping != 0) {
            KeepForNextStart(*record);
            return 0;
        }
        const DWORD now = GetTickCount();
        int recent = 0;
        for (int i = 0; i < count; ++i)
            if (now - crashes[i].at < kCrashWindowMs) crashes[recent++] = crashes[i];
        count = recent;
        if (count + 1 >= kCrashesToGiveUp) {
            WCHAR text[600];
            Format(text, 600,
                   L"Corvane stopped after a fault %d times within a minute and was not started "
                   L"again.\n\nThe last fault: exception 0x%08lX at 0x%08lX%ls%.*ls.",
                   kCrashesToGiveUp, static_cast<unsigned long>(record->code),
                   static_cast<unsigned long>(record->address),
                   record->library[0] != 0 ? L" in " : L"", MAX_PATH - 1, record->library);
            MessageBoxW(nullptr, text, kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
            return 0;
        }
        crashes[count].at = now;
        lstrcpynW(crashes[count].library, record->library, MAX_PATH);
        ++count;
        // Every library that faulted within the window stays out, the last
        // first: two that fault in turn would otherwise bring each other back.
        record->leftOutCount = 0;
        for (int i = count - 1; i >= 0; --i) {
            if (crashes[i].library[0] == 0 || record->leftOutCount == kMostLeftOutLibraries) continue;
            bool twice = false;
            for (LONG j = 0; j < record->leftOutCount; ++j)
                twice = twice || lstrcmpiW(FileNameOf(record->leftOut[j]),
                                           FileNameOf(crashes[i].library)) == 0;
            if (!twice) lstrcpynW(record->leftOut[record->leftOutCount++], crashes[i].library, MAX_PATH);
        }
        shell = StartShellAgain(*record, firstId, &shellId);
        if (shell == nullptr) {
            MessageBoxW(nullptr, L"Corvane stopped after a fault and could not be started again.",
                        kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
            return 0;
        }
    }
}

RecoveryStart BeginRecovery(LPCSTR commandLine) {
    RecoveryStart start;
    ReadWindowsFolder();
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
            start.hung = g_record->hung != 0;
            start.code = g_record->code;
            start.address = g_record->address;
            lstrcpynW(start.library, g_record->library, MAX_PATH);
            const LONG count = g_record->leftOutCount;
            for (LONG i = 0; i < count && i < kMostLeftOutLibraries; ++i)
                lstrcpynW(start.leftOut[start.leftOutCount++], g_record->leftOut[i], MAX_PATH);
            g_record->hung = 0;
            g_record->stopping = 0;
            InterlockedExchange(&g_record->crashed, 0);
            _set_error_mode(_OUT_TO_STDERR);
        }
        return start;
    }
    // A fault as the last run ended leaves its library out of this one.
    TakeKeptForNextStart(&start);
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
    // The arguments as the process was given them, wide: they may name
    // files of any script.
    lstrcpynW(g_record->commandLine, ArgumentsOf(GetCommandLineW()),
              sizeof(g_record->commandLine) / sizeof(WCHAR));
    g_watched = StartWatcher(GetCurrentProcessId());
    if (!g_watched) Trace("no watcher: it cannot be started (error %lu)", GetLastError());
    // A failed assertion goes to standard error and ends the shell at once,
    // instead of a box that holds the desktop until someone answers it.
    if (g_watched) _set_error_mode(_OUT_TO_STDERR);
    return start;
}

void NoteShellStopping() {
    if (g_record != nullptr) InterlockedExchange(&g_record->stopping, 1);
}

void DescribeRestart(const RecoveryStart& start, bool leftOut, bool offerReload, WCHAR* text,
                     int size) {
    LPCWSTR base = FileNameOf(start.library);
    // The libraries left out, by their file names: "A.dll", "A.dll and B.dll".
    WCHAR names[3 * MAX_PATH] = L"";
    for (int i = 0; i < start.leftOutCount; ++i) {
        const int used = lstrlenW(names);
        Format(names + used, 3 * MAX_PATH - used, L"%ls%ls",
               i == 0 ? L"" : (i + 1 == start.leftOutCount ? L" and " : L", "),
               FileNameOf(start.leftOut[i]));
    }
    if (names[0] == 0) lstrcpynW(names, base, 3 * MAX_PATH);
    const WCHAR* again = offerReload
                             ? L"\n\nWithout them the bar has no start button, no task buttons or no "
                               L"notification area. Load them again now? (No leaves them out until "
                               L"Corvane starts next time.)"
                             : L" They stay in your bars and are loaded again at the next start.";
    if (leftOut) {
        WCHAR what[MAX_PATH + 96];
        if (start.hung)
            Format(what, MAX_PATH + 96, L"stopped answering in %ls (at 0x%08lX)", base,
                   static_cast<unsigned long>(start.address));
        else
            Format(what, MAX_PATH + 96, L"%ls after a fault in %ls (exception 0x%08lX at 0x%08lX)",
                   start.atStop ? L"ended" : L"stopped", base, static_cast<unsigned long>(start.code),
                   static_cast<unsigned long>(start.address));
        Format(text, size, L"Corvane %ls%ls.\n\nThe plugins of %ls were left out this time.%ls", what,
               start.atStop ? L" as it was closing last time"
                            : (start.hung ? L" and was ended and started again" : L" and was started again"),
               names, again);
    } else if (start.atStop) {
        Format(text, size, L"Corvane %ls (%ls0x%08lX%ls%ls) as it was closing last time.",
               start.hung ? L"stopped answering" : L"ended after a fault",
               start.hung ? L"at " : L"exception ",
               static_cast<unsigned long>(start.hung ? start.address : start.code),
               base[0] != 0 ? L" in " : L"", base);
    } else if (start.hung) {
        Format(text, size, L"Corvane stopped answering (at 0x%08lX%ls%ls) and was ended and started again.",
               static_cast<unsigned long>(start.address), base[0] != 0 ? L" in " : L"", base);
    } else {
        Format(text, size,
               L"Corvane stopped after a fault (exception 0x%08lX at 0x%08lX%ls%ls) and was started "
               L"again.",
               static_cast<unsigned long>(start.code), static_cast<unsigned long>(start.address),
               base[0] != 0 ? L" in " : L"", base);
    }
}
