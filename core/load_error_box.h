// The box that tells the user that a plugin chosen from a menu did not
// load, and why: shared by the desktop's menu and a bar's.
#ifndef CORVANE_LOAD_ERROR_BOX_H
#define CORVANE_LOAD_ERROR_BOX_H

#include <windows.h>

#include <stddef.h>

inline constexpr char kLoadErrorCaption[] = "Plugin Error";

// The text of the box for plugin name and the load's failure result:
// "The plugin '<name>' could not be loaded.\n<the platform's text> (0x...)",
// and, for a library refused for its place or not found, the two folders
// plugin libraries are loaded from; NUL-terminated within size characters.
// Wide: the name and the folders may be of any script.
void FormatLoadError(LPCWSTR name, HRESULT result, WCHAR* text, size_t size);

// Shows that box, owned by owner, and waits for it.
void ShowLoadError(HWND owner, LPCWSTR name, HRESULT result);

#endif
