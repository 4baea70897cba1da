// The six process-wide service slots, one per service, in start order.
#ifndef CORVANE_SERVICE_SLOTS_H
#define CORVANE_SERVICE_SLOTS_H

#include "kit/shell_api.h"

enum ServiceSlot {
    SLOT_DESKTOP = 0,
    SLOT_NOTIFICATIONS,
    SLOT_TASKS,
    SLOT_TRAY,
    SLOT_LAUNCH,
    SLOT_PLUGINS,
    SLOT_COUNT
};

// Each slot holds the service object's ShellService face (for the desktop,
// its second interface), or null when the object was never created or its
// allocation failed. Written once by the entry point as each object is made.
ShellService* GetServiceSlot(ServiceSlot slot);
void SetServiceSlot(ServiceSlot slot, ShellService* service);

#endif
