// What the tray benchmarks set up: the tray started on a desktop window as
// the shell starts it, a floor window to compare it with, and a client
// program in another process, asked while this thread's windows are served;
// or the whole shell.
#ifndef CORVANE_TRAY_BENCH_SESSION_H
#define CORVANE_TRAY_BENCH_SESSION_H

#include <windows.h>

#include <string>

#include "tests/support/child_process.h"

class NotificationManager;
class SystemTray;

struct BenchSession {
    HWND desktop = nullptr;
    HWND floor = nullptr;
    NotificationManager* notifications = nullptr;
    SystemTray* tray = nullptr;
    ChildProcess client;
};

// Moves Wine's tray out of the way, makes the windows "<prefix>Desktop" and
// "<prefix>Floor" (served by floorProc), starts the notifications and the
// tray, and starts clientProgram. Prints why under the name bench and
// answers false when any of it failed.
bool StartBenchSession(const char* bench, const char* prefix, WNDPROC floorProc,
                       const char* clientProgram, BenchSession* session);

// Sends a command to the client and serves this thread's windows with a
// plain message loop until the reply is in, as the shell's loop would.
std::string AskServing(ChildProcess& client, const std::string& line);

// Tells the client to exit, waits for it, and stops the tray and the
// notifications.
void EndBenchSession(BenchSession* session);

// The whole shell instead: corvane.exe with the configuration the prefix
// holds, once its bar shows the notification area.
struct WholeShell {
    ChildProcess shell;
    HWND tray = nullptr;  // its "Shell_TrayWnd"
};
// Moves Wine's tray out of the way and starts the shell; prints why under
// the name bench and answers false when it did not come up.
bool StartWholeShell(const char* bench, WholeShell* whole);
// Closes the shell's desktop window and waits for it to end.
void EndWholeShell(WholeShell* whole);

#endif
