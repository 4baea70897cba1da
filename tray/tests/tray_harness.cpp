/*
 * Starts and stops a tray with its notification manager inside the test process, and gives tests
 * the tray's list and a way to send it messages. Start puts both objects in their service slots,
 * the manager first, and Stop works back from the tray to the windows. Neither object is deleted
 * here: Stop calls the object's own Stop and drops the pointer. The list and send helpers use the
 * tray pointer unchecked, so call them between the two.
 */
#include "tray/tests/tray_harness.h"

#include "core/service_slots.h"
#include "tests/support/crash_report.h"
#include "tests/support/windows.h"

namespace {

const bool g_crashesEndTheProgram = EndProcessOnCrash();

}  // namespace

bool TrayHarness::Start(bool startTray) {
    parent_ = MakeTestWindow("TrayTestParent", DefWindowProcA);
    receiver_ = recorder_.NewWindow();
    if (!parent_ || !receiver_) return false;
    manager_ = new NotificationManager;
    if (manager_->Start(GetModuleHandleA(nullptr), receiver_) != S_OK) return false;
    SetServiceSlot(SLOT_NOTIFICATIONS, manager_);
    tray_ = new SystemTray;
    SetServiceSlot(SLOT_TRAY, tray_);
    recorder_.ReadListDuringDelivery(tray_);
    if (!startTray) return true;
    return tray_->Start(GetModuleHandleA(nullptr), parent_) == S_OK && tray_->Window() != nullptr;
}

void TrayHarness::Stop() {
    recorder_.ReadListDuringDelivery(nullptr);
    // Null after ForgetTray or a Start that failed early; the rest is still taken down.
    if (tray_) tray_->Stop();
    tray_ = nullptr;
    SetServiceSlot(SLOT_TRAY, nullptr);
    if (manager_) manager_->Stop();
    manager_ = nullptr;
    SetServiceSlot(SLOT_NOTIFICATIONS, nullptr);
    if (receiver_) DestroyWindow(receiver_);
    if (parent_) DestroyWindow(parent_);
    receiver_ = parent_ = nullptr;
}

std::vector<TrayIcon*> TrayHarness::Icons() const {
    std::vector<TrayIcon*> icons;
    LONG count = 0;
    tray_->GetCount(&count);
    for (LONG index = 0; index < count; ++index) {
        void* item = nullptr;
        if (tray_->GetItem(index, &item) == S_OK) icons.push_back(static_cast<TrayIcon*>(item));
    }
    return icons;
}

LONG TrayHarness::Count() const {
    // Stays -1 if GetCount writes nothing, so that cannot pass for an empty list.
    LONG count = -1;
    tray_->GetCount(&count);
    return count;
}

LRESULT TrayHarness::SendCopyData(ULONG_PTR identifier, const void* payload, DWORD size) const {
    COPYDATASTRUCT record = {identifier, size, const_cast<void*>(payload)};
    return SendMessageA(tray_->Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

