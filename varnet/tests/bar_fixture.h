// What the bar tests share: the real Varnet.dll loaded from beside the test
// program, plugins of the tests' own, real mouse input, and corvane.exe's
// eight exports as this program exports them, recording each call.
#ifndef VARNET_TESTS_BAR_FIXTURE_H
#define VARNET_TESTS_BAR_FIXTURE_H

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/shell_api.h"

// A plugin whose answers the test sets and whose calls it records.
class TestPlugin : public ShellPlugin {
public:
    // cx its wanted width (or PLUGIN_SIZE_FILL), cy its height.
    TestPlugin(LONG cx, LONG cy, const char* title = "Test plugin", bool withWindow = true);
    ~TestPlugin();

    HWND GetWindow() override;
    HRESULT GetSize(SIZE* size) override;
    HRESULT SetBounds(const RECT* bounds) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT GetTitle(LPSTR buffer, LONG size) override;
    HRESULT Attach(PluginHost* host, LONG reserved1, LONG reserved2, LPCSTR arguments) override;
    HRESULT Release() override;

    // Answers. A failing GetSize or SetBounds answers sizeResult/boundsResult.
    LONG cx, cy;
    HRESULT sizeResult = S_OK;
    HRESULT boundsResult = E_NOTIMPL;  // the bar moves the window itself then
    HRESULT titleResult = S_OK;
    std::string title;
    bool withWindow;
    std::function<void()> onSetBounds;

    // What happened.
    PluginHost* host = nullptr;
    HWND window = nullptr;
    RECT bounds = {};
    int sizeCalls = 0;
    int boundsCalls = 0;
    std::vector<WPARAM> edges;  // PLUGIN_MSG_EDGE's wParam, in order
    struct Heard {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Heard> heard;   // every HandleMessage, in order
    PluginRecord record = {};
};

// The window's rectangle in screen coordinates, and a plugin window's in
// the bar's client coordinates.
RECT WindowRectOf(HWND window);
RECT ChildRectOf(HWND child);
RECT Screen();
RECT WorkArea();
// Bar sizes at 96 dots per inch, scaled to the screen's.
LONG Scaled(LONG pixels);

// A new bar from the real library.
PluginHost* NewBar();

// The real mouse, through SendInput; each call waits until the input has
// reached this thread's windows.
void MoveMouse(POINT to);
void ClickAt(POINT at, bool right = false);
void DragMouse(POINT from, POINT to);

// A normal application window in front, as the user's own would be. It
// goes with the test program: destroying a managed window makes Wine wait
// for a window manager that Xvfb does not have.
HWND OpenFrontWindow();

// corvane.exe's exports, as this program exports them.
struct ShellCall {
    std::string function;
    void* object = nullptr;  // the host or plugin given
    std::string name;        // ShellLoadPlugin's plugin name
};
std::vector<ShellCall>& ShellCalls();
// What ShellCloseHost, ShellOpenHost and ShellUnloadPlugin do besides being
// recorded (the shell's manager would close, open or unload).
extern std::function<void(PluginHost*)> onCloseHost;
extern std::function<void(PluginHost**)> onOpenHost;
extern std::function<void(ShellPlugin*)> onUnloadPlugin;
// What ShellLoadPlugin answers (S_OK unless a test says otherwise).
extern HRESULT loadPluginAnswer;

// Opens bars and gives each back at the end of the test; owns the plugins.
class BarTest : public ::testing::Test {
protected:
    void TearDown() override;
    TestPlugin* Plugin(LONG cx, LONG cy, const char* title = "Test plugin",
                       bool withWindow = true);
    // A bar made at x, y with plugins attached, then told HOST_MSG_LAYOUT
    // unless layoutMessage is false.
    PluginHost* Open(LONG x, LONG y, const std::vector<TestPlugin*>& plugins = {},
                     bool layoutMessage = true);
    void Attach(PluginHost* host, TestPlugin* plugin);
    // Destroys a bar opened here, as the shell does: plugins out first.
    void Close(PluginHost* host);

    std::vector<PluginHost*> opened_;
    std::vector<std::unique_ptr<TestPlugin>> plugins_;
};

#endif
