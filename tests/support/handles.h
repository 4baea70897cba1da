// The handles a process holds, counted from outside: under Wine
// GetProcessHandleCount answers 0 for every process, but the system's table
// of every process's handles is there to read.
#ifndef CORVANE_SUPPORT_HANDLES_H
#define CORVANE_SUPPORT_HANDLES_H

#include <windows.h>

// How many handles process holds; with kind (a handle of this process),
// only those to objects of kind's type (a process handle: handles to
// processes). -1 when the table cannot be read or kind is not in it.
int HandleCountOf(DWORD process, HANDLE kind = nullptr);

#endif
