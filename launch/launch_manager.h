// The launch tree service.
#ifndef CORVANE_LAUNCH_MANAGER_H
#define CORVANE_LAUNCH_MANAGER_H

#include "core/shell_api.h"

// A new service object's ShellService face, or null.
ShellService* NewLaunchManager();

#endif
