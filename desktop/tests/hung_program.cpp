// A program that stops answering: it shows a window in front of the others,
// takes its messages for half a second, then, titled "Hung program", no
// longer takes them for the seconds its argument gives.
#include <windows.h>

#include <stdlib.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    int seconds = atoi(commandLine);
    if (seconds <= 0) seconds = 30;
    HWND window = CreateWindowExA(0, "STATIC", "Program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200,
                                  200, 300, 200, nullptr, nullptr, instance, nullptr);
    SetForegroundWindow(window);
    MSG message;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 500) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
    // The title tells another program that the last message has been taken.
    SetWindowTextA(window, "Hung program");
    Sleep(static_cast<DWORD>(seconds) * 1000);
    return 0;
}
