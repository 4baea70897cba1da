// Fixture files the tests make and remove: folder trees and real shortcut
// files made through the platform's shell-link interface.
#ifndef CORVANE_SUPPORT_FILES_H
#define CORVANE_SUPPORT_FILES_H

#include <windows.h>

#include <string>

// text in the ANSI code page, widened.
std::wstring WideText(const std::string& text);
// UTF-8 (as the tests spell names of every script) to UTF-16 and back.
std::wstring Utf8Wide(const std::string& text);
std::string WideUtf8(const std::wstring& text);
// text in the ANSI code page, as the platform converts it ("?" for what it
// cannot carry).
std::string AnsiText(const std::wstring& text);
// Removes a folder tree, also hidden, read-only and over-long entries.
void RemoveFolderTree(const std::string& path);
void RemoveFolderTreeW(const std::wstring& path);
// A shortcut file at path to target, with arguments, when not 0 the hotkey
// MAKEWORD(virtual key, HOTKEYF_ flags), and when not empty an icon of its
// own (icon index in iconPath). COM must be initialised.
bool MakeShortcut(const std::string& path, const std::string& target,
                  const std::string& arguments = "", WORD hotkey = 0,
                  const std::string& iconPath = "", int iconIndex = 0);

// The same for wide paths, which name files of every script.
bool MakeShortcutW(const std::wstring& path, const std::wstring& target,
                   const std::wstring& arguments = L"", WORD hotkey = 0);

#endif
