// Running a launch item from a menu or a button, as a user chose it.
#ifndef MOSKIN_LAUNCH_RUN_H
#define MOSKIN_LAUNCH_RUN_H

#include <windows.h>

#include "kit/shell_api.h"

// Runs node through tree for message. When it cannot be started, a box in
// front of the window beside (a bar's) tells the user which item and why.
void RunOrTell(ShellTree* tree, const LaunchNode* node, UINT message, HWND beside);

#endif
