// The shell's spine: creating, starting and stopping the six services around
// the one message loop.
#ifndef CORVANE_LIFECYCLE_H
#define CORVANE_LIFECYCLE_H

#include "kit/shell_api.h"

// What the spine creates and calls. The executable fills it with the real
// services; tests fill it with their own.
struct ServiceTable {
    HRESULT (*checkConfiguration)();
    // Each constructor answers the new object's ShellService face, or null
    // when the object could not be allocated. Construction touches nothing
    // outside the object.
    ShellService* (*newDesktop)();
    // The desktop object's ShellWindow face, given its ShellService face.
    ShellWindow* (*desktopWindow)(ShellService* desktop);
    ShellService* (*newNotifications)();
    ShellService* (*newTasks)();
    ShellService* (*newTray)();
    ShellService* (*newLaunch)();
    HRESULT (*runStartup)(HWND window);
    ShellService* (*newPlugins)();
    // Run once every service has started, before the loop; may be null.
    void (*afterStart)(HWND parent);
};

// Starts one service and reports a failed start to the user. Answers the
// service's own success, S_FALSE for a service disabled after
// E_ACCESSDENIED, or E_FAIL after a fatal failure.
HRESULT StartShellService(LPCSTR name, ShellService* service, HINSTANCE instance, HWND parent);
// S_FALSE for a null service, else the answer of its Stop.
HRESULT StopShellService(LPCSTR name, ShellService* service);

// True when the command line asks to skip the startup programs. Lower-cases
// commandLine in place.
bool SkipsStartupPrograms(LPSTR commandLine);

// The whole run, entry to exit: answers the exit result.
HRESULT RunShell(const ServiceTable& table, HINSTANCE instance, LPSTR commandLine);

#endif
