/* A caller in plain C of the kit header (kit_from_c.c): the bar's slots
   called through the raw table, and the kit's constants as C sees them. */
#ifndef VARNET_TESTS_KIT_FROM_C_H
#define VARNET_TESTS_KIT_FROM_C_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

HRESULT CBar_Create(void* host, HWND parent, LONG x, LONG y);
HWND CBar_GetWindow(void* host);
LRESULT CBar_SendMessage(void* host, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CBar_PostMessage(void* host, UINT message, WPARAM wParam, LPARAM lParam);
HRESULT CBar_AddPlugin(void* host, void* record);
HRESULT CBar_RemovePlugin(void* host, void* record);
HRESULT CBar_Destroy(void* host);

/* HOST_MSG_LAYOUT, PLUGIN_MSG_EDGE, PLUGIN_SIZE_FILL, WM_SHELL_NOTIFICATION,
   the two categories, the three events, then the sizes of ShellNotification,
   LaunchNode, TaskItem, TrayIcon, TrayNode and PluginRecord, then
   PLUGIN_MSG_DPICHANGED, CORVANE_CONTRACT_REVISION and WM_DPICHANGED. */
extern const long kKitValues[];
extern const int kKitValueCount;
/* The C header's NotificationEntry. */
void* CNotificationEntry(UINT message, const void* notification);

#ifdef __cplusplus
}
#endif

#endif
