// The plugin host manager.
#ifndef CORVANE_PLUGIN_MANAGER_H
#define CORVANE_PLUGIN_MANAGER_H

#include "core/shell_api.h"

// A new service object's ShellService face, or null.
ShellService* NewPluginManager();

#endif
