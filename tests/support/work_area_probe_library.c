/* A library that a test loads into another process of the session (the
 * shell under test): it reads that process's own work area, which under
 * Wine is kept per process, and answers it to whoever asks its window. */
#include <windows.h>

#include "tests/support/work_area_probe.h"

static LRESULT CALLBACK ProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WORK_AREA_PROBE_ASK) {
        RECT area = {0, 0, 0, 0};
        if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) return -1;
        switch (wParam) {
            case 0: return area.left;
            case 1: return area.top;
            case 2: return area.right;
            default: return area.bottom;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static DWORD WINAPI ProbeThread(void* module) {
    WNDCLASSA cls;
    MSG message;
    ZeroMemory(&cls, sizeof(cls));
    cls.lpfnWndProc = ProbeProcedure;
    cls.hInstance = (HINSTANCE)module;
    cls.lpszClassName = WORK_AREA_PROBE_CLASS;
    RegisterClassA(&cls);
    if (CreateWindowExA(0, WORK_AREA_PROBE_CLASS, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                        (HINSTANCE)module, NULL) == NULL)
        return 1;
    while (GetMessageA(&message, NULL, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        /* Kept for the life of the process: its thread and window run on. */
        HMODULE pinned = NULL;
        HANDLE thread;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                (LPCSTR)&ProbeThread, &pinned))
            return TRUE;
        thread = CreateThread(NULL, 0, ProbeThread, module, 0, NULL);
        if (thread != NULL) CloseHandle(thread);
    }
    return TRUE;
}
