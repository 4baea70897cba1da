/*
 * Keeps the service pointers in one static table, without owning or locking them.
 */
#include "core/service_slots.h"

static ShellService* g_slots[SLOT_COUNT];

ShellService* GetServiceSlot(ServiceSlot slot) {
    if (slot < 0 || slot >= SLOT_COUNT) return nullptr;
    return g_slots[slot];
}

void SetServiceSlot(ServiceSlot slot, ShellService* service) {
    // An index outside 0 to 5 is dropped silently.
    if (slot >= 0 && slot < SLOT_COUNT) g_slots[slot] = service;
}
