// corvane.exe's entry point: the real services in the spine's table, and
// the watcher that starts the shell again after a crash.
#include <windows.h>

#include "core/message_loop.h"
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
// program "TaskbarCreated" as it started). When what was left out is what
// the user works the bar with, the box offers to load it again at once.
void TellAboutRestart(HWND parent) {
    PluginManager* plugins = ShellPluginManager();
    const bool essential = plugins != nullptr && plugins->LeftOutEssentials();
    WCHAR text[1200];
    DescribeRestart(g_recovery, LeftOutPlugins() > 0, essential, text, 1200);
    const int answer = MessageBoxW(parent, text, L"Corvane",
                                   (essential ? MB_YESNO : MB_OK) | MB_ICONWARNING);
    if (!essential || answer != IDYES) return;
    plugins = ShellPluginManager();
    if (plugins != nullptr) plugins->ReloadLeftOut();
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
    }
    // Started again after a fault, or after one as the last run ended: the
    // libraries that faulted are left out of this run, and the user is told.
    if (g_recovery.restarted || g_recovery.atStop) {
        table.afterStart = TellAboutRestart;
        for (int i = 0; i < g_recovery.leftOutCount; ++i) LeaveOutLibraryW(g_recovery.leftOut[i]);
        if (g_recovery.leftOutCount == 0) LeaveOutLibraryW(g_recovery.library);
    }
    // From the first ask to end on, a fault ends the shell for good.
    SetQuitNote(NoteShellStopping);
    return static_cast<int>(RunShell(table, instance, commandLine));
}
