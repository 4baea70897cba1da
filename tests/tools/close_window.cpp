// Sends WM_CLOSE to the first window of a class, as a user closing it would.
// Exit code 0 when the window was found.
//   close_window CLASS
//   close_window --press CAPTION ID   presses the button ID (IDOK 1, IDCANCEL
//                                     2, IDYES 6, IDNO 7) of the message box
//                                     of that caption, waiting up to 20 s
//                                     for the box
//   close_window --fault CLASS         ends the program of that window as a
//                                     fault does (exit code 0xC0000005)
#include <windows.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc > 3 && strcmp(argv[1], "--press") == 0) {
        for (int wait = 0; wait < 1000; ++wait) {
            HWND box = FindWindowA("#32770", argv[2]);
            if (box != nullptr && IsWindowVisible(box)) {
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(atoi(argv[3]), BN_CLICKED), 0);
                return 0;
            }
            Sleep(20);
        }
        return 1;
    }
    if (argc > 2 && strcmp(argv[1], "--fault") == 0) {
        HWND window = FindWindowA(argv[2], nullptr);
        DWORD id = 0;
        if (window != nullptr) GetWindowThreadProcessId(window, &id);
        HANDLE process = id != 0 ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id) : nullptr;
        if (process == nullptr) return 1;
        TerminateProcess(process, 0xC0000005);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        return 0;
    }
    if (argc < 2) return 2;
    HWND window = FindWindowA(argv[1], nullptr);
    if (window == nullptr) return 1;
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    return 0;
}
