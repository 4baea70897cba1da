// A Corvane plugin to start from: a line of text on a bar (the arguments of
// its plugin reference, "TemplatePlugin.dll,0,Your text", or "Template"),
// with a right-click menu that the keyboard works. Each plugin keeps its
// text in its own settings key, so two of them keep two texts. Rename it,
// keep what you need: each part shows the contract's right way of doing one
// thing. It calls the shell's functions by name through the kit's import
// library, so it needs a shell of revision 3 or later.
#include <windows.h>
#include <uxtheme.h>

#include <new>

#include "kit/shell_api.h"

namespace {

const char kClassName[] = "CorvaneTemplatePlugin";
const UINT kShowVersion = 1;
const UINT kRemove = 2;

HINSTANCE module = nullptr;
LONG windows = 0;  // the class goes with the last window, before the library is unloaded

const char kTextValue[] = "Text";  // the setting, in the plugin's own key

// The window's dots per inch: GetDpiForWindow where the platform has it.
UINT DpiOf(HWND window) {
    static const GetDpiForWindowProc dpiForWindow = reinterpret_cast<GetDpiForWindowProc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    UINT dpi = dpiForWindow != nullptr && window != nullptr ? dpiForWindow(window) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = screen != nullptr ? static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY)) : 96;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
    }
    return dpi != 0 ? dpi : 96;
}

// No virtual destructor in the contract: the class is final, and the object
// deletes itself in Release.
class TemplatePlugin final : public ShellPlugin {
public:
    HWND GetWindow() override { return window_; }

    HRESULT GetSize(SIZE* size) override {
        if (size == nullptr) return E_POINTER;
        HDC dc = GetDC(window_);
        if (dc == nullptr) return E_FAIL;
        HGDIOBJ old = SelectObject(dc, Font());
        SIZE text = {0, 0};
        GetTextExtentPoint32A(dc, text_, lstrlenA(text_), &text);
        SelectObject(dc, old);
        ReleaseDC(window_, dc);
        const int padding = MulDiv(8, static_cast<int>(dpi_), 96);
        size->cx = text.cx + 2 * padding;
        size->cy = text.cy + padding / 2;
        return S_OK;
    }

    HRESULT SetBounds(const RECT* bounds) override {
        if (window_ == nullptr || bounds == nullptr) return E_FAIL;
        // SWP_NOCOPYBITS: nothing of the old picture is carried along; the
        // class's CS_HREDRAW | CS_VREDRAW redraws it all when its size changes.
        SetWindowPos(window_, nullptr, bounds->left, bounds->top, bounds->right - bounds->left,
                     bounds->bottom - bounds->top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        return S_OK;
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case PLUGIN_MSG_EDGE:
            edge_ = static_cast<UINT>(wParam);
            return 1;
        case PLUGIN_MSG_DPICHANGED:
            // The bar asks GetSize again right after this.
            dpi_ = static_cast<UINT>(wParam);
            MakeFont();
            return 1;
        case WM_CONTEXTMENU:
            ShowMenu(lParam);
            return 1;
        default:
            return 0;  // anything else: the bar's default
        }
    }

    HRESULT GetTitle(LPSTR buffer, LONG size) override {
        if (buffer == nullptr || size <= 0) return E_INVALIDARG;
        lstrcpynA(buffer, "Template", size);
        return S_OK;
    }

    HRESULT Attach(PluginHost* host, LONG, LONG, LPCSTR arguments) override {
        if (host == nullptr) return E_INVALIDARG;
        if (host_ != nullptr) return E_UNEXPECTED;
        host_ = host;
        // The arguments are the shell's: copy them. The text kept in the
        // plugin's own key, when there is one, comes first.
        lstrcpynA(text_, arguments != nullptr ? arguments : "Template", sizeof(text_));
        if (ShellGetPluginKey(this, key_, sizeof(key_)) != S_OK) key_[0] = '\0';
        ReadSetting();
        if (windows == 0) {
            WNDCLASSA cls = {};
            cls.style = CS_HREDRAW | CS_VREDRAW;
            cls.lpfnWndProc = Procedure;
            cls.hInstance = module;
            cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
            cls.lpszClassName = kClassName;
            if (RegisterClassA(&cls) == 0) return E_FAIL;
        }
        window_ = CreateWindowExA(0, kClassName, text_, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                  host->GetWindow(), nullptr, module, this);
        if (window_ == nullptr) {
            if (windows == 0) UnregisterClassA(kClassName, module);
            return E_FAIL;
        }
        ++windows;
        dpi_ = DpiOf(window_);
        MakeFont();
        return S_OK;
    }

