// Stand-in until the real service is built.
#include "core/standin_service.h"
#include "launch/launch_manager.h"

ShellService* NewLaunchManager() { return NewStandInService(); }
