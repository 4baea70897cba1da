// The shell as the plugins meet it, inside the test program: the
// notification manager, the task list and the tray in their service slots,
// the program's exports, a real bar from Varnet.dll, and plugins of
// Moskin.dll loaded and attached the way the shell does it. What the tests
// look at afterwards they read as any other program would: child windows,
// their texts and places, the screen, and the helper programs' reports.
#ifndef MOSKIN_TESTS_STAGE_H
#define MOSKIN_TESTS_STAGE_H

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/scoped.h"
#include "kit/shell_api.h"
#include "tests/support/child_process.h"

class Stage {
public:
    Stage() = default;
    ~Stage() { Close(); }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The services the plugins read, started in the shell's order: the
    // desktop (STAGE_DESKTOP; its window is then every service's parent),
    // notifications and tasks always, the tray and the launch tree when asked.
    enum : unsigned { STAGE_TRAY = 1, STAGE_LAUNCH = 2, STAGE_DESKTOP = 4 };
    bool StartServices(unsigned services = STAGE_TRAY);
    // A bar at x, y (screen coordinates) under the stage's parent window.
    bool OpenBar(LONG x = 0, LONG y = 0);
    // Loads "Moskin.dll,<index>[,arguments]" into the bar and attaches it;
    // the bar lays out once every plugin is in (Layout).
    ShellPlugin* AddPlugin(LONG index, LPCSTR arguments = nullptr);
    void Layout();
    // Everything in reverse order: plugins, bar, services.
    void Close();

    HWND Parent() const { return parent_; }
    HWND Bar() const;
    PluginHost* Host() const { return host_; }
    ShellList* Tasks() const;
    ShellList* Tray() const;

private:
    HWND parent_ = nullptr;
    HMODULE varnet_ = nullptr;
    PluginHost* host_ = nullptr;
    std::vector<PluginRecord*> records_;
    bool services_ = false;
    std::optional<ComScope> com_;
    bool ownParent_ = false;
};

// A helper program (task_windows, tray_client) talked to while this
// thread keeps serving its windows.
class Helper {
public:
    bool Start(const std::string& program);
    std::string Ask(const std::string& line);
    void Exit();
    DWORD Id() const { return child_.Id(); }

private:
    ChildProcess child_;
};

std::string Decimal(HWND window);
HWND ParseWindow(const std::string& text);

// A child window as another program reads it.
struct ChildWindow {
    HWND window;
    std::string className;
    std::string text;
    RECT rect;  // on the screen
    bool visible;
};
// The children of parent of className (all when null), in z-order.
std::vector<ChildWindow> ChildrenOf(HWND parent, const char* className = nullptr);
// Only those shown, ordered left to right.
std::vector<ChildWindow> ShownChildrenOf(HWND parent, const char* className);
std::vector<std::string> Texts(const std::vector<ChildWindow>& children);

// Real input through SendInput.
POINT CenterOf(const RECT& rect);
void MoveMouse(POINT at);
void Click(POINT at, bool right = false);
void DoubleClick(POINT at);

// Rests the pointer at at and answers the text of the tooltip that shows
// within a few seconds, or "" when none does.
std::string TooltipAt(POINT at);

// The screen's pixels inside rect, row by row.
std::vector<COLORREF> ScreenPixels(const RECT& rect);



// Writes the screen (or rect of it) as a .bmp file, for a person to look at.
bool SaveScreenBitmap(const std::string& path, const RECT* rect = nullptr);
#endif
