// The library's entry points: DllGetObject makes the plugin of an index.
#include "moskin/moskin.h"

#include "core/pointer_messages.h"
#include "core/window_object.h"
#include "moskin/paint.h"
#include "moskin/shell_icons.h"

#include <commctrl.h>
#include <string.h>

namespace {

HINSTANCE g_module = nullptr;

// The classes registered during this load, unregistered with the last plugin.
const int kMaxClasses = 32;
const char* g_classes[kMaxClasses];
int g_classCount = 0;
int g_liveObjects = 0;
bool g_watching = false;

}  // namespace

HINSTANCE MoskinModule() {
    return g_module;
}

bool UseWindowClass(const char* name, WNDPROC procedure, UINT style) {
    for (int i = 0; i < g_classCount; ++i) {
        if (strcmp(g_classes[i], name) == 0) return true;
    }
    if (g_classCount == kMaxClasses) return false;
    // Unicode windows: their texts (titles, tips, names) keep every script.
    WCHAR wideName[128];
    if (MultiByteToWideChar(CP_ACP, 0, name, -1, wideName, 128) == 0) return false;
    WNDCLASSEXW cls = {};
    cls.cbSize = sizeof(cls);
    cls.style = style;
    cls.lpfnWndProc = procedure;
    cls.hInstance = g_module;
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.lpszClassName = wideName;
    if (RegisterClassExW(&cls) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    g_classes[g_classCount++] = name;
    return true;
}

void PluginObjectMade() {
    if (g_liveObjects++ == 0) {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        // The windows of the plugins tell the shell's sends from others'.
        g_watching = WatchSends();
    }
}

void PluginObjectGone() {
    if (g_liveObjects <= 0 || --g_liveObjects > 0) return;
    if (g_watching) UnwatchSends();
    g_watching = false;
    ReleaseShellIcons();
    for (int i = 0; i < g_classCount; ++i) UnregisterClassA(g_classes[i], g_module);
    g_classCount = 0;
}

LRESULT CALLBACK WindowHandler::Procedure(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) {
    WindowHandler* object = WindowObject<WindowHandler>(window, message, lParam);
    if (object == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    ++object->depth_;
    LRESULT answer = object->OnMessage(window, message, wParam, lParam);
    if (--object->depth_ == 0 && object->retired_) delete object;
    return answer;
}

// At depth 0 the object is gone on return, so the caller must not touch its members afterwards.
void WindowHandler::Retire() {
    if (depth_ == 0) {
        delete this;
        return;
    }
    retired_ = true;
}

// The plugin of index, stored where plugin points. Unknown indices answer
// E_INVALIDARG and store nothing.
extern "C" HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    if (plugin == nullptr) return E_POINTER;
    ShellPlugin* made = nullptr;
    switch (index) {
    case MOSKIN_CLOCK:
        made = NewClockPlugin();
        break;
    case MOSKIN_TRAY_ICONS:
        made = NewTrayPlugin(false);
        break;
    case MOSKIN_TASK_BUTTONS:
        made = NewTaskButtonsPlugin();
        break;
    case MOSKIN_TRAY:
        made = NewTrayPlugin(true);
        break;
    case MOSKIN_QUICK_LAUNCH:
        made = NewQuickLaunchPlugin();
        break;
    case MOSKIN_START:
        made = NewStartButtonPlugin();
        break;
    case MOSKIN_SHOW_DESKTOP:
        made = NewShowDesktopPlugin();
        break;
    default:
        return E_INVALIDARG;
    }
    if (made == nullptr) return E_OUTOFMEMORY;
    *plugin = made;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    // Released while the process goes on: no hook may call into it after.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) StopTooltipWatch();
    return TRUE;
}
