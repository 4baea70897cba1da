#include "moskin/paint.h"

#include <commctrl.h>

#include "core/pointer_messages.h"

namespace {

// GetDpiForWindow is looked up at run time because older Windows lacks it, and linking to it would
// keep the library from loading there. The screen's resolution and then 96 stand in, so the result
// is never 0.
UINT DpiOf(HWND window) {
    typedef UINT(WINAPI * DpiForWindow)(HWND);
    static const DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr && window != nullptr) {
        UINT dpi = dpiForWindow(window);
        if (dpi != 0) return dpi;
    }
    WindowDc screen(nullptr);
    int dpi = screen.Dc() != nullptr ? GetDeviceCaps(screen.Dc(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

// MulDiv rounds to the nearest: at 120 dots per inch 24 becomes 30, and 2 becomes 3 (from 2.5).
int Scaled(HWND window, int pixels) {
    return MulDiv(pixels, static_cast<int>(DpiOf(window)), 96);
}

void DrawBarBackground(HWND window, HDC dc, const RECT& area) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_3DFACE));
    HWND bar = GetAncestor(window, GA_ROOT);
    // A window that is its own root has no bar behind it and would send the print request to
    // itself; the plain face colour stays.
    if (bar == nullptr || bar == window) return;
    POINT origin = {0, 0};
    MapWindowPoints(window, bar, &origin, 1);
    int saved = SaveDC(dc);
    // The clip is set while dc still uses window's coordinates; the shift comes after. With window
    // at (40, 2) in the bar, the origin moves by (-40, -2), so the bar's pixel (40, 2) lands on
    // window's (0, 0).
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    OffsetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
    SendMessageA(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    RestoreDC(dc, saved);
}

BufferedPaint::BufferedPaint(HWND window)
    : paint_(window), client_(), buffer_(nullptr), bitmap_(nullptr), oldBitmap_(nullptr) {
    GetClientRect(window, &client_);
    if (paint_.Dc() == nullptr || IsRectEmpty(&client_)) return;
    buffer_ = CreateCompatibleDC(paint_.Dc());
    if (buffer_ != nullptr)
        bitmap_ = CreateCompatibleBitmap(paint_.Dc(), client_.right, client_.bottom);
    // Without a bitmap the memory DC is of no use, so it goes too. A null buffer_ makes Dc()
    // answer the window's own DC, and the background below is drawn straight onto that.
    if (bitmap_ == nullptr) {
        if (buffer_ != nullptr) DeleteDC(buffer_);
        buffer_ = nullptr;
    } else {
        oldBitmap_ = SelectObject(buffer_, bitmap_);
    }
    DrawBarBackground(window, Dc(), client_);
}

// The copy can still use paint_, since members are destroyed after this body. The old bitmap is
// selected back first because GDI does not delete a bitmap that is selected into a DC.
BufferedPaint::~BufferedPaint() {
    if (buffer_ == nullptr) return;
    BitBlt(paint_.Dc(), 0, 0, client_.right, client_.bottom, buffer_, 0, 0, SRCCOPY);
    SelectObject(buffer_, oldBitmap_);
    DeleteObject(bitmap_);
    DeleteDC(buffer_);
}

HFONT MakeBarFont(bool bold) {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        // Before Vista the record has no padded border width.
        metrics.cbSize = sizeof(metrics) - sizeof(metrics.iPaddedBorderWidth);
        if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
            HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
            LOGFONTA stock = {};
            GetObjectA(font, sizeof(stock), &stock);
            metrics.lfMessageFont = stock;
        }
    }
    if (bold) metrics.lfMessageFont.lfWeight = FW_BOLD;
    return CreateFontIndirectA(&metrics.lfMessageFont);
}

int SmallIconSize() {
    int size = GetSystemMetrics(SM_CXSMICON);
    return size > 0 ? size : 16;
}

HICON GenericIcon() {
    int size = SmallIconSize();
    return static_cast<HICON>(
        LoadImageA(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED));
}

