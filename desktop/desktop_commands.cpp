// The desktop's commands: the five Windows-key hotkeys (exit, new host, Run,
// shut down, log off), the hotkeys of the launch tree that arrive here, and
// the context menu. Not built yet: the desktop registers no hotkey, a
// WM_HOTKEY or right-button release is not acted on and answers 0.
#include "desktop/desktop_service.h"

// To come: add the five global atoms and register their hotkeys, MOD_WIN.
void DesktopService::RegisterHotkeys() {}

// To come: unregister the five hotkeys, then delete their atoms.
void DesktopService::UnregisterHotkeys() {}

// To come: the five desktop hotkeys, and every other one handed on to the
// launch tree.
LRESULT DesktopService::HandleHotkey(HWND window, WPARAM wParam, LPARAM lParam) {
    (void)window;
    (void)wParam;
    (void)lParam;
    return 0;
}

// To come: build and track the desktop menu at (x, y) and act on the choice.
LRESULT DesktopService::ShowDesktopMenu(int x, int y) {
    (void)x;
    (void)y;
    return 0;
}
