/*
 * Keeps a linked list of windows, each with a mask of the categories it wants, and sends every
 * notification to those whose mask matches. Sends are synchronous, so a receiver may register
 * windows or cause another notification while the list is being walked. For that reason a dead
 * entry only has its window set to null, and Sweep frees it once walking_ is back at zero. The
 * list starts at head_, a dummy entry inside the object that is never freed.
 */
#include "notify/notification_manager.h"

#include <new>

#include "core/pointer_messages.h"
#include "core/service_slots.h"

namespace {

// Finds the manager through its service slot at each call, so once the slot is empty the answer is
// simply no.
bool HearsNotifications(HWND window) {
    const NotificationManager* manager = ShellNotifications();
    return manager != nullptr && manager->IsNotified(window);
}

}  // namespace

NotificationManager::NotificationManager()
    : ownerWindow_(nullptr), head_{0, nullptr, nullptr, 0}, walking_(0) {}

HRESULT NotificationManager::Start(HINSTANCE instance, HWND parent) {
    if (instance == nullptr || parent == nullptr) return E_INVALIDARG;
    ownerWindow_ = parent;
    // Both carry a record of this thread's and are only ever sent from it:
    // a posted one is another program's number.
    RefusePostedMessage(WM_SHELL_NOTIFICATION, HearsNotifications);
    RefusePostedMessage(RegisterWindowMessageA(SHELL_TASK_CHANGE_MESSAGE), nullptr);
    return S_OK;
}

// Frees the entries and then the object itself, so it has to come from new and cannot be used
// afterwards.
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
        // A handle of a window that is gone may name a new window by now:
        // the old entry is not that window's.
        if (entry->window != nullptr && !StillThere(entry)) entry->window = nullptr;
        if (entry->window != window || window == nullptr) continue;
        // An entry with mask 1 asked for 6 becomes 7 and gives S_OK. An entry with 3 asked for 6
        // shares a bit, stays 3 and gives S_FALSE.
        if ((entry->mask & mask) == 0) {
            entry->mask |= mask;
            return S_OK;
        }
        result = S_FALSE;
    }
    if (result == S_FALSE) return S_FALSE;
    // Thread 0 marks a window that does not exist; StillThere refuses it, so a later walk drops
    // the entry.
    const DWORD thread = IsWindow(window) ? GetWindowThreadProcessId(window, nullptr) : 0;
    Registration* entry = new (std::nothrow) Registration{mask, window, nullptr, thread};
    if (entry == nullptr) return E_OUTOFMEMORY;
    last->next = entry;
    // Only after linking: last may itself be a dead entry, which Sweep frees. An entry added
    // during a send is at the end, so that walk still reaches it.
    Sweep();
    return S_OK;
}

HRESULT NotificationManager::Unregister(HWND, UINT) { return E_NOTIMPL; }

// The owner window hears everything first, whatever the masks, but does not count in the result:
// S_FALSE means that no registered window was sent it. The record is on the stack, which works
// only because SendMessage returns after the receiver is done.
HRESULT NotificationManager::Notify(UINT category, UINT event, LONG index, void* data) {
    if (category == 0) return E_INVALIDARG;
    ShellNotification record = {category, event, index, data};
    LPARAM lParam = reinterpret_cast<LPARAM>(&record);
    if (IsWindow(ownerWindow_)) SendMessageA(ownerWindow_, WM_SHELL_NOTIFICATION, 0, lParam);
    return SendToEntries(WM_SHELL_NOTIFICATION, record);
}

HRESULT NotificationManager::Tell(UINT message, UINT category, UINT event, LONG index, void* data) {
    if (category == 0 || message == 0) return E_INVALIDARG;
    ShellNotification record = {category, event, index, data};
    return SendToEntries(message, record);
}

HRESULT NotificationManager::SendToEntries(UINT message, const ShellNotification& record) {
    const LPARAM lParam = reinterpret_cast<LPARAM>(&record);
    HRESULT result = S_FALSE;
    // A count and not a flag, since sends can nest: only the outermost walk brings it to zero and
    // lets Sweep free entries. Until then entry->next stays readable after each send.
    ++walking_;
    for (Registration* entry = head_.next; entry != nullptr; entry = entry->next) {
        if (entry->window == nullptr) continue;
        // Tested before each send: the message carries a pointer into the
        // shell, which only the window that asked for it may be given.
        if (!StillThere(entry)) {
            entry->window = nullptr;
            continue;
        }
        if ((entry->mask & record.category) == 0) continue;
        SendMessageA(entry->window, message, 0, lParam);
        result = S_OK;
    }
    --walking_;
    Sweep();
    return result;
}

// A handle reused by another thread's window fails the comparison of threads.
bool NotificationManager::StillThere(const Registration* entry) {
    return entry->thread != 0 && IsWindow(entry->window) &&
           GetWindowThreadProcessId(entry->window, nullptr) == entry->thread;
}

void NotificationManager::Sweep() {
    if (walking_ != 0) return;
    Registration* previous = &head_;
    while (Registration* entry = previous->next) {
        if (entry->window != nullptr) {
            previous = entry;
            continue;
        }
        previous->next = entry->next;
        // previous stays where it is, so the entry that moved up is tested next.
        delete entry;
    }
}

LONG NotificationManager::RegistrationCount() const {
    LONG count = 0;
    for (const Registration* entry = head_.next; entry != nullptr; entry = entry->next) ++count;
    return count;
}

bool NotificationManager::IsNotified(HWND window) const {
    // Refused first, because dead entries hold null and would match it.
    if (window == nullptr) return false;
    if (window == ownerWindow_) return true;
    for (const Registration* entry = head_.next; entry != nullptr; entry = entry->next)
        if (entry->window == window) return true;
    return false;
}

ShellService* NewNotificationManager() { return new (std::nothrow) NotificationManager; }

NotificationManager* ShellNotifications() {
    // The cast relies on this slot holding no other class; an empty slot gives null.
    return static_cast<NotificationManager*>(GetServiceSlot(SLOT_NOTIFICATIONS));
}
