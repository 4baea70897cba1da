#include "core/pointer_messages.h"

namespace {

HHOOK g_filter = nullptr;

struct RefusedPost {
    UINT message;
    PostedMessageTarget to;
};
const int kMostRefused = 16;
RefusedPost g_refused[kMostRefused];
int g_refusedCount = 0;

// A tooltip control's own messages (TTM_*) take the address of a record of
// the caller's, or change what the tips show; the libraries send them to
// the tooltips they make, nothing posts them.
bool IsTooltipRequest(HWND window, UINT message) {
    if (message < WM_USER || message >= WM_APP || window == nullptr) return false;
    char name[32];
    return GetClassNameA(window, name, sizeof(name)) > 0 && lstrcmpiA(name, "tooltips_class32") == 0;
}

LRESULT CALLBACK PostedMessageFilter(int code, WPARAM removal, LPARAM lParam) {
    if (code == HC_ACTION && lParam != 0) {
        MSG* message = reinterpret_cast<MSG*>(lParam);
        // Nothing the platform or a control does posts one of these.
        if (IsPointerMessage(message->message) || IsRefusedPost(message->hwnd, message->message) ||
            IsTooltipRequest(message->hwnd, message->message)) {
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

namespace {

// The last send the watch saw delivered on its thread.
struct SeenSend {
    HWND window;
    UINT message;
    LPARAM lParam;
    bool fromHere;
};
HHOOK g_sendWatch = nullptr;
DWORD g_sendWatchThread = 0;
int g_sendWatchCount = 0;
SeenSend g_seen = {};

// Runs before the window procedure of every send to the thread's windows;
// sameThread is the platform's own word on where the send came from.
LRESULT CALLBACK SendWatch(int code, WPARAM sameThread, LPARAM lParam) {
    if (code == HC_ACTION && lParam != 0) {
        const CWPSTRUCT* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
        g_seen = SeenSend{call->hwnd, call->message, call->lParam, sameThread != 0};
    }
    return CallNextHookEx(g_sendWatch, code, sameThread, lParam);
}

}  // namespace

bool SentFromOwnThread(HWND window, UINT message, LPARAM lParam) {
    if (InSendMessageEx(nullptr) == ISMEX_NOSEND) return true;
    if (g_sendWatch == nullptr || g_sendWatchThread != GetCurrentThreadId()) return false;
    // The message is the last one seen only while no other send came after
    // it; taken once, so that a later post of the same numbers is no send.
    const SeenSend seen = g_seen;
    g_seen = SeenSend{};
    return seen.fromHere && seen.window == window && seen.message == message &&
           seen.lParam == lParam;
}

bool WatchSends() {
    if (g_sendWatch != nullptr) {
        if (g_sendWatchThread != GetCurrentThreadId()) return false;
        ++g_sendWatchCount;
        return true;
    }
    g_sendWatch = SetWindowsHookExA(WH_CALLWNDPROC, SendWatch, nullptr, GetCurrentThreadId());
    if (g_sendWatch == nullptr) return false;
    g_sendWatchThread = GetCurrentThreadId();
    g_sendWatchCount = 1;
    return true;
}

void UnwatchSends() {
    if (g_sendWatch == nullptr || --g_sendWatchCount > 0) return;
    UnhookWindowsHookEx(g_sendWatch);
    g_sendWatch = nullptr;
    g_sendWatchThread = 0;
    g_seen = SeenSend{};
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
    g_refusedCount = 0;
}

bool RefusePostedMessage(UINT message, PostedMessageTarget to) {
    if (message == 0) return false;
    for (int i = 0; i < g_refusedCount; ++i) {
        if (g_refused[i].message == message && g_refused[i].to == to) return true;
    }
    if (g_refusedCount == kMostRefused) return false;
    g_refused[g_refusedCount++] = RefusedPost{message, to};
    return true;
}

bool IsRefusedPost(HWND window, UINT message) {
    for (int i = 0; i < g_refusedCount; ++i) {
        if (g_refused[i].message != message) continue;
        if (g_refused[i].to == nullptr || g_refused[i].to(window)) return true;
    }
    return false;
}
