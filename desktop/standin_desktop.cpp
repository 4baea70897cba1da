// Stand-in until the desktop service is built.
#include "core/standin_service.h"
#include "desktop/desktop_service.h"

ShellService* NewDesktopService() { return NewStandInDesktop(); }
ShellWindow* DesktopWindowOf(ShellService* desktop) { return StandInDesktopWindow(desktop); }
