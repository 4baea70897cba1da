// What scripts/run.sh --demo starts beside the shell, to look at it: two
// application windows and a notification icon, placed the way programs do
// it on the platform (a copy-data message to the tray window). A right-click
// on the icon opens its menu; a double-click brings the first window back.
// With --start-menu it then presses Ctrl+Esc, as a user opens the start menu.
// It may start before the shell, as programs that ran before a shell
// restart do.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "core/scoped.h"
#include "tests/support/keys.h"
#include "tray/tests/support/tray_payload.h"

namespace {

const UINT kCallback = WM_APP + 1;
const UINT kMenuExit = 1;
HWND g_windows[2] = {nullptr, nullptr};
HWND g_owner = nullptr;

void SendToTray(UINT code, UINT flags) {
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    if (tray == nullptr) return;
    HICON icon = LoadIconA(nullptr, IDI_INFORMATION);
    std::vector<BYTE> payload =
        BuildTrayPayload(code, g_owner, 1, flags, kCallback, icon, "Corvane_demo");
    COPYDATASTRUCT data = {1, static_cast<DWORD>(payload.size()), payload.data()};
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(tray, WM_COPYDATA, reinterpret_cast<WPARAM>(g_owner),
                        reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &answer);
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallback && lParam == WM_RBUTTONUP) {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, kMenuExit, "E&xit demo");
        POINT at;
        GetCursorPos(&at);
        SetForegroundWindow(window);
        UINT chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window,
                                     nullptr);
        PostMessageA(window, WM_NULL, 0, 0);
        DestroyMenu(menu);
        if (chosen == kMenuExit) PostQuitMessage(0);
        return 0;
    }
    if (message == kCallback && lParam == WM_LBUTTONDBLCLK) {
        if (IsIconic(g_windows[0])) ShowWindow(g_windows[0], SW_RESTORE);
        SetForegroundWindow(g_windows[0]);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Each window shows its title on a face of its own, so that it stands out
// on a plain desktop even where no window manager draws its frame.
void PaintWindow(HWND window) {
    PaintScope paint(window);
    HDC dc = paint.Dc();
    if (dc == nullptr) return;
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_3DFACE));
    DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
    char title[64] = "";
    GetWindowTextA(window, title, sizeof(title));
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(dc, title, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PaintWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        for (HWND& own : g_windows)
            if (own == window) own = nullptr;
        if (g_windows[0] == nullptr && g_windows[1] == nullptr) PostQuitMessage(0);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A bar shows the start button, which holds Ctrl+Esc from then on.
bool StartButtonShown() {
    for (HWND bar = FindWindowExA(nullptr, nullptr, "VarnetBar", nullptr); bar != nullptr;
         bar = FindWindowExA(nullptr, bar, "VarnetBar", nullptr)) {
        HWND button = FindWindowExA(bar, nullptr, "MoskinStartButton", nullptr);
        if (button != nullptr && IsWindowVisible(button)) return true;
    }
    return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = WindowProc;
    cls.hInstance = instance;
    cls.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = "CorvaneDemoWindow";
    RegisterClassA(&cls);
    cls.lpfnWndProc = OwnerProc;
    cls.lpszClassName = "CorvaneDemoTray";
    RegisterClassA(&cls);
    g_owner = CreateWindowExA(0, "CorvaneDemoTray", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
    const char* titles[2] = {"Letter - Notes", "Calculator"};
    const RECT places[2] = {{120, 120, 560, 440}, {420, 260, 780, 520}};
    for (int i = 0; i < 2; ++i)
        g_windows[i] = CreateWindowExA(0, "CorvaneDemoWindow", titles[i],
                                       WS_OVERLAPPEDWINDOW | WS_VISIBLE, places[i].left,
                                       places[i].top, places[i].right - places[i].left,
                                       places[i].bottom - places[i].top, nullptr, nullptr,
                                       instance, nullptr);
    // The shell may still be starting: its tray window and its bar come
    // within a while.
    for (int wait = 0; wait < 300 && FindWindowA("Shell_TrayWnd", nullptr) == nullptr; ++wait)
        Sleep(100);
    SendToTray(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    if (strstr(commandLine, "--start-menu") != nullptr) {
        for (int wait = 0; wait < 300 && !StartButtonShown(); ++wait) Sleep(100);
        Sleep(500);
        PressKeys({VK_CONTROL, VK_ESCAPE});
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    SendToTray(NIM_DELETE, 0);
    return 0;
}
