// Loading the libraries the configuration names: the host library and the
// plugin libraries.
#ifndef CORVANE_PLUGIN_LIBRARY_H
#define CORVANE_PLUGIN_LIBRARY_H

#include <windows.h>

// Loads name with the platform's search restricted to the program's folder,
// the system folder and the folders the program added; never the current
// folder or the path, where anyone may have put a library of that name. A
// fully qualified name is loaded from where it points, and the libraries it
// imports are found beside it as well. Null on failure, with the thread's
// last error set.
HMODULE LoadConfiguredLibrary(LPCSTR name);

// The thread's last error as a result code; E_FAIL when the platform gave
// none, so that a failure never reads as success.
HRESULT LastErrorResult();

#endif
