#include "tray/tests/tray_harness.h"

#include <stdio.h>

#include "core/service_slots.h"
#include "tests/support/windows.h"

namespace {

// A fault (a read past a payload) ends the test program at once with a
// failure, instead of waiting for a crash dialog nobody answers.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    fprintf(stderr, "crashed: exception 0x%08lX at %p\n",
            static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    fflush(stderr);
    ExitProcess(3);
}

const LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = SetUnhandledExceptionFilter(ReportCrash);

TrayHarness* g_harness = nullptr;

}  // namespace

LRESULT CALLBACK TrayHarness::ReceiverProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    if (message != WM_SHELL_NOTIFICATION || g_harness == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    Heard heard;
    heard.record = *reinterpret_cast<ShellNotification*>(lParam);
    void* data = heard.record.data;
    if (heard.record.category == NOTIFY_CAT_TRAY && data != nullptr) {
        switch (heard.record.event) {
            case NOTIFY_EVT_ADDED:
                heard.node = *static_cast<TrayNode*>(data);
                heard.icon = heard.node.item;
                break;
            case NOTIFY_EVT_CHANGED:
                heard.icon = static_cast<TrayIcon*>(data);
                break;
            case NOTIFY_EVT_REMOVED:
                heard.icon = *static_cast<TrayIcon**>(data);
                break;
        }
    }
    if (heard.icon) {
        heard.window = heard.icon->window;
        heard.id = heard.icon->id;
    }
    // A plugin may read the list from its handler, also while the tray holds its lock.
    if (SystemTray* tray = g_harness->tray_) {
        tray->GetCount(&heard.countDuringDelivery);
        for (LONG index = 0; index < heard.countDuringDelivery; ++index) {
            void* item = nullptr;
            if (tray->GetItem(index, &item) == S_OK && item == heard.icon) heard.listedAt = index;
        }
    }
    g_harness->heard_.push_back(heard);
    return 0;
}

bool TrayHarness::Start(bool startTray) {
    g_harness = this;
    parent_ = MakeTestWindow("TrayTestParent", DefWindowProcA);
    receiver_ = MakeTestWindow("TrayTestReceiver", ReceiverProc);
    if (!parent_ || !receiver_) return false;
    manager_ = new NotificationManager;
    if (manager_->Start(GetModuleHandleA(nullptr), receiver_) != S_OK) return false;
    SetServiceSlot(SLOT_NOTIFICATIONS, manager_);
    tray_ = new SystemTray;
    SetServiceSlot(SLOT_TRAY, tray_);
    if (!startTray) return true;
    return tray_->Start(GetModuleHandleA(nullptr), parent_) == S_OK && tray_->Window() != nullptr;
}

void TrayHarness::Stop() {
    if (tray_) tray_->Stop();
    tray_ = nullptr;
    SetServiceSlot(SLOT_TRAY, nullptr);
    if (manager_) manager_->Stop();
    manager_ = nullptr;
    SetServiceSlot(SLOT_NOTIFICATIONS, nullptr);
    if (receiver_) DestroyWindow(receiver_);
    if (parent_) DestroyWindow(parent_);
    receiver_ = parent_ = nullptr;
    g_harness = nullptr;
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
    LONG count = -1;
    tray_->GetCount(&count);
    return count;
}

LRESULT TrayHarness::SendCopyData(ULONG_PTR identifier, const void* payload, DWORD size) const {
    COPYDATASTRUCT record = {identifier, size, const_cast<void*>(payload)};
    return SendMessageA(tray_->Window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

HICON MakeTestIcon(int size) {
    std::vector<BYTE> andMask(size * size / 8, 0x00), xorMask(size * size / 8, 0xAA);
    return CreateIcon(GetModuleHandleA(nullptr), size, size, 1, 1, andMask.data(), xorMask.data());
}

int IconSize(HICON icon) {
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap = {};
    GetObjectA(info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    return bitmap.bmWidth;
}
