/*
 * Keeps pointer-carrying messages that were posted from reaching a window procedure, through a
 * hook on the calling thread, and tells sends of the window's own thread from those of others.
 */
#include "core/pointer_messages.h"

namespace {

HHOOK g_filter = nullptr;

// The hook may change the message before the loop receives it, so the record is blanked in place
// and the next hook sees the blanked one.
LRESULT CALLBACK PostedMessageFilter(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && lParam != 0) {
        MSG* message = reinterpret_cast<MSG*>(lParam);
        // Nothing the platform or a control does posts one of these.
        if (IsPointerMessage(message->message)) {
            message->message = WM_NULL;
            message->wParam = 0;
            message->lParam = 0;
        }
    }
    return CallNextHookEx(g_filter, code, removal, lParam);
}

}  // namespace

bool IsPointerMessage(UINT message) {
    switch (message) {
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HELP:
        return true;
    default:
        return false;
    }
}

bool SentFromOwnThread() {
    // A posted message gives this same answer, so the check relies on the filter being set.
    return InSendMessageEx(nullptr) == ISMEX_NOSEND;
}

bool FilterPostedPointerMessages() {
    // A repeated call keeps the one hook already set.
    if (g_filter != nullptr) return true;
    g_filter = SetWindowsHookExA(WH_GETMESSAGE, PostedMessageFilter, nullptr, GetCurrentThreadId());
    return g_filter != nullptr;
}

void RemovePostedPointerFilter() {
    if (g_filter != nullptr) UnhookWindowsHookEx(g_filter);
    g_filter = nullptr;
}
