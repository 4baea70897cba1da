// The shell comes back after a crash. The first shell of a logon starts a
// small watcher (corvane.exe again, in its watching mode) and shares a
// record with it; when the shell dies of a fault, its last act is to note
// the fault there, and the watcher starts it again at once. The new shell
// skips the configuration check and the logon programs, leaves the library
// that faulted out of its bars for that run and says so. Three crashes
// within a minute and the watcher gives up, saying so. A shell that ends
// normally, is ended by force, or ends with the session, stays ended.
#ifndef CORVANE_RECOVERY_H
#define CORVANE_RECOVERY_H

#include <windows.h>

// The process's own environment may turn the watcher off (a debugger or a
// test then sees the fault as it is).
inline constexpr char kNoRestartVariable[] = "CORVANE_NO_RESTART";

// What the shell learns as it starts.
struct RecoveryStart {
    bool restarted = false;  // started again by the watcher after a fault
    DWORD code = 0;          // the fault's exception code, or the exit code
    DWORD address = 0;       // where it happened, 0 when not known
    char library[MAX_PATH] = "";  // the module holding that address, or empty
};

// True when commandLine asks for the watching mode.
bool IsWatcherCommandLine(LPCSTR commandLine);
// The watcher's whole run; answers its exit code.
int RunWatcher(LPCSTR commandLine);

// First thing in the shell: sets the crash notes up, reads the record when
// started again, starts the watcher otherwise.
RecoveryStart BeginRecovery(LPCSTR commandLine);

// The text the shell started again shows: which library faulted, where,
// and whether its plugins were left out.
void DescribeRestart(const RecoveryStart& start, bool leftOut, char* text, int size);

#endif
