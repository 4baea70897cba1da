/* LabelPlugin.dll: the smallest useful plugin, in plain C. It shows a line
 * of text on its bar: the arguments of its plugin reference (for example
 * "LabelPlugin.dll,0,Hello there"), or "Hello" without any. Setting the
 * label window's text (WM_SETTEXT) changes what it shows, and the label
 * asks its bar to lay out again for the new width. */
#include <windows.h>
#include <uxtheme.h>

#include "kit/corvane_plugin.h"

typedef struct Label {
    ShellPlugin base; /* first: the object begins with its table */
    PluginHost* host;
    HWND window;
    HFONT font;
    char text[128];
} Label;

static const char kClassName[] = "CorvaneLabelPlugin";
static HINSTANCE module;
static LONG labelWindows; /* the class goes with the last label window */

static int Padding(void) { return 8; }

static LRESULT CALLBACK LabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Label* label = (Label*)GetWindowLongPtrA(window, GWLP_USERDATA);
    switch (message) {
    case WM_NCCREATE:
        label = (Label*)((CREATESTRUCTA*)lParam)->lpCreateParams;
        SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)label);
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        RECT client;
        HDC dc = BeginPaint(window, &paint);
        if (dc == NULL) return 0;
        GetClientRect(window, &client);
        /* The bar's own look shows through behind the text. */
        DrawThemeParentBackground(window, dc, &client);
        if (label != NULL) {
            HGDIOBJ old = SelectObject(dc, label->font ? (HGDIOBJ)label->font
                                                       : GetStockObject(DEFAULT_GUI_FONT));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextA(dc, label->text, -1, &client,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
            SelectObject(dc, old);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SETTEXT:
        if (label != NULL && lParam != 0) {
            lstrcpynA(label->text, (const char*)lParam, sizeof(label->text));
            InvalidateRect(window, NULL, TRUE);
            /* A new width: the bar lays its plugins out again. */
            PluginHost_PostMessage(label->host, HOST_MSG_LAYOUT, 0, 0);
        }
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        if (label != NULL) label->window = NULL;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static HWND CORVANE_METHOD Label_GetWindow(ShellPlugin* self) {
    return ((Label*)self)->window;
}

static HRESULT CORVANE_METHOD Label_GetSize(ShellPlugin* self, SIZE* size) {
    Label* label = (Label*)self;
    SIZE text = {0, 0};
    HDC dc;
    HGDIOBJ old;
    if (size == NULL) return E_POINTER;
    dc = GetDC(label->window);
    if (dc == NULL) return E_FAIL;
    old = SelectObject(dc, label->font ? (HGDIOBJ)label->font : GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32A(dc, label->text, lstrlenA(label->text), &text);
    SelectObject(dc, old);
    ReleaseDC(label->window, dc);
    size->cx = text.cx + 2 * Padding();
    size->cy = text.cy + 4;
    return S_OK;
}

static HRESULT CORVANE_METHOD Label_SetBounds(ShellPlugin* self, const RECT* bounds) {
    Label* label = (Label*)self;
    if (label->window == NULL || bounds == NULL) return E_FAIL;
    /* Without SWP_NOCOPYBITS a move keeps the old pixels where it can, and
     * centred text drawn at the old width would stay beside the new. The
     * class's CS_HREDRAW | CS_VREDRAW then has the whole label drawn again
     * whenever its size changes. */
    SetWindowPos(label->window, NULL, bounds->left, bounds->top, bounds->right - bounds->left,
                 bounds->bottom - bounds->top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    return S_OK;
}

static LRESULT CORVANE_METHOD Label_HandleMessage(ShellPlugin* self, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    (void)self;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0; /* nothing of the bar's concerns a label */
}

static HRESULT CORVANE_METHOD Label_GetTitle(ShellPlugin* self, LPSTR buffer, LONG size) {
    (void)self;
    if (buffer == NULL || size <= 0) return E_INVALIDARG;
    lstrcpynA(buffer, "Label", size);
    return S_OK;
}

static HRESULT CORVANE_METHOD Label_Attach(ShellPlugin* self, PluginHost* host, LONG reserved1,
                                           LONG reserved2, LPCSTR arguments) {
    Label* label = (Label*)self;
    NONCLIENTMETRICSA metrics;
    (void)reserved1;
    (void)reserved2;
    if (host == NULL) return E_INVALIDARG;
    if (label->host != NULL) return E_UNEXPECTED;
    label->host = host;
    lstrcpynA(label->text, arguments != NULL ? arguments : "Hello", sizeof(label->text));

    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        label->font = CreateFontIndirectA(&metrics.lfMessageFont);

    if (labelWindows == 0) {
        WNDCLASSA cls;
        ZeroMemory(&cls, sizeof(cls));
        cls.style = CS_HREDRAW | CS_VREDRAW;
        cls.lpfnWndProc = LabelProc;
        cls.hInstance = module;
        cls.hCursor = LoadCursorA(NULL, IDC_ARROW);
        cls.lpszClassName = kClassName;
        if (RegisterClassA(&cls) == 0) return E_FAIL;
    }
    label->window = CreateWindowExA(0, kClassName, label->text, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                    PluginHost_GetWindow(host), NULL, module, label);
    if (label->window == NULL) {
        if (labelWindows == 0) UnregisterClassA(kClassName, module);
        return E_FAIL;
    }
    ++labelWindows;
    return S_OK;
}

static HRESULT CORVANE_METHOD Label_Release(ShellPlugin* self) {
    Label* label = (Label*)self;
    if (label->window != NULL) {
        DestroyWindow(label->window);
        if (--labelWindows == 0) UnregisterClassA(kClassName, module);
    }
    if (label->font != NULL) DeleteObject(label->font);
    HeapFree(GetProcessHeap(), 0, label);
    return S_OK;
}

static const ShellPluginVtbl kLabelTable = {
    Label_GetWindow, Label_GetSize,  Label_SetBounds, Label_HandleMessage,
    Label_GetTitle,  Label_Attach,   Label_Release,
};

HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    Label* label;
    if (plugin == NULL) return E_POINTER;
    *plugin = NULL;
    if (index != 0) return E_INVALIDARG;
    label = (Label*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Label));
    if (label == NULL) return E_OUTOFMEMORY;
    label->base.vtbl = &kLabelTable;
    *plugin = &label->base;
    return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
