// Reading values that any program may have written: the one value walk and
// the one reader of the platform's folder paths.
#ifndef CORVANE_REGISTRY_READ_H
#define CORVANE_REGISTRY_READ_H

#include <windows.h>

#include "core/config_map.h"

// The value at index of an open key, for a walk from index 0 up. name holds
// nameChars characters, its terminator included; data, when not null, holds
// dataBytes + 1 bytes: the registry fills at most dataBytes, and the extra
// byte carries the terminator that a text stored with its length alone
// lacks. On success both are NUL-terminated texts, *dataLength (when not
// null) is the stored byte count and *type (when not null) the stored type.
// Answers the registry's: ERROR_SUCCESS, ERROR_MORE_DATA for a value whose
// name or data does not fit (the walk may step past it), ERROR_NO_MORE_ITEMS
// past the last value, or another error.
LONG ReadValueAt(HKEY key, DWORD index, char* name, DWORD nameChars, char* data, DWORD dataBytes,
                 DWORD* dataLength = nullptr, DWORD* type = nullptr);

// The same walk in wide text: data holds dataChars + 1 characters, and
// *dataLength is the stored byte count.
LONG ReadValueAtW(HKEY key, DWORD index, WCHAR* name, DWORD nameChars, WCHAR* data, DWORD dataChars,
                  DWORD* dataLength = nullptr, DWORD* type = nullptr);

// The folder path of value under root\keyPath (by default the platform's
// Shell Folders key) into buffer, NUL-terminated within size bytes and cut
// to fit; the empty text when the key or the value is missing.
void ReadShellFolder(HKEY root, LPCSTR value, char* buffer, DWORD size,
                     LPCSTR keyPath = kShellFoldersPath);
// The same in wide text, within chars characters; the empty text also for
// a value that is no text or does not fit (a path cut short is another).
void ReadShellFolderW(HKEY root, LPCWSTR value, WCHAR* buffer, DWORD chars,
                      LPCSTR keyPath = kShellFoldersPath);

#endif
