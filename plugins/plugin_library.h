// Loading the libraries the configuration names: the host library and the
// plugin libraries.
#ifndef CORVANE_PLUGIN_LIBRARY_H
#define CORVANE_PLUGIN_LIBRARY_H

#include <windows.h>

// Loads name with the platform's search restricted to the program's folder,
// the system folder and the folders the program added; never the current
// folder or the path, where anyone may have put a library of that name. A
// fully qualified name must lie inside the program's or the system folder;
// it is loaded from there, and the libraries it imports are found beside it
// as well. A name that climbs out through "..", a network name (UNC,
// WebDAV) and one that depends on the current drive are refused with a
// trace line and ERROR_BAD_PATHNAME. Where the platform lacks the search
// flags (Windows 7 without its update), LoadLibraryByFullPath loads it.
// Null on failure, with the thread's last error set. Names and folders are
// taken wide, so that they may be named in any script; an ANSI name is read
// as the code page reads it.
HMODULE LoadConfiguredLibrary(LPCWSTR name);
HMODULE LoadConfiguredLibrary(LPCSTR name);

// The same refusals, then the library by its full name: a bare or relative
// name from the program's folder, else from the system folder, each
// library's imports looked for beside it first; the current folder is taken
// out of the search. ERROR_MOD_NOT_FOUND when neither folder holds it.
HMODULE LoadLibraryByFullPath(LPCWSTR name);
HMODULE LoadLibraryByFullPath(LPCSTR name);

// A library that faulted (or hung) in the shell's last runs: the plugins of
// any library of that file name are not loaded in this run (a load answers
// ERROR_ACCESS_DISABLED_BY_POLICY as a result code). Each call adds one, up
// to kMostLeftOut; null or empty takes every one back in. File names are
// compared wide, so that two names of one length in a script the code page
// lacks are never taken for each other; an ANSI name is read as the code
// page reads it.
constexpr int kMostLeftOut = 4;
void LeaveOutLibraryW(LPCWSTR path);
void LeaveOutLibrary(LPCSTR path);
// Takes the library of that file name back in for the rest of the run.
void TakeBackLibraryW(LPCWSTR name);
void TakeBackLibrary(LPCSTR name);
// True when name (a plugin reference's library part) is one left out.
bool IsLeftOutW(LPCWSTR name);
bool IsLeftOut(LPCSTR name);
// The same, counting it as a plugin left out.
bool IsLeftOutLibraryW(LPCWSTR name);
bool IsLeftOutLibrary(LPCSTR name);
// Plugins not loaded because of it so far.
LONG LeftOutPlugins();

// The checked load of a plugin library as a plugin's load makes it:
// LoadConfiguredLibrary, after the refusal of a library left out. S_OK with
// *library set (the caller frees it), or the failure as a result code.
HRESULT LoadPluginLibraryW(LPCWSTR name, HMODULE* library);
HRESULT LoadPluginLibrary(LPCSTR name, HMODULE* library);

// The thread's last error as a result code; E_FAIL when the platform gave
// none, so that a failure never reads as success.
HRESULT LastErrorResult();

#endif
