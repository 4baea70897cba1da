// Running a launch item from a menu or a button, as a user chose it.
#ifndef MOSKIN_LAUNCH_RUN_H
#define MOSKIN_LAUNCH_RUN_H

#include <windows.h>

#include "kit/shell_api.h"

// Runs node through tree for message. When it cannot be started, a box in
// front of the window beside (a bar's) tells the user which item and why.
void RunOrTell(ShellTree* tree, const LaunchNode* node, UINT message, HWND beside);

#include "moskin/pod_array.h"

// The names of the programs the platform starts by name alone: those in the
// folders it searches (the program's own, the current one, the system's,
// the path's) of the kinds it runs, and those registered under App Paths.
class ProgramNames {
public:
    // Reads them afresh; false when memory ran out (fewer are known then).
    bool Read();
    // Whether name (with or without its kind) is one of them.
    bool Has(const WCHAR* name) const;

private:
    bool Add(const WCHAR* name, int length);
    PodArray<WCHAR> text_;
    PodArray<int> starts_;  // sorted by name once read
};

// Whether text is a command the Run dialog would start: a URL, a file or
// folder by its full path, or a program of names (environment variables
// expanded, the words after the program being its arguments).
bool IsCommandText(const WCHAR* text, const ProgramNames& names);

// Starts text as the Run dialog does; when it cannot, a box in front of the
// window beside tells the user why.
void RunCommandText(const WCHAR* text, HWND beside);

#endif
