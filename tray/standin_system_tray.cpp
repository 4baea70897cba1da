// Stand-in until the real service is built.
#include "core/standin_service.h"
#include "tray/system_tray.h"

ShellService* NewSystemTray() { return NewStandInService(); }
