// Where Execute hands its SHELLEXECUTEINFOW record to the platform. Tests
// put a recorder here to see the record; everything else uses the default.
#ifndef CORVANE_SHELL_EXECUTE_SEAM_H
#define CORVANE_SHELL_EXECUTE_SEAM_H

#include <windows.h>
#include <shellapi.h>

using ShellExecuteFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW* info);

// ShellExecuteExW unless a test replaced it.
extern ShellExecuteFunction g_launchShellExecute;

// True under Wine, whose explorer.exe opens no namespace folder: its own
// programs stand in for the ones it has, and the others are left out.
bool LaunchUnderWine();

#endif