    HRESULT Release() override {
        if (window_ != nullptr) {
            DestroyWindow(window_);
            if (--windows == 0) UnregisterClassA(kClassName, module);
        }
        if (font_ != nullptr) DeleteObject(font_);
        delete this;
        return S_OK;
    }

private:
    void ReadSetting() {
        HKEY key = nullptr;
        if (key_[0] == '\0' ||
            RegOpenKeyExA(HKEY_CURRENT_USER, key_, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        char text[sizeof(text_)] = "";
        DWORD type = 0, size = sizeof(text) - 1;
        if (RegQueryValueExA(key, kTextValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && size > 0) {
            text[size < sizeof(text) ? size : sizeof(text) - 1] = '\0';
            lstrcpynA(text_, text, sizeof(text_));
        }
        RegCloseKey(key);
    }

    void WriteSetting() {
        HKEY key = nullptr;
        if (key_[0] == '\0' ||
            RegOpenKeyExA(HKEY_CURRENT_USER, key_, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        RegSetValueExA(key, kTextValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text_),
                       static_cast<DWORD>(lstrlenA(text_) + 1));
        RegCloseKey(key);
    }

    HGDIOBJ Font() const {
        return font_ != nullptr ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT);
    }

    void MakeFont() {
        if (font_ != nullptr) DeleteObject(font_);
        font_ = nullptr;
        NONCLIENTMETRICSA metrics = {};
        metrics.cbSize = sizeof(metrics);
        if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return;
        // The system's font is for the system's scale; this one for the bar's.
        HDC screen = GetDC(nullptr);
        int system = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi_), system > 0 ? system : 96);
        font_ = CreateFontIndirectA(&metrics.lfMessageFont);
    }

    // The right-click menu, through the shell so that the keyboard works it.
    void ShowMenu(LPARAM at) {
        POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
        if (at == -1) {  // from the keyboard: at the plugin's corner
            RECT rect;
            GetWindowRect(window_, &rect);
            point.x = rect.left;
            point.y = edge_ == ABE_BOTTOM ? rect.top : rect.bottom;
        }
        HMENU menu = CreatePopupMenu();
        if (menu == nullptr) return;
        AppendMenuA(menu, MF_STRING, kShowVersion, "Show &version");
        AppendMenuA(menu, MF_STRING, kRemove, "&Remove");
        UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_VERTICAL |
                     (edge_ == ABE_BOTTOM ? TPM_BOTTOMALIGN : TPM_TOPALIGN);
        UINT chosen = 0;
        // E_ABORT: the plugin was released while its menu was open (its bar
        // closed): nothing of it is left to touch.
        HRESULT shown = ShellTrackMenu(menu, flags, point.x, point.y, window_, &chosen);
        DestroyMenu(menu);
        if (shown == E_ABORT) return;
        if (chosen == kShowVersion) {
            ShowVersion();
        } else if (chosen == kRemove) {
            // The object is gone once this returns: nothing of it is touched after.
            ShellUnloadPlugin(this);
        }
    }

    void ShowVersion() {
        DWORD version = 0, revision = 0;
        ShellGetVersion(&version, &revision);
        char text[64];
        wsprintfA(text, "Corvane %lu.%lu.%lu r%lu", version >> 24, (version >> 16) & 0xFF,
                  version & 0xFFFF, revision);
        SetWindowTextA(window_, text);
    }

    void Paint() {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window_, &paint);
        if (dc == nullptr) return;
        RECT client;
        GetClientRect(window_, &client);
        // The bar's own look behind the text.
        DrawThemeParentBackground(window_, dc, &client);
        HGDIOBJ old = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(dc, text_, -1, &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        SelectObject(dc, old);
        EndPaint(window_, &paint);
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<TemplatePlugin*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        switch (message) {
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT:
            if (self != nullptr) {
                self->Paint();
                return 0;
            }
            break;
        case WM_SETTEXT:
            if (self != nullptr && lParam != 0) {
                lstrcpynA(self->text_, reinterpret_cast<const char*>(lParam), sizeof(self->text_));
                self->WriteSetting();  // kept for the next start
                InvalidateRect(window, nullptr, FALSE);
                // A new width: the bar lays its plugins out again.
                self->host_->PostMessage(HOST_MSG_LAYOUT, 0, 0);
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            if (self != nullptr) self->window_ = nullptr;
            break;
        default:
            break;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    PluginHost* host_ = nullptr;
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    UINT edge_ = ABE_TOP;
    char text_[128] = "";
    char key_[MAX_PATH] = "";  // the plugin's own key under HKEY_CURRENT_USER
};

}  // namespace

// extern "C" and the .def file (plugin.def): exported as "DllGetObject".
extern "C" HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    if (plugin == nullptr) return E_POINTER;
    *plugin = nullptr;
    if (index != 0) return E_INVALIDARG;  // one plugin in this library
    // DllGetObject makes no window: the bar's menu makes objects only to ask their titles.
    TemplatePlugin* made = new (std::nothrow) TemplatePlugin();
    if (made == nullptr) return E_OUTOFMEMORY;
    *plugin = made;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
