// The shell comes back after a crash. The first shell of a logon starts a
// small watcher (corvane.exe again, in its watching mode) and shares a
// record with it; when the shell dies of a fault, its last act is to note
// the fault there, and the watcher starts it again at once. A shell whose
// thread stops answering in a plugin's code is ended by the watcher and
// started again the same way. The new shell skips the configuration check
// and the logon programs, leaves every library that faulted within the
// minute out of its bars for that run and says so. Three crashes within a
// minute and the watcher gives up, saying so. A shell that ends normally,
// is ended by force, or ends with the session, stays ended; so does one
// that faults as it ends, whose library is left out at the next start.
#ifndef CORVANE_RECOVERY_H
#define CORVANE_RECOVERY_H

#include <windows.h>

// The process's own environment may turn the watcher off (a debugger or a
// test then sees the fault as it is).
inline constexpr char kNoRestartVariable[] = "CORVANE_NO_RESTART";

// Libraries left out of one run at most: one per fault the watcher starts
// the shell again after.
inline constexpr int kMostLeftOutLibraries = 3;

// The exit code of a shell the watcher ended as not answering.
inline constexpr DWORD kHungExitCode = 0xC0000194;  // STATUS_POSSIBLE_DEADLOCK

// How long the shell's thread may go without answering before the watcher
// looks whose code it is in: four times the platform's five seconds, after
// which it shows the window as not responding, and more than any start of
// a plugin that finishes takes. The environment variable may set other
// seconds (the tests' own).
inline constexpr DWORD kHungAfterMs = 20000;
inline constexpr char kHungAfterVariable[] = "CORVANE_HUNG_AFTER_SECONDS";

// What the shell learns as it starts.
struct RecoveryStart {
    bool restarted = false;  // started again by the watcher after a fault
    bool hung = false;       // the watcher ended it as not answering
    bool atStop = false;     // the fault came as the last run ended; not started again
    DWORD code = 0;          // the fault's exception code, or the exit code
    DWORD address = 0;       // where it happened, 0 when not known
    // The module holding that address, or empty; wide, as the paths of
    // libraries in folders of any script are.
    WCHAR library[MAX_PATH] = L"";
    // Every library left out of this run: the one above first, then those
    // that faulted before it within the watcher's minute.
    int leftOutCount = 0;
    WCHAR leftOut[kMostLeftOutLibraries][MAX_PATH] = {};
};

// True when commandLine asks for the watching mode.
bool IsWatcherCommandLine(LPCSTR commandLine);
// The watcher's whole run; answers its exit code.
int RunWatcher(LPCSTR commandLine);

// First thing in the shell: sets the crash notes up, reads the record when
// started again, starts the watcher otherwise.
RecoveryStart BeginRecovery(LPCSTR commandLine);

// The shell was asked to end (Win+X, a close, the end of the session) or
// its loop ended: a fault or a hang from here on ends it for good, and its
// library is left out at the next start. The watcher takes the shell's word
// for the end, never its own window's, which any program can send to.
void NoteShellStopping();

// The text the shell started again shows: which library faulted, where,
// and whether its plugins were left out; with offerReload, the question
// whether to load them again now (MB_YESNO). Within size characters.
void DescribeRestart(const RecoveryStart& start, bool leftOut, bool offerReload, WCHAR* text,
                     int size);

#endif
