// The programs registered to start at logon.
#ifndef CORVANE_STARTUP_RUNNER_H
#define CORVANE_STARTUP_RUNNER_H

#include <windows.h>

// Starts the RunOnce, Run and Startup-folder programs, in that order, and
// deletes the RunOnce values once they have been started. window owns every
// program opened from a Startup folder. Returns at once: nothing waits for the
// programs. Always S_OK.
HRESULT StartupRunner(HWND window);

// Starts the data of every value of root\keyPath as a command line, read
// and started wide. Values whose name or data do not fit the buffers are
// skipped; a missing key is nothing to do.
void RunRegistryValues(HKEY root, LPCSTR keyPath);
// Deletes every value of root\keyPath. Always comes to an end: a value that
// cannot be deleted is stepped past, the others still go.
void DeleteRegistryValues(HKEY root, LPCSTR keyPath);
// Opens with window as owner every program file of folder: the entries
// whose extension is .exe, .lnk, .com, .bat or .cmd in any letter case.
// Names are read and opened wide, so a file of any script opens itself.
void RunStartupFolder(HWND window, LPCWSTR folder);
// The same for an ANSI folder path, as the code page reads it.
void RunStartupFolder(HWND window, LPCSTR folder);

#endif
