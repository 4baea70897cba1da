// Running a launch item from a menu or a button, as a user chose it.
#ifndef MOSKIN_LAUNCH_RUN_H
#define MOSKIN_LAUNCH_RUN_H

#include <windows.h>

#include "kit/shell_api.h"

// Runs node through tree for message. When it cannot be started, a box in
// front of the window beside (a bar's) tells the user which item and why.
void RunOrTell(ShellTree* tree, const LaunchNode* node, UINT message, HWND beside);

// Whether text is a command the Run dialog would start: a URL, a file or
// folder by its full path, or a program on the path or registered under
// App Paths (environment variables expanded, the words after the program
// being its arguments).
bool IsCommandText(const WCHAR* text);

// Starts text as the Run dialog does; when it cannot, a box in front of the
// window beside tells the user why.
void RunCommandText(const WCHAR* text, HWND beside);

#endif
