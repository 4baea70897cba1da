// The system tray service.
#ifndef CORVANE_SYSTEM_TRAY_H
#define CORVANE_SYSTEM_TRAY_H

#include "core/shell_api.h"

// A new service object's ShellService face, or null.
ShellService* NewSystemTray();

#endif
