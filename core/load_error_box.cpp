/*
 * Builds and shows the message for a plugin that failed to load, using the platform's own error
 * text where it has one.
 */
#include "core/load_error_box.h"

#include <stdio.h>
#include <string.h>

void FormatLoadError(LPCSTR name, HRESULT result, char* text, size_t size) {
    if (text == nullptr || size == 0) return;
    // A result made from a platform error carries that error's own text.
    DWORD code = static_cast<DWORD>(result);
    // For example, 0x8007007E is looked up as 126, while the box still shows the full result.
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) code = HRESULT_CODE(result);
    char reason[256] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reason, sizeof(reason), nullptr);
    if (length >= sizeof(reason)) length = sizeof(reason) - 1;
    reason[length] = '\0';
    // The platform's text usually ends in a full stop and a line break; both go, because the
    // format below adds its own full stop.
    while (length > 0 && (reason[length - 1] == '\r' || reason[length - 1] == '\n' ||
                          reason[length - 1] == ' ' || reason[length - 1] == '.'))
        reason[--length] = '\0';
    // Reached when the lookup failed, which answers length 0, or when trimming left nothing.
    if (length == 0) strcpy(reason, "An unknown error occurred");
    snprintf(text, size, "The plugin '%s' could not be loaded.\n%s. (0x%.8X)",
             name != nullptr ? name : "", reason, static_cast<unsigned>(result));
}

void ShowLoadError(HWND owner, LPCSTR name, HRESULT result) {
    char text[1024];
    FormatLoadError(name, result, text, sizeof(text));
    MessageBoxA(owner, text, kLoadErrorCaption, MB_OK | MB_ICONERROR);
}
