/*
 * Drives real bars from a test program by playing the parties around them: a plugin that records
 * what a bar asks of it, shell exports that log their calls, and the user's mouse. A bar from
 * NewBar gets its window in Open, then its plugins, then one layout message. The log, the hooks
 * and the loader's answer are globals shared by the tests, so TearDown closes the bars left open
 * and then resets them.
 */
#include "varnet/tests/bar_fixture.h"

#include <string.h>

#include "core/scoped.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_report.h"
#include "tests/support/mouse.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// Nothing here reads the value: the initialiser is there for its call, made while the program's
// statics are set up.
const bool g_crashesEndTheProgram = EndProcessOnCrash();

// Wine waits for a window manager whenever a managed window (the message
// boxes, the front window) goes away, and Xvfb has none: this program's
// windows are unmanaged. Wine reads the setting when the display driver
// starts, before the first window.
const bool unmanaged = SetWineUnmanaged("varnet_tests.exe");

const char kPluginWindowClass[] = "VarnetTestPlugin";

void RegisterPluginWindowClass() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.lpszClassName = kPluginWindowClass;
    RegisterClassA(&cls);  // fails harmlessly once it is there
}

}  // namespace

// The record points at this object and into its title's own buffer, so a plugin must stay where it
// was built and keep its title unchanged while a bar holds the record. A null name becomes an
// empty title.
TestPlugin::TestPlugin(LONG width, LONG height, const char* name, bool window)
    : cx(width), cy(height), title(name != nullptr ? name : ""), withWindow(window) {
    record.plugin = this;
    record.name = const_cast<char*>(this->title.c_str());
}

// The window is a child of the bar's, so it may have gone with the bar already; hence the IsWindow
// test.
TestPlugin::~TestPlugin() {
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
}

HWND TestPlugin::GetWindow() {
    return window;
}

// Refused calls are counted too, and leave size untouched.
HRESULT TestPlugin::GetSize(SIZE* size) {
    ++sizeCalls;
    if (FAILED(sizeResult)) return sizeResult;
    size->cx = cx;
    size->cy = cy;
    return S_OK;
}

// The new bounds are stored before the hook runs, so the hook can read them. The plugin's window
// is not moved here.
HRESULT TestPlugin::SetBounds(const RECT* given) {
    ++boundsCalls;
    bounds = *given;
    if (onSetBounds) onSetBounds();
    return boundsResult;
}

// An edge message lands in both lists: its wParam in edges, the whole message in heard.
LRESULT TestPlugin::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PLUGIN_MSG_EDGE) edges.push_back(wParam);
    heard.push_back(Heard{message, wParam, lParam});
    return 0;
}

// size counts the terminator: with a size of 4, the title "Clock" comes back as "Clo".
HRESULT TestPlugin::GetTitle(LPSTR buffer, LONG size) {
    if (FAILED(titleResult)) return titleResult;
    lstrcpynA(buffer, title.c_str(), size);
    return S_OK;
}

// The bar must have its window by now, as it becomes the parent of the plugin's. The host kept
// here is what BarTest::Close later matches.
HRESULT TestPlugin::Attach(PluginHost* bar, LONG, LONG, LPCSTR) {
    host = bar;
    if (withWindow) {
        RegisterPluginWindowClass();
        window = CreateWindowExA(0, kPluginWindowClass, title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0,
                                 1, 1, bar->GetWindow(), nullptr, GetModuleHandleA(nullptr),
                                 nullptr);
    }
    return S_OK;
}

// Clearing the handle makes a second Release, or the destructor after it, do nothing.
HRESULT TestPlugin::Release() {
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
    return S_OK;
}

