// corvane.exe's entry point: the real services in the spine's table, and
// the watcher that starts the shell again after a crash.
#include <windows.h>

#include "shell/configuration.h"
#include "shell/lifecycle.h"
#include "shell/recovery.h"
#include "desktop/desktop_service.h"
#include "launch/launch_manager.h"
#include "notify/notification_manager.h"
#include "plugins/plugin_library.h"
#include "plugins/plugin_manager.h"
#include "startup/startup_runner.h"
#include "tasks/task_manager.h"
#include "tray/system_tray.h"

namespace {

RecoveryStart g_recovery;

// Started again: the configuration was checked by the first shell.
HRESULT AlreadyChecked() {
    return S_OK;
}

// The user hears what happened once the bars are up (the tray told every
// program "TaskbarCreated" as it started).
void TellAboutRestart(HWND parent) {
    char text[800];
    DescribeRestart(g_recovery, LeftOutPlugins() > 0, text, sizeof(text));
    MessageBoxA(parent, text, "Corvane", MB_OK | MB_ICONWARNING);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    if (IsWatcherCommandLine(commandLine)) return RunWatcher(commandLine);
    g_recovery = BeginRecovery(commandLine);
    ServiceTable table = {
        CheckConfiguration, NewDesktopService, DesktopWindowOf, NewNotificationManager,
        NewTaskManager,     NewSystemTray,     NewLaunchManager, StartupRunner,
        NewPluginManager,   nullptr,
    };
    if (g_recovery.restarted) {
        // No configuration questions and no logon programs a second time.
        table.checkConfiguration = AlreadyChecked;
        table.runStartup = nullptr;
        table.afterStart = TellAboutRestart;
        LeaveOutLibrary(g_recovery.library);
    }
    return static_cast<int>(RunShell(table, instance, commandLine));
}
