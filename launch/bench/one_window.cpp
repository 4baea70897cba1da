// The floor of a start: a program that only shows one window and answers
// its messages, until it is closed.
#include <windows.h>

// WinMain shows one window and pumps its messages; WM_CLOSE falls to DefWindowProcA, which
// destroys the window, and the WM_DESTROY handled here posts the quit that ends the loop.
static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = instance;
    // A system colour index is passed plus one, so that index 0 is not taken for no brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = "OneWindowFloor";
    if (!RegisterClassA(&windowClass)) return 1;
    // Topmost, so ordinary windows do not cover the centre that the bench probes.
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "OneWindowFloor", "Floor", WS_POPUP | WS_VISIBLE,
                                  0, 0, GetSystemMetrics(SM_CXSCREEN), 28, nullptr, nullptr,
                                  instance, nullptr);
    if (window == nullptr) return 1;
    MSG message;
    // GetMessageA gives 0 on WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
