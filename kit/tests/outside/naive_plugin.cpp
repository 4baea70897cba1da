// A plugin written as a first-time author writes one, built from outside the
// project with the README's C++ line and only the installed kit: a label
// that moves itself with MoveWindow(..., TRUE) and is drawn centred (so a
// move that keeps its old pixels shows), or with the argument "greedy" a
// plugin that asks for nearly all the room there is.
#include <windows.h>

#include <new>

#include "kit/shell_api.h"

namespace {

// Makes one label plugin per successful DllGetObject call, each with a child window under the
// host's. Attach copies the argument text and creates the window, GetSize measures that text,
// SetBounds moves the window and Procedure paints it. A text set through WM_SETTEXT asks the host
// for a new layout. Attach must come before sizing or moving, and Release ends the object. The
// instances share one window class, counted by windows.
const char kClassName[] = "NaiveTestPlugin";
HINSTANCE module = nullptr;
LONG windows = 0;

class NaivePlugin final : public ShellPlugin {
public:
    HWND GetWindow() override { return window_; }
    HRESULT GetSize(SIZE* size) override {
        if (greedy_) {
            size->cx = 0x7FFFFFF0;
            size->cy = 20;
            return S_OK;
        }
        HDC dc = GetDC(window_);
        // The same font Procedure draws with; measuring in the DC's default font could give a
        // width that does not fit the text.
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SIZE text = {0, 0};
        GetTextExtentPoint32A(dc, text_, lstrlenA(text_), &text);
        SelectObject(dc, old);
        ReleaseDC(window_, dc);
        // Leaves 8 pixels at each side and 2 above and below the centred text: a text 40 by 13
        // asks for 56 by 17.
        size->cx = text.cx + 16;
        size->cy = text.cy + 4;
        return S_OK;
    }
    HRESULT SetBounds(const RECT* bounds) override {
        MoveWindow(window_, bounds->left, bounds->top, bounds->right - bounds->left,
                   bounds->bottom - bounds->top, TRUE);
        return S_OK;
    }
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
    HRESULT GetTitle(LPSTR buffer, LONG size) override {
        lstrcpynA(buffer, "Naive", size);
        return S_OK;
    }
    HRESULT Attach(PluginHost* host, LONG, LONG, LPCSTR arguments) override {
        host_ = host;
        lstrcpynA(text_, arguments != nullptr ? arguments : "Naive", sizeof(text_));
        // Decided once, on the exact lower-case word; a later WM_SETTEXT changes text_ but not
        // this.
        greedy_ = lstrcmpA(text_, "greedy") == 0;
        if (windows == 0) {
            WNDCLASSA cls = {};
            cls.lpfnWndProc = Procedure;
            cls.hInstance = module;
            cls.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
            cls.lpszClassName = kClassName;
            RegisterClassA(&cls);
        }
        window_ = CreateWindowExA(0, kClassName, text_, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                  host->GetWindow(), nullptr, module, this);
        if (window_ == nullptr) return E_FAIL;
        ++windows;
        return S_OK;
    }
    HRESULT Release() override {
        if (window_ != nullptr) {
            // The window goes first, since messages sent while it is destroyed still reach this
            // object through Procedure.
            DestroyWindow(window_);
            if (--windows == 0) UnregisterClassA(kClassName, module);
        }
        delete this;
        return S_OK;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Stores the object passed as the last argument of CreateWindowExA; until then self is
        // null. The message goes on to DefWindowProcA, whose nonzero answer lets creation
        // continue.
        if (message == WM_NCCREATE)
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(
                                  reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<NaivePlugin*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_PAINT) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            DrawTextA(dc, self->text_, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(dc, old);
            EndPaint(window, &paint);
            return 0;
        }
        // Goes on to DefWindowProcA too, so the window's own text is updated along with text_,
        // which is cut at 127 characters.
        if (self != nullptr && message == WM_SETTEXT && lParam != 0) {
            lstrcpynA(self->text_, reinterpret_cast<const char*>(lParam), sizeof(self->text_));
            InvalidateRect(window, nullptr, TRUE);
            self->host_->PostMessage(HOST_MSG_LAYOUT, 0, 0);
        }
        if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    PluginHost* host_ = nullptr;
    HWND window_ = nullptr;
    bool greedy_ = false;
    char text_[128] = "";
};

}  // namespace

// Clears the output before checking index, so a later failure leaves null there. A made object
// lasts until its Release deletes it.
extern "C" HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    if (plugin == nullptr) return E_POINTER;
    *plugin = nullptr;
    if (index != 0) return E_INVALIDARG;
    NaivePlugin* made = new (std::nothrow) NaivePlugin();
    if (made == nullptr) return E_OUTOFMEMORY;
    *plugin = made;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) module = instance;
    return TRUE;
}
