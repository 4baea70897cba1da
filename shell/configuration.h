// The configuration check run before any service starts.
#ifndef CORVANE_CONFIGURATION_H
#define CORVANE_CONFIGURATION_H

#include <windows.h>

// Compares the stored configuration version with this release's and writes
// the defaults when there is none, or when the user agrees to replace one of
// another release. S_OK when the configuration is usable; E_FAIL when the
// user declined; the registry's error when the root or "Plugins" key could
// not be created. A negative answer has been shown to the user. Exported from
// corvane.exe under this name.
extern "C" HRESULT WINAPI DllRegisterServer();

// The check as the shell's start calls it: DllRegisterServer. Answers a
// negative result when the shell must not start.
HRESULT CheckConfiguration();

#endif
