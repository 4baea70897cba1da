/* A logon program for the shell's tests: appends one line to the file named
   by its command line, so a test counts how often the shell ran it. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    HANDLE file;
    DWORD written = 0;
    (void)instance;
    (void)previous;
    (void)show;
    file = CreateFileA(commandLine, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    WriteFile(file, "ran\r\n", 5, &written, NULL);
    CloseHandle(file);
    return 0;
}
