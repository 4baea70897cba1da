// The registry below a bar's key that belongs to its plugins: each plugin's
// own key ("Plugin <n>"), and the numbers beside the bar's plugin list that
// say which key is whose ("Instance <position>").
#ifndef CORVANE_PLUGIN_KEYS_H
#define CORVANE_PLUGIN_KEYS_H

#include <windows.h>

#include <stddef.h>

// The number of the key of the plugin at position, from the bar's key; 0
// when there is none or it is no number a key can have.
DWORD ReadInstanceNumber(HKEY hostKey, int position);
void WriteInstanceNumber(HKEY hostKey, int position, DWORD instance);
// True for "Instance <i>" with 0 <= i < count, written as the shell writes it.
bool IsInstanceValueName(const char* name, int count);

// hostKeyName's plugin key n as a path under HKEY_CURRENT_USER; false when
// it does not fit.
bool FormatInstanceKeyPath(char* path, size_t size, const char* hostKeyName, DWORD instance);

// Deletes parent\name with every key below it. ERROR_SUCCESS also when it
// was not there.
LONG DeleteKeyTree(HKEY parent, LPCSTR name, int depth = 0);
// Copies every value and key below from into to. False when something was
// left out.
bool CopyKeyTree(HKEY from, HKEY to, int depth = 0);

#endif
