// corvane.exe's entry point: the real services in the spine's table.
#include <windows.h>

#include "shell/configuration.h"
#include "shell/lifecycle.h"
#include "desktop/desktop_service.h"
#include "launch/launch_manager.h"
#include "notify/notification_manager.h"
#include "plugins/plugin_manager.h"
#include "startup/startup_runner.h"
#include "tasks/task_manager.h"
#include "tray/system_tray.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    static const ServiceTable table = {
        CheckConfiguration, NewDesktopService, DesktopWindowOf, NewNotificationManager,
        NewTaskManager,     NewSystemTray,     NewLaunchManager, StartupRunner,
        NewPluginManager,
    };
    return static_cast<int>(RunShell(table, instance, commandLine));
}
