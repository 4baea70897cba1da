#include "desktop/session_end.h"

#include "core/top_level_list.h"
#include "core/trace.h"

namespace {

// Programs asked in one round at most; later ones are left to the platform.
const int kMostPrograms = 128;
// A program showing its own question (save the document?) answers when the
// user does; one that has not taken messages for 5 s counts as hung at once.
const UINT kAnswerWait = 10 * 60 * 1000;
const UINT kEndWait = 30000;
const DWORD kExitWait = 2000;

struct AskedProgram {
    DWORD id;
    // Held from the question on: the process told the end is the one asked,
    // even should its id be given to another meanwhile. Null when it could
    // not be opened (it is then only told).
    HANDLE process;
};

AskedProgram g_asked[kMostPrograms];
int g_askedCount = 0;
// A round is under way: a second question meanwhile is refused; the
// platform giving up meanwhile (its user cancelled while a program still
// asks) ends the round, and the programs asked hear it at its end.
bool g_asking = false;
bool g_givenUp = false;

void ForgetAsked() {
    for (int i = 0; i < g_askedCount; ++i)
        if (g_asked[i].process != nullptr) CloseHandle(g_asked[i].process);
    g_askedCount = 0;
}

// A top-level window the platform asks, and its process: not message-only,
// not a thread's input-method window (a process with no other window is not
// asked at all).
bool AskedWindow(HWND window, DWORD* process) {
    if (GetAncestor(window, GA_PARENT) != GetDesktopWindow()) return false;
    char name[8] = "";
    if (GetClassNameA(window, name, sizeof(name)) > 0 && lstrcmpiA(name, "IME") == 0) return false;
    *process = 0;
    GetWindowThreadProcessId(window, process);
    return *process != 0;
}

// The programs the platform asks after this one, in its order: those with
// a window that it asks and a greater process id, not the desktop's own.
int ProgramsAfterShell(DWORD* ids, int most) {
    TopLevelList list;
    list.Take();
    const DWORD own = GetCurrentProcessId();
    DWORD desktop = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktop);
    int count = 0;
    for (UINT place = 0; place < list.Count(); ++place) {
        DWORD id = 0;
        if (!AskedWindow(list.At(place), &id) || id <= own || id == desktop) continue;
        int at = 0;
        while (at < count && ids[at] < id) ++at;
        if ((at < count && ids[at] == id) || count == most) continue;
        for (int i = count; i > at; --i) ids[i] = ids[i - 1];
        ids[at] = id;
        ++count;
    }
    return count;
}

enum class Answer { kAgreed, kRefused, kHung, kNoWindow };

// Sends message to every window of process that the platform would send it
// to; with a question, stops at the first window that says no.
Answer SendToProgram(DWORD process, UINT message, WPARAM wParam, LPARAM lParam, UINT wait) {
    TopLevelList list;
    list.Take();
    bool sent = false;
    for (UINT place = 0; place < list.Count(); ++place) {
        const HWND window = list.At(place);
        DWORD id = 0;
        if (!AskedWindow(window, &id) || id != process) continue;
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, wait,
                                 &answer)) {
            if (!IsWindow(window)) continue;
            return Answer::kHung;
        }
        sent = true;
        if (message == WM_QUERYENDSESSION && answer == 0) return Answer::kRefused;
    }
    return sent ? Answer::kAgreed : Answer::kNoWindow;
}

}  // namespace

bool PlatformEndsProgramsOneByOne() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

BOOL AskProgramsAfterShell(LPARAM lParam) {
    if (g_asking) return FALSE;
    ForgetAsked();
    if (!PlatformEndsProgramsOneByOne()) return TRUE;
    g_asking = true;
    g_givenUp = false;
    DWORD ids[kMostPrograms];
    const int count = ProgramsAfterShell(ids, kMostPrograms);
    BOOL agreed = TRUE;
    for (int i = 0; i < count && agreed && !g_givenUp; ++i) {
        AskedProgram& program = g_asked[g_askedCount++];
        program.id = ids[i];
        program.process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ids[i]);
        switch (SendToProgram(ids[i], WM_QUERYENDSESSION, 0, lParam, kAnswerWait)) {
            case Answer::kAgreed:
                break;
            case Answer::kRefused:
                Trace("end of session: process %lu refused", ids[i]);
                agreed = FALSE;
                break;
            case Answer::kHung:
                // The platform asks it after the shell, and offers to end it.
                Trace("end of session: process %lu does not answer", ids[i]);
                [[fallthrough]];
            case Answer::kNoWindow:
                if (program.process != nullptr) CloseHandle(program.process);
                --g_askedCount;
                break;
        }
    }
    g_asking = false;
    if (g_givenUp) {
        EndProgramsAsked(false, lParam);
        return FALSE;
    }
    return agreed;
}

void EndProgramsAsked(bool ending, LPARAM lParam) {
    if (g_asking) {
        if (!ending) g_givenUp = true;
        return;
    }
    for (int i = 0; i < g_askedCount; ++i) {
        AskedProgram& program = g_asked[i];
        // One that ended meanwhile left its id to whoever comes next.
        if (program.process != nullptr && WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0)
            continue;
        SendToProgram(program.id, WM_ENDSESSION, ending ? TRUE : FALSE, lParam, kEndWait);
        // As the platform does once a program heard that the session ends.
        if (ending && program.process != nullptr) {
            TerminateProcess(program.process, 0);
            WaitForSingleObject(program.process, kExitWait);
        }
    }
    ForgetAsked();
}
