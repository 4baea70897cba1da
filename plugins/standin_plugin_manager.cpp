// Stand-in until the real service is built.
#include "core/standin_service.h"
#include "plugins/plugin_manager.h"

ShellService* NewPluginManager() { return NewStandInService(); }
