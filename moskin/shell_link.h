// The shell as a plugin reaches it: the functions the program that loaded
// the library exports, found by name in that program.
#ifndef MOSKIN_SHELL_LINK_H
#define MOSKIN_SHELL_LINK_H

#include "kit/shell_api.h"

struct ShellFunctions {
    GetShellListProc getShellList;
    GetShellTreeProc getShellTree;
    ShellRegisterProc shellRegister;
};

// Looked up once; a function the program does not export is null.
const ShellFunctions& Shell();

// The list of that name ("task", "tray"), or null.
ShellList* ShellListNamed(LPCSTR name);
// The tree of that name ("launch"), or null.
ShellTree* ShellTreeNamed(LPCSTR name);
// Asks for WM_SHELL_NOTIFICATION with the categories of mask at window.
bool RegisterForNotifications(HWND window, UINT mask);

#endif
