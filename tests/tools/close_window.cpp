// Sends WM_CLOSE to the first window of a class, as a user closing it would.
// Exit code 0 when the window was found.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HWND window = FindWindowA(argv[1], nullptr);
    if (window == nullptr) return 1;
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    return 0;
}
