// A program the startup tests have started: it appends one line to the file
// named by CORVANE_STARTUP_LOG saying who it is, what it was given, when it
// was created and by whom, then ends. With "--hold" among its arguments it
// stays until the event CorvaneStartupRecorderRelease is set.
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "core/scoped.h"
#include "startup/tests/recorder_log.h"

namespace {

std::string Utf8(const WCHAR* wide, int length) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string text(bytes, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, &text[0], bytes, nullptr, nullptr);
    return text;
}

// The arguments as given, without the program's own name, in UTF-8 (the
// same bytes as the code page's for ASCII); padding spaces at the end are
// dropped.
std::string Arguments() {
    const WCHAR* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    std::string arguments = Utf8(line, -1);
    if (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
    while (!arguments.empty() && (arguments.back() == ' ' || arguments.back() == '\t'))
        arguments.pop_back();
    return arguments;
}

// Its own file, in UTF-8.
std::string OwnPath() {
    WCHAR wide[1024];
    DWORD length = GetModuleFileNameW(nullptr, wide, 1024);
    return Utf8(wide, static_cast<int>(length));
}

DWORD ParentId() {
    DWORD parent = 0;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.Valid()) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    return parent;
}

unsigned long long CreationTime() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RecorderEntry entry;
    entry.path = OwnPath();
    entry.arguments = Arguments();
    entry.created = CreationTime();
    entry.parent = ParentId();
    bool hold = entry.arguments.find("--hold") != std::string::npos;
    if (!AppendRecorderEntry(entry)) return 1;
    // Being idle is what lets WinExec return; a held program must get there.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    if (hold) {
        ScopedHandle release(CreateEventA(nullptr, TRUE, FALSE, kRecorderReleaseEvent));
        HANDLE waited = release;
        // The guard only keeps a forgotten program from lingering.
        DWORD deadline = GetTickCount() + 120000;
        while (release.Valid() && GetTickCount() < deadline) {
            DWORD woke = MsgWaitForMultipleObjects(1, &waited, FALSE, 1000, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0) break;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
    }
    return 0;
}
