// The programs registered to start at logon.
#ifndef CORVANE_STARTUP_RUNNER_H
#define CORVANE_STARTUP_RUNNER_H

#include <windows.h>

// Starts the RunOnce, Run and Startup-folder programs; returns at once.
HRESULT StartupRunner(HWND window);

#endif