RECT WindowRectOf(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

// The rectangle is mapped as two points, from the screen to the parent's client area: a left side
// at 110 on the screen becomes 10 when that area starts at 100.
RECT ChildRectOf(HWND child) {
    RECT rect = WindowRectOf(child);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT Screen() {
    RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return screen;
}

RECT WorkArea() {
    RECT area = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// MulDiv rounds to the nearest pixel: at 120 dpi, 15 becomes 19 (18.75).
LONG Scaled(LONG pixels) {
    WindowDc screen(nullptr);
    int dpi = GetDeviceCaps(screen.Dc(), LOGPIXELSY);
    return MulDiv(pixels, dpi, 96);
}

// The library is loaded and its export looked up on the first call only, and a null result is kept
// as well. The host returned still needs its Create.
PluginHost* NewBar() {
    static DllGetPluginHostProc getPluginHost = [] {
        HMODULE library = LoadLibraryA(ProgramPath("Varnet.dll").c_str());
        return reinterpret_cast<DllGetPluginHostProc>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllGetPluginHost")));
    }();
    PluginHost* host = nullptr;
    if (getPluginHost == nullptr || FAILED(getPluginHost(&host))) return nullptr;
    return host;
}

// Input arrives asynchronously, so this waits up to two seconds for the cursor to get there, then
// pumps so that windows handle the move. It goes on even if the wait runs out.
void MoveMouse(POINT to) {
    SendMouse({MouseMoveInput(to)});
    WaitUntil(
        [&] {
            POINT now = {};
            GetCursorPos(&now);
            return now.x == to.x && now.y == to.y;
        },
        2000);
    PumpMessagesFor(30);
}

// Button input carries no position and acts where the cursor is, so the move comes first. Pumping
// between press and release lets the window handle each in turn.
void ClickAt(POINT at, bool right) {
    MoveMouse(at);
    SendMouse({MouseButtonInput(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN)});
    PumpMessagesFor(50);
    SendMouse({MouseButtonInput(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP)});
    PumpMessagesFor(100);
}

void DragMouse(POINT from, POINT to) {
    MoveMouse(from);
    SendMouse({MouseButtonInput(MOUSEEVENTF_LEFTDOWN)});
    PumpMessagesFor(50);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on to: from 100 to 150, x
        // goes to 106 first and to 150 at step 8.
        POINT step = {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
        MoveMouse(step);
    }
    SendMouse({MouseButtonInput(MOUSEEVENTF_LEFTUP)});
    PumpMessagesFor(100);
}

// The caller owns the window. It is returned even when it has not come to the front within five
// seconds.
HWND OpenFrontWindow() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = DefWindowProcA;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    cls.lpszClassName = "VarnetTestFront";
    RegisterClassA(&cls);
    HWND window = CreateWindowExA(0, cls.lpszClassName, "Front", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  300, 300, 300, 200, nullptr, nullptr, cls.hInstance, nullptr);
    SetForegroundWindow(window);
    WaitUntil([&] { return GetForegroundWindow() == window; }, 5000);
    return window;
}

// ---------------------------------------------------------------------------
// The exports.

std::function<void(PluginHost*)> onCloseHost;
// Each hook runs after its call has been logged, and may be empty.
std::function<void(PluginHost**)> onOpenHost;
std::function<void(ShellPlugin*)> onUnloadPlugin;
HRESULT loadPluginAnswer = S_OK;

// Built on first use and handed out by reference, so the exports and the tests work on one list.
std::vector<ShellCall>& ShellCalls() {
    static std::vector<ShellCall> calls;
    return calls;
}

// The object is kept as a bare pointer, fit for comparing even after what it points to has gone.
static void Record(const char* function, void* object, const char* name = nullptr) {
    ShellCall call;
    call.function = function;
    call.object = object;
    if (name != nullptr) call.name = name;
    ShellCalls().push_back(call);
}

extern "C" {

HRESULT WINAPI GetShellList(LPCSTR name, ShellList** list) {
    Record("GetShellList", nullptr, name);
    if (list != nullptr) *list = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI GetShellTree(LPCSTR name, ShellTree** tree) {
    Record("GetShellTree", nullptr, name);
    if (tree != nullptr) *tree = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI ShellRegister(HWND window, UINT) {
    Record("ShellRegister", window);
    return S_OK;
}

HRESULT WINAPI ShellUnregister(HWND window, UINT) {
    Record("ShellUnregister", window);
    return E_NOTIMPL;
}

// Loads nothing: the bar gets whatever answer the test has set.
HRESULT WINAPI ShellLoadPlugin(PluginHost* host, LPCSTR name, LONG) {
    Record("ShellLoadPlugin", host, name);
    return loadPluginAnswer;
}

// The shell's own loader is not in this program: its folders and the
// system's, as the shell searches them.
HRESULT WINAPI ShellLoadPluginLibrary(LPCSTR name, HMODULE* library) {
    if (name == nullptr || library == nullptr) return E_INVALIDARG;
    DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // This flag adds the library's own folder to the search for its dependencies, and
    // LoadLibraryEx accepts it only with a full path, so it is set just for names with a drive
    // letter.
    if (name[0] != 0 && name[1] == ':') search |= LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR;
    *library = LoadLibraryExA(name, nullptr, search);
    return *library != nullptr ? S_OK : E_FAIL;
}

HRESULT WINAPI ShellUnloadPlugin(ShellPlugin* plugin) {
    Record("ShellUnloadPlugin", plugin);
    if (onUnloadPlugin) onUnloadPlugin(plugin);
    return S_FALSE;
}

// Leaves the bar open unless the hook closes it.
HRESULT WINAPI ShellCloseHost(PluginHost* host) {
    Record("ShellCloseHost", host);
    if (onCloseHost) onCloseHost(host);
    return S_FALSE;
}

// The log holds the address given for the answer, not a bar; only the hook can fill it in.
HRESULT WINAPI ShellOpenHost(PluginHost** host) {
    Record("ShellOpenHost", host);
    if (onOpenHost) onOpenHost(host);
    return S_OK;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// The fixture.

TestPlugin* BarTest::Plugin(LONG cx, LONG cy, const char* title, bool withWindow) {
    // Held by pointer, so that a plugin and its record stay in place as the vector grows.
    plugins_.push_back(std::make_unique<TestPlugin>(cx, cy, title, withWindow));
    return plugins_.back().get();
}

PluginHost* BarTest::Open(LONG x, LONG y, const std::vector<TestPlugin*>& plugins,
                          bool layoutMessage) {
    PluginHost* host = NewBar();
    if (host == nullptr) return nullptr;
    // Noted before Create, so that TearDown also destroys a bar whose Create failed.
    opened_.push_back(host);
    if (host->Create(nullptr, x, y) != S_OK) return nullptr;
    for (TestPlugin* plugin : plugins) Attach(host, plugin);
    if (layoutMessage) host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    return host;
}

// Attach comes first, so the plugin's window exists when the bar receives the record.
void BarTest::Attach(PluginHost* host, TestPlugin* plugin) {
    plugin->Attach(host, 0, 0, nullptr);
    host->AddPlugin(&plugin->record);
}

void BarTest::Close(PluginHost* host) {
    // Each plugin leaves the bar before its window goes, and all of this bar's plugins are out
    // before the bar is destroyed.
    for (auto& plugin : plugins_) {
        if (plugin->host == host) {
            host->RemovePlugin(&plugin->record);
            plugin->Release();
            // Otherwise a later bar at the same address would seem to hold this plugin.
            plugin->host = nullptr;
        }
    }
    host->Destroy();
    for (auto it = opened_.begin(); it != opened_.end(); ++it) {
        if (*it == host) {
            opened_.erase(it);
            break;
        }
    }
}

void BarTest::TearDown() {
    while (!opened_.empty()) Close(opened_.back());
    // Reset only after the bars have closed, so the hooks still serve calls made while closing;
    // the log is emptied last, so those calls do not reach the next test.
    onCloseHost = nullptr;
    onOpenHost = nullptr;
    onUnloadPlugin = nullptr;
    loadPluginAnswer = S_OK;
    ShellCalls().clear();
}
