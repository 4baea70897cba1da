// The configuration check run before any service starts.
#ifndef CORVANE_CONFIGURATION_H
#define CORVANE_CONFIGURATION_H

#include <windows.h>

// Answers a negative result when the shell must not start.
HRESULT CheckConfiguration();

#endif
