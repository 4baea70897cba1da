#include "notify/notification_manager.h"

#include <new>

#include "core/service_slots.h"

NotificationManager::NotificationManager() : ownerWindow_(nullptr), head_{0, nullptr, nullptr} {}

HRESULT NotificationManager::Start(HINSTANCE instance, HWND parent) {
    if (instance == nullptr || parent == nullptr) return E_INVALIDARG;
    ownerWindow_ = parent;
    return S_OK;
}

HRESULT NotificationManager::Stop() {
    Registration* entry = head_.next;
    while (entry != nullptr) {
        Registration* next = entry->next;
        delete entry;
        entry = next;
    }
    head_.next = nullptr;
    delete this;
    return S_OK;
}

HRESULT NotificationManager::Register(HWND window, UINT mask) {
    if (mask == 0 && IsWindow(window)) return E_INVALIDARG;
    HRESULT result = S_OK;
    Registration* last = &head_;
    for (Registration* entry = head_.next; entry != nullptr; entry = entry->next) {
        last = entry;
        if (entry->window != window) continue;
        if ((entry->mask & mask) == 0) {
            entry->mask |= mask;
            return S_OK;
        }
        result = S_FALSE;
    }
    if (result == S_FALSE) return S_FALSE;
    Registration* entry = new (std::nothrow) Registration{mask, window, nullptr};
    if (entry == nullptr) return E_OUTOFMEMORY;
    last->next = entry;
    return S_OK;
}

HRESULT NotificationManager::Unregister(HWND, UINT) { return E_NOTIMPL; }

HRESULT NotificationManager::Notify(UINT category, UINT event, LONG index, void* data) {
    if (category == 0) return E_INVALIDARG;
    ShellNotification record = {category, event, index, data};
    LPARAM lParam = reinterpret_cast<LPARAM>(&record);
    if (IsWindow(ownerWindow_)) SendMessageA(ownerWindow_, WM_SHELL_NOTIFICATION, 0, lParam);
    HRESULT result = S_FALSE;
    for (Registration* entry = head_.next; entry != nullptr; entry = entry->next) {
        if ((entry->mask & category) == 0 || !IsWindow(entry->window)) continue;
        SendMessageA(entry->window, WM_SHELL_NOTIFICATION, 0, lParam);
        result = S_OK;
    }
    return result;
}

HRESULT NotificationManager::Tell(UINT message, UINT category, UINT event, LONG index, void* data) {
    if (category == 0 || message == 0) return E_INVALIDARG;
    ShellNotification record = {category, event, index, data};
    HRESULT result = S_FALSE;
    for (Registration* entry = head_.next; entry != nullptr; entry = entry->next) {
        if ((entry->mask & category) == 0 || !IsWindow(entry->window)) continue;
        SendMessageA(entry->window, message, 0, reinterpret_cast<LPARAM>(&record));
        result = S_OK;
    }
    return result;
}

ShellService* NewNotificationManager() { return new (std::nothrow) NotificationManager; }

NotificationManager* ShellNotifications() {
    return static_cast<NotificationManager*>(GetServiceSlot(SLOT_NOTIFICATIONS));
}
