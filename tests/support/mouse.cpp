#include "tests/support/mouse.h"

INPUT MouseMoveInput(POINT at, DWORD buttons) {
    INPUT input = MouseButtonInput(buttons | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE);
    // The platform maps 0..65535 onto the screen; these round up so that the
    // pointer lands on the pixel asked for.
    LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (width > 0) input.mi.dx = (at.x * 65536 + width - 1) / width;
    if (height > 0) input.mi.dy = (at.y * 65536 + height - 1) / height;
    return input;
}

INPUT MouseButtonInput(DWORD buttons) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = buttons;
    return input;
}

UINT SendMouse(const std::vector<INPUT>& events) {
    if (events.empty()) return 0;
    return SendInput(static_cast<UINT>(events.size()), const_cast<INPUT*>(events.data()),
                     sizeof(INPUT));
}
