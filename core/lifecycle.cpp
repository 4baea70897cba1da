/*
 * Runs the shell from start to stop: a configuration check, then the services in a fixed order,
 * each made by a creator from the caller's table, then the message loop, then the stops in reverse
 * order. A negative check ends the run before any service is created. A service goes into its slot
 * before it is started, so the stop pass reaches it even when its start failed. One fatal start
 * skips the later starts and the loop, but not the stops.
 */
#include "core/lifecycle.h"

#include <commctrl.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include "core/service_slots.h"

static const char kWarning[] =
    "The '%s' service failed to start.\n%s (0x%.8X)\n\n"
    "Corvane will disable this service and continue.";
static const char kFatal[] =
    "The '%s' service failed to start.\n%s (0x%.8X)\n\nCorvane cannot continue.";

static void Report(HWND owner, const char* format, LPCSTR name, LPCSTR reason, HRESULT code,
                   LPCSTR caption, UINT flags) {
    char text[1024];
    // The cast makes the code print as eight hexadecimal digits: E_ACCESSDENIED shows as
    // 0x80070005. A text longer than the buffer is cut and still terminated.
    snprintf(text, sizeof(text), format, name ? name : "", reason, static_cast<unsigned>(code));
    MessageBoxA(owner, text, caption, flags);
}

// A null service counts as E_OUTOFMEMORY, so a failed creation takes the fatal path.
// E_ACCESSDENIED becomes S_FALSE after a warning, which callers read as success; any other failure
// is answered as E_FAIL, its own code appearing only in the box.
HRESULT StartShellService(LPCSTR name, ShellService* service, HINSTANCE instance, HWND parent) {
    HRESULT result = E_OUTOFMEMORY;
    if (service != nullptr) {
        result = service->Start(instance, parent);
        if (result >= 0) return result;
        if (result == E_ACCESSDENIED) {
            Report(parent, kWarning, name, "Another application is currently providing this service.",
                   result, "Warning", MB_ICONWARNING);
            return S_FALSE;
        }
    }
    LPCSTR reason = "An unknown error occured.";
    if (result == E_OUTOFMEMORY) reason = "Your system is running low on memory or resources.";
    else if (result == E_INVALIDARG) reason = "An invalid argument was passed to the service.";
    Report(parent, kFatal, name, reason, result, "Fatal Error", MB_ICONERROR);
    return E_FAIL;
}

// Null answers S_FALSE, so the slot of a service that was never created can be passed here.
HRESULT StopShellService(LPCSTR name, ShellService* service) {
    (void)name;
    if (service == nullptr) return S_FALSE;
    return service->Stop();
}

// Lowercases the caller's buffer in place, ASCII letters only, so "-NoAuto" matches. The search is
// for a substring, so the option may stand anywhere in the line.
bool SkipsStartupPrograms(LPSTR commandLine) {
    if (commandLine == nullptr) return false;
    for (char* c = commandLine; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
    return strstr(commandLine, "-noauto") != nullptr;
}

// Creates a service into its slot and starts it; true while the start may go on.
static bool StartInto(ServiceSlot slot, ShellService* (*create)(), LPCSTR name, HINSTANCE instance,
                      HWND parent, HRESULT* exitResult) {
    ShellService* service = create ? create() : nullptr;
    SetServiceSlot(slot, service);
    HRESULT result = StartShellService(name, service, instance, parent);
    if (result < 0) {
        *exitResult = result;
        return false;
    }
    return true;
}

static HRESULT RunMessageLoop() {
    MSG message;
    // GetMessage answers -1 on failure; that must end the loop, not spin it.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return message.message == WM_QUIT ? static_cast<HRESULT>(message.wParam) : E_FAIL;
}

HRESULT RunShell(const ServiceTable& table, HINSTANCE instance, LPSTR commandLine) {
    CoInitialize(nullptr);
    InitCommonControls();
    // Services not reached by a start that is cut short must read as null in the stop pass.
    for (int slot = 0; slot < SLOT_COUNT; ++slot) SetServiceSlot(static_cast<ServiceSlot>(slot), nullptr);

    HRESULT exitResult = table.checkConfiguration ? table.checkConfiguration() : S_OK;
    if (exitResult >= 0) {
        // A success other than S_OK from the check must not become the exit code.
        exitResult = S_OK;
        HWND parent = GetDesktopWindow();
        if (StartInto(SLOT_DESKTOP, table.newDesktop, "Desktop Service", instance, parent, &exitResult)) {
            ShellService* desktop = GetServiceSlot(SLOT_DESKTOP);
            ShellWindow* window = table.desktopWindow ? table.desktopWindow(desktop) : nullptr;
            // Later services, their error boxes and the startup programs get the desktop service's
            // window as parent, or null when the table supplies none; only the desktop service
            // itself starts under the platform's desktop window.
            parent = window ? window->GetWindow() : nullptr;
            if (StartInto(SLOT_NOTIFICATIONS, table.newNotifications, "Notification Manager", instance,
                          parent, &exitResult) &&
                StartInto(SLOT_TASKS, table.newTasks, "Task Manager", instance, parent, &exitResult) &&
                StartInto(SLOT_TRAY, table.newTray, "System Tray", instance, parent, &exitResult) &&
                StartInto(SLOT_LAUNCH, table.newLaunch, "Launch Manager", instance, parent, &exitResult)) {
                if (!SkipsStartupPrograms(commandLine) && table.runStartup) table.runStartup(parent);
                if (StartInto(SLOT_PLUGINS, table.newPlugins, "Plugin Manager", instance, parent,
                              &exitResult)) {
                    exitResult = RunMessageLoop();
                }
            }
        }
        // Every slot is visited in reverse order, whatever happened above.
        StopShellService("Plugin Manager", GetServiceSlot(SLOT_PLUGINS));
        StopShellService("Launch Manager", GetServiceSlot(SLOT_LAUNCH));
        StopShellService("System Tray", GetServiceSlot(SLOT_TRAY));
        StopShellService("Task Manager", GetServiceSlot(SLOT_TASKS));
        StopShellService("Notification Manager", GetServiceSlot(SLOT_NOTIFICATIONS));
        StopShellService("Desktop", GetServiceSlot(SLOT_DESKTOP));
    }
    CoUninitialize();
    return exitResult;
}
