// Stand-in until the startup runner is built: starts nothing.
#include "startup/startup_runner.h"

HRESULT StartupRunner(HWND) { return S_OK; }
