// Placeholders for services that are not built yet: each answers S_OK to
// Start and Stop and does nothing else, so the spine can run its whole
// lifecycle. Never mistake one for the service it stands in for.
#ifndef CORVANE_STANDIN_SERVICE_H
#define CORVANE_STANDIN_SERVICE_H

#include "kit/shell_api.h"

ShellService* NewStandInService();
// A stand-in desktop: also a ShellWindow, which has no window.
ShellService* NewStandInDesktop();
ShellWindow* StandInDesktopWindow(ShellService* desktop);

#endif
