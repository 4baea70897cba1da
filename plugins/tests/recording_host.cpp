// The test host library, built as Varnet.dll into a folder of its own: bars
// that log every call the shell makes on them and do little else.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <new>

#include "kit/shell_api.h"
#include "plugins/tests/test_libraries.h"
#include "plugins/tests/test_log.h"

namespace {

LONG g_made = 0;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

const char* Text(const char* text) {
    return text ? text : "(null)";
}

class RecordingHost final : public PluginHost {
public:
    explicit RecordingHost(LONG id) : id_(id), window_(nullptr) {}

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND GetWindow() override {
        TestLog("H%ld GetWindow", id_);
        return window_;
    }
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The bar's key name is for the real bar library's own settings.
        if (message == HOST_MSG_CONFIG_KEY) return 0;
        TestLog("H%ld SendMessage %u %ld %ld", id_, message, static_cast<long>(wParam),
                static_cast<long>(lParam));
        return window_ ? ::SendMessageA(window_, message, wParam, lParam) : 0;
    }
    BOOL PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        TestLog("H%ld PostMessage %u", id_, message);
        return window_ ? ::PostMessageA(window_, message, wParam, lParam) : FALSE;
    }
    HRESULT Create(HWND parent, LONG x, LONG y) override {
        TestLog("H%ld Create %ld %ld parent=%lx", id_, x, y,
                static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(parent)));
        if (x == TEST_HOST_X_CREATE_FAILS) return E_FAIL;
        if (x == TEST_HOST_X_NO_WINDOW) return S_OK;
        WNDCLASSA cls = {};
        cls.lpfnWndProc = HostWindowProc;
        cls.hInstance = TestLibraryModule();
        cls.lpszClassName = TEST_HOST_CLASS;
        RegisterClassA(&cls);
        char title[32];
        wsprintfA(title, "Test host H%ld", id_);
        // Not owned by parent, as a real bar: an owned window would go with
        // the desktop window before the shell saves where its bar is. Never
        // shown: under Wine without a window manager every hiding of a shown
        // window waits about two seconds.
        window_ = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, TEST_HOST_CLASS, title,
                                  WS_POPUP, x, y, 160, 24, x == TEST_HOST_X_OWNED ? parent : nullptr,
                                  nullptr, TestLibraryModule(), nullptr);
        return x == TEST_HOST_X_CREATE_FALSE ? S_FALSE : S_OK;
    }
    HRESULT Destroy() override {
        TestLog("H%ld Destroy", id_);
        if (window_) DestroyWindow(window_);
        delete this;
        return S_OK;
    }
    HRESULT AddPlugin(PluginRecord* record) override {
        TestLog("H%ld AddPlugin %s %s%s", id_, Text(record->name), Text(record->arguments),
                Whole(record) ? "" : " (record incomplete)");
        return S_OK;
    }
    HRESULT RemovePlugin(PluginRecord* record) override {
        TestLog("H%ld RemovePlugin %s", id_, Text(record->name));
        return S_OK;
    }

private:
    // What the shell promises of a record it hands over.
    static bool Whole(const PluginRecord* record) {
        return record->library != nullptr && record->plugin != nullptr && record->name != nullptr &&
               record->reserved == 0;
    }

    LONG id_;
    HWND window_;
};

bool Refused(LONG call) {
    char setting[16];
    DWORD length = GetEnvironmentVariableA(TEST_HOST_REFUSE_VARIABLE, setting, sizeof(setting));
    if (length == 0 || length >= sizeof(setting)) return false;
    if (strcmp(setting, "all") == 0) return true;
    return atol(setting) == call;
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetPluginHost(PluginHost** host) {
    LONG call = ++g_made;
    if (Refused(call)) {
        TestLog("DllGetPluginHost refused");
        return E_FAIL;
    }
    RecordingHost* made = new (std::nothrow) RecordingHost(call);
    if (made == nullptr) return E_OUTOFMEMORY;
    TestLog("DllGetPluginHost H%ld", call);
    *host = made;
    return S_OK;
}
