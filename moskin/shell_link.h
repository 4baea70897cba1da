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
// Whether the shell's records carry their wide forms (its contract's
// revision is CORVANE_WIDE_TEXT_REVISION or later); asked once.
bool ShellHasWideText();
// The wide text of a record's field when the shell has wide text, else
// ansi read as the code page reads it, into buffer (size characters,
// always terminated, cut to fit).
void WideOrAnsi(const WCHAR* wide, const char* ansi, WCHAR* buffer, int size);

// Asks for WM_SHELL_NOTIFICATION with the categories of mask at window.
bool RegisterForNotifications(HWND window, UINT mask);

#endif
