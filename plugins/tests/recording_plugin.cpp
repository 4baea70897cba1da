// A test plugin library (RecPlugin.dll): plugins that log every call made on
// them, and that call back into the shell on request.
#include <windows.h>

#include <new>

#include "kit/shell_api.h"
#include "plugins/tests/test_libraries.h"
#include "plugins/tests/test_log.h"

namespace {

LONG g_made = 0;

template <typename Proc>
Proc ShellExport(const char* name) {
    return reinterpret_cast<Proc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

class RecordingPlugin final : public ShellPlugin {
public:
    RecordingPlugin(LONG index, LONG serial)
        : index_(index), serial_(serial), host_(nullptr), window_(nullptr) {
        wsprintfA(tag_, "R%ld#%ld", index_, serial_);
    }

    HWND GetWindow() override {
        TestLog("%s GetWindow", tag_);
        return window_;
    }
    HRESULT GetSize(SIZE* size) override {
        TestLog("%s GetSize", tag_);
        size->cx = 40;
        size->cy = 20;
        return S_OK;
    }
    HRESULT SetBounds(const RECT*) override {
        TestLog("%s SetBounds", tag_);
        return E_NOTIMPL;
    }
    LRESULT HandleMessage(UINT message, WPARAM, LPARAM) override {
        TestLog("%s HandleMessage %u", tag_, message);
        return 0;
    }
    HRESULT GetTitle(LPSTR buffer, LONG size) override {
        if (buffer == nullptr || size <= 0) return E_INVALIDARG;
        lstrcpynA(buffer, tag_, size);
        return S_OK;
    }
    HRESULT Attach(PluginHost* host, LONG reserved1, LONG reserved2, LPCSTR arguments) override {
        TestLog("%s Attach %ld %ld %s", tag_, reserved1, reserved2, arguments ? arguments : "(null)");
        host_ = host;
        WNDCLASSA cls = {};
        cls.lpfnWndProc = WindowProc;
        cls.hInstance = TestLibraryModule();
        cls.lpszClassName = TEST_PLUGIN_CLASS;
        RegisterClassA(&cls);
        window_ = CreateWindowExA(WS_EX_TOOLWINDOW, TEST_PLUGIN_CLASS, tag_, WS_POPUP, 0, 0, 1, 1,
                                  nullptr, nullptr, TestLibraryModule(), nullptr);
        if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        if (index_ == TEST_PLUGIN_UNLOADS_IN_ATTACH) Unload();
        else if (index_ == TEST_PLUGIN_CLOSES_HOST_IN_ATTACH) CloseHost();
        return index_ == TEST_PLUGIN_ATTACH_FAILS ? E_FAIL : S_OK;
    }
    HRESULT Release() override {
        TestLog("%s Release", tag_);
        if (window_) DestroyWindow(window_);
        delete this;
        return S_OK;
    }

private:
    // The object is gone when these return: what is logged afterwards is
    // taken before the call, and the code that logs it is this library's.
    void Unload() {
        char tag[32];
        lstrcpyA(tag, tag_);
        auto unload = ShellExport<ShellUnloadPluginProc>("ShellUnloadPlugin");
        HRESULT result = unload ? unload(this) : E_NOINTERFACE;
        TestLog("%s unload returned %ld", tag, static_cast<long>(result));
    }
    static void UnloadAndPump(RecordingPlugin* self, DWORD ms) {
        char tag[32];
        lstrcpyA(tag, self->tag_);
        self->Unload();
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(message.wParam));
                    break;
                }
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        TestLog("%s pumped", tag);
    }
    void CloseHost() {
        char tag[32];
        lstrcpyA(tag, tag_);
        auto close = ShellExport<ShellCloseHostProc>("ShellCloseHost");
        HRESULT result = close ? close(host_) : E_NOINTERFACE;
        TestLog("%s close returned %ld", tag, static_cast<long>(result));
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        RecordingPlugin* self =
            reinterpret_cast<RecordingPlugin*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && message == TEST_PLUGIN_MSG_UNLOAD) {
            self->Unload();
            return 0;
        }
        if (self != nullptr && message == TEST_PLUGIN_MSG_UNLOAD_AND_PUMP) {
            UnloadAndPump(self, static_cast<DWORD>(wParam));
            return 0;
        }
        if (self != nullptr && message == TEST_PLUGIN_MSG_CLOSE_HOST) {
            self->CloseHost();
            return 0;
        }
        if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    LONG index_;
    LONG serial_;
    char tag_[32];
    PluginHost* host_;
    HWND window_;
};

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    if (index < 0) {
        TestLog("R%ld refused", index);
        return E_FAIL;
    }
    RecordingPlugin* made = new (std::nothrow) RecordingPlugin(index, ++g_made);
    if (made == nullptr) return E_OUTOFMEMORY;
    *plugin = made;
    return S_OK;
}
