#include "core/keyboard_front.h"

namespace {

void CALLBACK Taken(HWND window, UINT, ULONG_PTR step, LRESULT) {
    FrontStep then = reinterpret_cast<FrontStep>(step);
    if (then != nullptr && IsWindow(window)) then(window);
}

// The program answers a sent message while it looks for its next message,
// before it takes the posted one: asked once more, it answers only after it
// has.
void CALLBACK Answered(HWND window, UINT, ULONG_PTR step, LRESULT) {
    if (IsWindow(window)) SendMessageCallbackA(window, WM_NULL, 0, 0, Taken, step);
}

}  // namespace

bool AfterFreshMessage(HWND window, FrontStep then) {
    if (window == nullptr || !IsWindow(window) || !PostMessageA(window, WM_NULL, 0, 0))
        return false;
    return SendMessageCallbackA(window, WM_NULL, 0, 0, Answered, reinterpret_cast<ULONG_PTR>(then)) !=
           FALSE;
}

void TakeFront(HWND window) {
    SetForegroundWindow(window);
    AnnounceFront(window);
}

void AnnounceFront(HWND window) {
    NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF);
}
