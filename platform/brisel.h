// Brisel.dll, the helper library Corvane imports: strings, registry readers,
// the window class and window procedure helpers, icons and hotkeys of files,
// window icons, window switching and the conversions between wide and
// multibyte text.
// All exports are __stdcall under their undecorated names.
//
// Three exports share their names with the platform's: RegisterClass (a
// windows.h macro for RegisterClassA), WndProc and SwitchToThisWindow (also
// in user32). The shell calls them as BriselRegisterClass, BriselWndProc and
// BriselSwitchToThisWindow; the import library binds those names to the
// exports, so the platform's own names keep their meaning in every file and
// this header may be included in any order.
#ifndef CORVANE_BRISEL_H
#define CORVANE_BRISEL_H

#include <windows.h>

#ifdef BRISEL_BUILD
// The library's .def file says what is exported and under which name.
#define BRISEL_API extern "C"
#else
#define BRISEL_API extern "C" __declspec(dllimport)
#endif

// A new writable copy of text (null for null), released with FreeString.
BRISEL_API LPSTR WINAPI AllocString(LPCSTR text);
// Releases a text made by AllocString or AllocAnsiString; null is accepted.
BRISEL_API void WINAPI FreeString(LPSTR text);
// Wide text, from the same heap: a new copy of text (null for null),
// released with FreeWideString.
BRISEL_API LPWSTR WINAPI AllocWideString(LPCWSTR text);
BRISEL_API void WINAPI FreeWideString(LPWSTR text);
// A new ANSI copy of wide text, whole: the platform's best conversion into
// the system code page ("?" where it has no character). Null for null and
// when memory ran out; released with FreeString.
BRISEL_API LPSTR WINAPI AllocAnsiString(LPCWSTR text);

// The named REG_DWORD value of an open key, or def when it is absent or is
// not a 4-byte REG_DWORD.
BRISEL_API DWORD WINAPI RegGetValueDW(HKEY key, LPCSTR name, DWORD def);
// Writes the named value as text into buffer, always NUL-terminated within
// size bytes (a longer value is cut), or def when the value is absent or key
// is null. S_OK when the value was read, S_FALSE when def was used.
BRISEL_API HRESULT WINAPI RegGetValueSZ(HKEY key, LPCSTR name, LPSTR buffer, DWORD size,
                                        LPCSTR def);

// Export "RegisterClass": registers a class from a WNDCLASSA; a class
// without instance handle is registered for the executable. S_FALSE when it
// was already registered; negative on failure.
BRISEL_API HRESULT WINAPI BriselRegisterClass(const WNDCLASSA* description);
// Export "WndProc": the window procedure for windows created with a
// ShellWindow as creation parameter; every message goes to that object's
// HandleMessage.
BRISEL_API LRESULT WINAPI BriselWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window's icon for size 16 (small) or 32 (large), or null. The caller
// copies it and never destroys it.
BRISEL_API HICON WINAPI GetWindowIcon(HWND window, int size);
// Export "SwitchToThisWindow": brings the window to the foreground,
// restoring it when minimized. Returns without waiting for the window's
// program: the restore and the raise happen when it next answers.
BRISEL_API void WINAPI BriselSwitchToThisWindow(HWND window, BOOL altTab);
// The hotkey stored in a shortcut file: modifiers as RegisterHotKey takes
// them, key a virtual-key code; key 0 when the file has none.
BRISEL_API HRESULT WINAPI GetHotKeyForFile(LPCSTR path, UINT* modifiers, UINT* key);
// The large and small icons of a file or folder; the caller destroys them.
BRISEL_API HRESULT WINAPI GetIconForFile(LPCSTR path, HICON* largeIcon, HICON* smallIcon);
// The same two for a wide path, which names every file whatever its script.
BRISEL_API HRESULT WINAPI GetHotKeyForFileW(LPCWSTR path, UINT* modifiers, UINT* key);
BRISEL_API HRESULT WINAPI GetIconForFileW(LPCWSTR path, HICON* largeIcon, HICON* smallIcon);
// UTF-16 to the multibyte code page, cut to fit, always NUL-terminated.
BRISEL_API HRESULT WINAPI CheckedWCStoMBCS(LPCWSTR wide, LPSTR buffer, int size);

#if defined(_MSC_VER) && !defined(BRISEL_BUILD)
// Visual Studio's import library names the three by their exports.
#pragma comment(linker, "/alternatename:__imp__BriselRegisterClass@4=__imp__RegisterClass@4")
#pragma comment(linker, "/alternatename:__imp__BriselWndProc@16=__imp__WndProc@16")
#pragma comment(linker, "/alternatename:__imp__BriselSwitchToThisWindow@8=__imp__SwitchToThisWindow@8")
#endif

#endif
