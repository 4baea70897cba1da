#include "varnet/tests/kit_from_c.h"

#include "kit/corvane_plugin.h"

/* The C header's NotificationEntry, for the C++ test to compare. */
void* CNotificationEntry(UINT message, const void* notification) {
    return NotificationEntry(message, (const ShellNotification*)notification);
}

HRESULT CBar_Create(void* host, HWND parent, LONG x, LONG y) {
    /* In C the object is passed explicitly as the slot's first argument, which C++ does by itself. */
    PluginHost* bar = (PluginHost*)host;
    return bar->vtbl->Create(bar, parent, x, y);
}

HWND CBar_GetWindow(void* host) {
    return PluginHost_GetWindow((PluginHost*)host);
}

LRESULT CBar_SendMessage(void* host, UINT message, WPARAM wParam, LPARAM lParam) {
    return PluginHost_SendMessage((PluginHost*)host, message, wParam, lParam);
}

BOOL CBar_PostMessage(void* host, UINT message, WPARAM wParam, LPARAM lParam) {
    return PluginHost_PostMessage((PluginHost*)host, message, wParam, lParam);
}

HRESULT CBar_AddPlugin(void* host, void* record) {
    PluginHost* bar = (PluginHost*)host;
    return bar->vtbl->AddPlugin(bar, (PluginRecord*)record);
}

HRESULT CBar_RemovePlugin(void* host, void* record) {
    PluginHost* bar = (PluginHost*)host;
    return bar->vtbl->RemovePlugin(bar, (PluginRecord*)record);
}

HRESULT CBar_Destroy(void* host) {
    PluginHost* bar = (PluginHost*)host;
    return bar->vtbl->Destroy(bar);
}

const long kKitValues[] = {
    HOST_MSG_LAYOUT,
    PLUGIN_MSG_EDGE,
    PLUGIN_SIZE_FILL,
    WM_SHELL_NOTIFICATION,
    NOTIFY_CAT_TASKS,
    NOTIFY_CAT_TRAY,
    NOTIFY_EVT_CHANGED,
    NOTIFY_EVT_ADDED,
    NOTIFY_EVT_REMOVED,
    sizeof(ShellNotification),
    sizeof(LaunchNode),
    sizeof(TaskItem),
    sizeof(TrayIcon),
    sizeof(TrayNode),
    sizeof(PluginRecord),
    PLUGIN_MSG_DPICHANGED,
    CORVANE_CONTRACT_REVISION,
    WM_DPICHANGED,
    HOST_MSG_ORDER,
    PLUGIN_MSG_ROWS,
    NOTIFY_EVT_ATTENTION,
};
/* Taken from the array itself, so it follows when entries are added. */
const int kKitValueCount = sizeof(kKitValues) / sizeof(kKitValues[0]);
