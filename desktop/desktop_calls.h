// Where the desktop's commands reach the platform for what a test must not
// do for real (log the session off) or must see exactly (SHELL32's dialogs
// by ordinal, the display properties started). Tests put recorders here;
// everything else uses the defaults.
#ifndef CORVANE_DESKTOP_CALLS_H
#define CORVANE_DESKTOP_CALLS_H

#include <windows.h>

struct DesktopCalls {
    // ExitWindowsEx.
    BOOL(WINAPI* exitWindows)(UINT flags, DWORD reason);
    // SHELL32's export of that ordinal, or null; SHELL32 is not loaded for it.
    FARPROC (*shellOrdinal)(WORD ordinal);
    // ShellExecuteA.
    HINSTANCE(WINAPI* shellExecute)(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                    LPCSTR folder, INT show);
};

extern DesktopCalls g_desktopCalls;

// SHELL32's two dialogs that it exports by ordinal only.
constexpr WORD SHELL_ORDINAL_SHUTDOWN_DIALOG = 60;
constexpr WORD SHELL_ORDINAL_RUN_DIALOG = 61;
typedef void(WINAPI* ShutdownDialogProc)(HWND owner);
typedef HRESULT(WINAPI* RunDialogProc)(HWND owner, HICON icon, LPCSTR folder, LPCSTR title,
                                       LPCSTR prompt, UINT flags);

#endif
