// Moskin.dll, Corvane's standard plugins: what the library's parts share.
#ifndef MOSKIN_MOSKIN_H
#define MOSKIN_MOSKIN_H

#include <windows.h>

#include "kit/shell_api.h"

// The plugins DllGetObject makes, by index.
enum MoskinIndex : LONG {
    MOSKIN_CLOCK = 0,         // the clock alone
    MOSKIN_TRAY_ICONS = 1,    // the tray's icons without the clock
    MOSKIN_TASK_BUTTONS = 2,  // one button per task
    MOSKIN_TRAY = 3,          // the tray's icons with the clock at the right end
    MOSKIN_QUICK_LAUNCH = 4,  // one small button per "Quick Launch" item
    MOSKIN_START = 5,         // the start button and its menu
    MOSKIN_SHOW_DESKTOP = 6,  // minimizes every window, and brings them back
    MOSKIN_INDEX_COUNT
};

// The library's own module handle.
HINSTANCE MoskinModule();

// A new plugin object, or null when memory runs out.
ShellPlugin* NewClockPlugin();
ShellPlugin* NewTrayPlugin(bool withClock);
ShellPlugin* NewTaskButtonsPlugin();
ShellPlugin* NewQuickLaunchPlugin();
ShellPlugin* NewStartButtonPlugin();
ShellPlugin* NewShowDesktopPlugin();

// Window classes of the library, registered on first use under the
// library's module. They go when the last plugin object goes, so that the
// library can be unloaded and loaded again at another address.
bool UseWindowClass(const char* name, WNDPROC procedure, UINT style);
void PluginObjectMade();
void PluginObjectGone();

// An object that serves the messages of windows created with it as their
// creation parameter (core/window_object.h). It stays alive while one of
// its messages is being handled: Retire frees it at once or when the
// outermost message returns.
class WindowHandler {
public:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    WindowHandler() = default;
    virtual ~WindowHandler() = default;
    WindowHandler(const WindowHandler&) = delete;
    WindowHandler& operator=(const WindowHandler&) = delete;

    virtual LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Frees the object now, or after the message in progress.
    void Retire();
    bool Retired() const { return retired_; }

private:
    int depth_ = 0;
    bool retired_ = false;
};

#endif
