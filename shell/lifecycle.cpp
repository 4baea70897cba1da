#include "shell/lifecycle.h"

#include <commctrl.h>
#include <objbase.h>
#include <stdio.h>
#include <string.h>

#include "core/message_loop.h"
#include "core/pointer_messages.h"
#include "core/scoped.h"
#include "core/service_slots.h"

static const char kWarning[] =
    "The '%s' service failed to start.\n%s (0x%.8X)\n\n"
    "Corvane will disable this service and continue.";
static const char kFatal[] =
    "The '%s' service failed to start.\n%s (0x%.8X)\n\nCorvane cannot continue.";

static void Report(HWND owner, const char* format, LPCSTR name, LPCSTR reason, HRESULT code,
                   LPCSTR caption, UINT flags) {
    char text[1024];
    snprintf(text, sizeof(text), format, name ? name : "", reason, static_cast<unsigned>(code));
    MessageBoxA(owner, text, caption, flags);
}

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

HRESULT StopShellService(LPCSTR name, ShellService* service) {
    (void)name;
    if (service == nullptr) return S_FALSE;
    return service->Stop();
}

bool SkipsStartupPrograms(LPSTR commandLine) {
    if (commandLine == nullptr) return false;
    for (char* c = commandLine; *c; ++c) {
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
    return strstr(commandLine, "-noauto") != nullptr;
}

namespace {

// Creates a service into its slot and starts it; false when the start failed
// fatally, with *exitResult set to the failure.
bool StartInto(ServiceSlot slot, ShellService* (*create)(), LPCSTR name, HINSTANCE instance,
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

void ClearServiceSlots() {
    for (int slot = 0; slot < SLOT_COUNT; ++slot) SetServiceSlot(static_cast<ServiceSlot>(slot), nullptr);
}

// The desktop background window, which every later service gets as parent.
HWND ShellParentWindow(const ServiceTable& table) {
    ShellWindow* window = table.desktopWindow ? table.desktopWindow(GetServiceSlot(SLOT_DESKTOP)) : nullptr;
    return window ? window->GetWindow() : nullptr;
}

// Starts the services in order, runs the startup programs between the launch
// tree and the plugins, then the message loop. Answers the exit result: the
// quit message's code, or the first fatal start's failure.
HRESULT StartAndRun(const ServiceTable& table, HINSTANCE instance, LPSTR commandLine) {
    HRESULT exitResult = S_OK;
    if (!StartInto(SLOT_DESKTOP, table.newDesktop, "Desktop Service", instance, GetDesktopWindow(),
                   &exitResult))
        return exitResult;
    const HWND parent = ShellParentWindow(table);
    const struct {
        ServiceSlot slot;
        ShellService* (*create)();
        LPCSTR name;
    } before[] = {
        {SLOT_NOTIFICATIONS, table.newNotifications, "Notification Manager"},
        {SLOT_TASKS, table.newTasks, "Task Manager"},
        {SLOT_TRAY, table.newTray, "System Tray"},
        {SLOT_LAUNCH, table.newLaunch, "Launch Manager"},
    };
    for (const auto& service : before) {
        if (!StartInto(service.slot, service.create, service.name, instance, parent, &exitResult))
            return exitResult;
    }
    if (!SkipsStartupPrograms(commandLine) && table.runStartup) table.runStartup(parent);
    if (!StartInto(SLOT_PLUGINS, table.newPlugins, "Plugin Manager", instance, parent, &exitResult))
        return exitResult;
    if (table.afterStart) table.afterStart(parent);
    return RunMessageLoop();
}

// Every slot, in reverse order, whatever happened at start.
void StopAllServices() {
    const struct {
        ServiceSlot slot;
        LPCSTR name;
    } order[] = {
        {SLOT_PLUGINS, "Plugin Manager"}, {SLOT_LAUNCH, "Launch Manager"},
        {SLOT_TRAY, "System Tray"},       {SLOT_TASKS, "Task Manager"},
        {SLOT_NOTIFICATIONS, "Notification Manager"}, {SLOT_DESKTOP, "Desktop"},
    };
    for (const auto& service : order) {
        StopShellService(service.name, GetServiceSlot(service.slot));
        // The object is gone: a message that still reaches the desktop (the
        // end of the session, say) finds no service rather than freed memory.
        SetServiceSlot(service.slot, nullptr);
    }
}

}  // namespace

HRESULT RunShell(const ServiceTable& table, HINSTANCE instance, LPSTR commandLine) {
    ComScope com;
    InitCommonControls();
    ClearServiceSlots();
    HRESULT checked = table.checkConfiguration ? table.checkConfiguration() : S_OK;
    // A configuration that cannot be used starts nothing.
    if (checked < 0) return checked;
    SetShellRun(true);
    // Posted pointer messages go nowhere, whichever loop fetches them.
    FilterPostedPointerMessages();
    HRESULT exitResult = StartAndRun(table, instance, commandLine);
    StopAllServices();
    RemovePostedPointerFilter();
    SetShellRun(false);
    return exitResult;
}