namespace {

// A tip never stays over a menu or window the user has just opened: every
// tooltip made here is put away when a menu or another top-level window
// opens or the focus moves to another window. It comes back only with a new
// move of the pointer over its tool, which a menu holding the mouse or a
// window under the pointer keeps from the bar. The platform tells all
// programs' hooks of these; Wine tells others only of new windows and of the
// focus.
const int kMostTooltips = 32;
HWND g_tooltips[kMostTooltips] = {};
HWINEVENTHOOK g_systemHook = nullptr;
HWINEVENTHOOK g_objectHook = nullptr;
HWINEVENTHOOK g_focusHook = nullptr;
HWND g_focusRoot = nullptr;  // the top-level window the focus was last seen in

bool IsOurTooltip(HWND window) {
    for (HWND tooltip : g_tooltips)
        if (tooltip != nullptr && tooltip == window) return true;
    return false;
}

void PutTooltipsAway() {
    for (HWND tooltip : g_tooltips)
        if (tooltip != nullptr && IsWindow(tooltip)) SendMessageA(tooltip, TTM_POP, 0, 0);
}

void CALLBACK WindowOpened(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                           DWORD, DWORD) {
    if (event == EVENT_OBJECT_CREATE) {
        // Top-level windows alone, and never a tip or the input method's.
        if (window == nullptr || object != OBJID_WINDOW || child != CHILDID_SELF ||
            GetAncestor(window, GA_PARENT) != GetDesktopWindow() || IsOurTooltip(window))
            return;
        char name[32] = "";
        GetClassNameA(window, name, sizeof(name));
        if (lstrcmpiA(name, TOOLTIPS_CLASSA) == 0 || lstrcmpiA(name, "IME") == 0) return;
    } else if (event == EVENT_OBJECT_FOCUS) {
        // A move of the focus inside one window is nothing new.
        HWND root = window != nullptr ? GetAncestor(window, GA_ROOT) : nullptr;
        if (root == nullptr || root == g_focusRoot || IsOurTooltip(root)) return;
        g_focusRoot = root;
    }
    PutTooltipsAway();
}

void WatchForOpenings() {
    if (g_systemHook == nullptr)
        g_systemHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_MENUPOPUPSTART,
                                       nullptr, WindowOpened, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (g_objectHook == nullptr)
        g_objectHook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                       WindowOpened, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (g_focusHook == nullptr)
        g_focusHook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                      WindowOpened, 0, 0, WINEVENT_OUTOFCONTEXT);
}

void StopWatching() {
    for (HWND& tooltip : g_tooltips)
        if (tooltip != nullptr && !IsWindow(tooltip)) tooltip = nullptr;
    for (HWND tooltip : g_tooltips)
        if (tooltip != nullptr) return;
    if (g_systemHook != nullptr) UnhookWinEvent(g_systemHook);
    if (g_objectHook != nullptr) UnhookWinEvent(g_objectHook);
    if (g_focusHook != nullptr) UnhookWinEvent(g_focusHook);
    g_systemHook = g_objectHook = g_focusHook = nullptr;
}

}  // namespace

HWND MakeTooltip(HWND owner) {
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASSA, nullptr,
                                   WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                   nullptr, nullptr);
    if (tooltip == nullptr) return nullptr;
    // Long titles wrap instead of running off the screen.
    SendMessageA(tooltip, TTM_SETMAXTIPWIDTH, 0, 480);
    StopWatching();  // forgets the tips that are gone
    for (HWND& slot : g_tooltips) {
        if (slot != nullptr) continue;
        slot = tooltip;
        WatchForOpenings();
        break;
    }
    return tooltip;
}

void StopTooltipWatch() {
    for (HWND& slot : g_tooltips) slot = nullptr;
    StopWatching();
}

void ForgetTooltip(HWND tooltip) {
    for (HWND& slot : g_tooltips)
        if (slot == tooltip) slot = nullptr;
    StopWatching();
}

namespace {

// Owner and tool window together identify a tool, so RemoveTool finds what AddTool registered by
// building the same record. TTF_SUBCLASS lets the tooltip watch the tool's mouse messages by
// itself.
TTTOOLINFOA ToolFor(HWND owner, HWND tool) {
    TTTOOLINFOA info = {};
    // The size every version of the common controls accepts.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = LPSTR_TEXTCALLBACKA;
    return info;
}

}  // namespace

void AddTool(HWND tooltip, HWND owner, HWND tool) {
    if (tooltip == nullptr || tool == nullptr) return;
    TTTOOLINFOA info = ToolFor(owner, tool);
    SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void RemoveTool(HWND tooltip, HWND owner, HWND tool) {
    if (tooltip == nullptr || tool == nullptr) return;
    TTTOOLINFOA info = ToolFor(owner, tool);
    SendMessageA(tooltip, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
}

void AnswerTooltip(LPARAM lParam, LPCWSTR text) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == TTN_GETDISPINFOW) {
        // lpszText may point at a text that outlives the call: the tool's own.
        NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        info->lpszText = const_cast<LPWSTR>(text);
        info->hinst = nullptr;
    } else {
        // Held until the next request: the tooltip copies it first.
        static char ansi[1024];
        if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof(ansi), nullptr, nullptr) == 0) ansi[0] = 0;
        ansi[sizeof(ansi) - 1] = 0;
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        info->lpszText = ansi;
        info->hinst = nullptr;
    }
}

bool IsTooltipTextRequest(HWND window, LPARAM lParam, HWND* tool) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    // Another program's number is no record of ours.
    if (header == nullptr || !SentFromOwnThread(window, WM_NOTIFY, lParam)) return false;
    if (header->code != TTN_GETDISPINFOA && header->code != TTN_GETDISPINFOW) return false;
    *tool = reinterpret_cast<HWND>(header->idFrom);
    return true;
}

void AnswerTooltip(LPARAM lParam, LPCSTR text) {
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == TTN_GETDISPINFOA) {
        NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        // lpszText may point at a text that outlives the call: the tool's own.
        info->lpszText = const_cast<LPSTR>(text);
        info->hinst = nullptr;
    } else {
        // Held until the next request: the tooltip copies it first.
        static WCHAR wide[512];
        NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 512) == 0) wide[0] = 0;
        wide[511] = 0;
        info->lpszText = wide;
        info->hinst = nullptr;
    }
}
