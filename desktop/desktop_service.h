// The desktop background window service.
#ifndef CORVANE_DESKTOP_SERVICE_H
#define CORVANE_DESKTOP_SERVICE_H

#include "core/shell_api.h"

// A new DesktopService's ShellService face, or null.
ShellService* NewDesktopService();
// The ShellWindow face of the object whose ShellService face is given.
ShellWindow* DesktopWindowOf(ShellService* desktop);

#endif
