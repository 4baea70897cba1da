// The desktop background window service: a borderless full-screen window at
// the bottom of the z-order that paints the wallpaper, and the work area.
#ifndef CORVANE_DESKTOP_SERVICE_H
#define CORVANE_DESKTOP_SERVICE_H

#include "desktop/earlier_windows.h"
#include "kit/shell_api.h"

inline constexpr char kDesktopClassName[] = "DesktopBackgroundClass";
inline constexpr char kDesktopWindowTitle[] = "Corvane :: Desktop Window";
// The desktop's hidden window that takes the keyboard while the desktop is
// in front (see KeepKeyboardOff).
inline constexpr char kDesktopKeysClassName[] = "DesktopKeysClass";

// True when window is the desktop window desktop or its keyboard window: the
// desktop is in front.
bool IsDesktopFront(HWND desktop, HWND window);

class DesktopService final : public ShellWindow, public ShellService {
public:
    DesktopService();

    // ShellWindow
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    HWND GetWindow() override;
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ShellService. Start creates and shows the window and applies the
    // configured work area: S_OK, or E_OUTOFMEMORY when the window class
    // cannot be registered. Stop gives the whole screen back as work area and
    // destroys the object; the window stays until the process ends.
    HRESULT Start(HINSTANCE instance, HWND parent) override;
    HRESULT Stop() override;

    // The screen size as last recorded: at Start and on a display change.
    LONG ScreenWidth() const { return screenWidth_; }
    LONG ScreenHeight() const { return screenHeight_; }

private:
    void PlaceAtBottom(UINT flags);
    void MakeKeysWindow();
    LRESULT Paint(HWND window);
    LRESULT KeepAtBottom(WINDOWPOS* position);
    // Hands the activation the window was just given on to its keyboard
    // window.
    void KeepKeyboardOff(WPARAM activation);
    LRESULT DisplayChanged(LPARAM lParam);
    // Ends the shell's message loop.
    static void Quit();

    // Desktop commands: the Windows-key hotkeys and the context menu.
    void RegisterHotkeys();
    void UnregisterHotkeys();
    LRESULT HandleHotkey(HWND window, WPARAM wParam, LPARAM lParam);
    LRESULT ShowDesktopMenu(int x, int y);
    // The menu asked for from the keyboard.
    LRESULT ShowDesktopMenuFromKeys();
    // Win+E.
    void OpenFileManager();

    HWND window_;
    HWND keys_;  // the keyboard window, owned by window_
    HINSTANCE instance_;
    HWND parent_;
    LONG screenWidth_;
    LONG screenHeight_;
    // Set while the window follows a display change: the one size change
    // the window lets through.
    bool followingDisplay_;
    // The windows of programs that ran before, put over the desktop window
    // on the screen again.
    EarlierWindows earlier_;
};

// A new DesktopService's ShellService face, or null.
ShellService* NewDesktopService();
// The ShellWindow face of the object whose ShellService face is given.
ShellWindow* DesktopWindowOf(ShellService* desktop);

#endif
