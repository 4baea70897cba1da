#include "core/load_error_box.h"

#include <stdio.h>
#include <string.h>

void FormatLoadError(LPCSTR name, HRESULT result, char* text, size_t size) {
    if (text == nullptr || size == 0) return;
    // A result made from a platform error carries that error's own text.
    DWORD code = static_cast<DWORD>(result);
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) code = HRESULT_CODE(result);
    char reason[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reason, sizeof(reason), nullptr);
    if (length >= sizeof(reason)) length = sizeof(reason) - 1;
    reason[length] = '\0';
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' ||
                          reason[length - 1] == ' ' || reason[length - 1] == '.'))
        reason[--length] = '\0';
    if (length == 0) strcpy(reason, "An unknown error occurred");
    int written = snprintf(text, size, "The plugin '%s' could not be loaded.\n%s. (0x%.8X)",
                           name != nullptr ? name : "", reason, static_cast<unsigned>(result));
    // A library refused for its place, or found in neither folder: where
    // one must be.
    if (written < 0 || static_cast<size_t>(written) >= size) return;
    if (result != HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME) &&
        result != HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
        return;
    char program[MAX_PATH], system[MAX_PATH];
    DWORD got = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (got == 0 || got >= MAX_PATH) return;
    char* cut = strrchr(program, '\\');
    if (cut != nullptr) *cut = '\0';
    got = GetSystemDirectoryA(system, MAX_PATH);
    if (got == 0 || got >= MAX_PATH) return;
    snprintf(text + written, size - static_cast<size_t>(written),
             "\n\nPlugin libraries are loaded only from Corvane's folder (%s) and the system "
             "folder (%s): copy the library into Corvane's folder and name it by its file name "
             "or by its full path there.",
             program, system);
}

void ShowLoadError(HWND owner, LPCSTR name, HRESULT result) {
    char text[1024];
    FormatLoadError(name, result, text, sizeof(text));
    MessageBoxA(owner, text, kLoadErrorCaption, MB_OK | MB_ICONERROR);
}
