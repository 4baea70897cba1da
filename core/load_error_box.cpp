#include "core/load_error_box.h"

namespace {

// wsprintfW writes at most this many characters and the terminator.
constexpr int kFormatted = 1024;

// Appends more to text (size characters) when it fits whole; false when not.
bool Append(WCHAR* text, size_t size, const WCHAR* more) {
    const size_t used = static_cast<size_t>(lstrlenW(text));
    const size_t length = static_cast<size_t>(lstrlenW(more));
    if (used + length >= size) return false;
    lstrcpyW(text + used, more);
    return true;
}

}  // namespace

void FormatLoadError(LPCWSTR name, HRESULT result, WCHAR* text, size_t size) {
    if (text == nullptr || size == 0) return;
    text[0] = L'\0';
    // A result made from a platform error carries that error's own text.
    DWORD code = static_cast<DWORD>(result);
    if (HRESULT_FACILITY(result) == FACILITY_WIN32) code = HRESULT_CODE(result);
    WCHAR reason[256] = L"";
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reason, 256, nullptr);
    if (length >= 256) length = 255;
    reason[length] = L'\0';
    while (length > 0 && (reason[length - 1] == L'\r' || reason[length - 1] == L'\n' ||
                          reason[length - 1] == L' ' || reason[length - 1] == L'.'))
        reason[--length] = L'\0';
    if (length == 0) lstrcpyW(reason, L"An unknown error occurred");
    // A name longer than a box can show is cut; it names no plugin anyway.
    WCHAR shown[512];
    lstrcpynW(shown, name != nullptr ? name : L"", 512);
    WCHAR line[kFormatted + 1];
    wsprintfW(line, L"The plugin '%s' could not be loaded.\n%s. (0x%08X)", shown, reason,
              static_cast<unsigned>(result));
    // Cut to fit as it is; the folders follow only when the whole line fits.
    lstrcpynW(text, line, size < 0x7FFFFFFF ? static_cast<int>(size) : 0x7FFFFFFF);
    if (static_cast<size_t>(lstrlenW(line)) >= size) return;
    // A library refused for its place, or found in neither folder: where
    // one must be.
    if (result != HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME) &&
        result != HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
        return;
    WCHAR program[MAX_PATH], system[MAX_PATH];
    DWORD got = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (got == 0 || got >= MAX_PATH) return;
    for (WCHAR* cut = program + got; cut > program; --cut) {
        if (cut[-1] != L'\\') continue;
        cut[-1] = L'\0';
        break;
    }
    got = GetSystemDirectoryW(system, MAX_PATH);
    if (got == 0 || got >= MAX_PATH) return;
    WCHAR where[kFormatted + 1];
    wsprintfW(where,
              L"\n\nPlugin libraries are loaded only from Corvane's folder (%s) and the system "
              L"folder (%s): copy the library into Corvane's folder and name it by its file name "
              L"or by its full path there.",
              program, system);
    Append(text, size, where);
}

void ShowLoadError(HWND owner, LPCWSTR name, HRESULT result) {
    WCHAR text[2048];
    FormatLoadError(name, result, text, 2048);
    WCHAR caption[32];
    MultiByteToWideChar(CP_ACP, 0, kLoadErrorCaption, -1, caption, 32);
    MessageBoxW(owner, text, caption, MB_OK | MB_ICONERROR);
}
