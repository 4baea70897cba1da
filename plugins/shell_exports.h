// The functions corvane.exe exports to plugins under undecorated names
// (shell/corvane.def); their contract is in kit/shell_api.h.
#ifndef CORVANE_SHELL_EXPORTS_H
#define CORVANE_SHELL_EXPORTS_H

#include "kit/shell_api.h"

extern "C" {
HRESULT WINAPI GetShellList(LPCSTR name, ShellList** list);
HRESULT WINAPI GetShellTree(LPCSTR name, ShellTree** tree);
HRESULT WINAPI ShellRegister(HWND window, UINT mask);
HRESULT WINAPI ShellUnregister(HWND window, UINT mask);
HRESULT WINAPI ShellLoadPlugin(PluginHost* host, LPCSTR name, LONG ignored);
HRESULT WINAPI ShellUnloadPlugin(ShellPlugin* plugin);
HRESULT WINAPI ShellCloseHost(PluginHost* host);
HRESULT WINAPI ShellOpenHost(PluginHost** host);
// The contract's second revision (plugins/kit_exports.cpp).
HRESULT WINAPI ShellGetVersion(DWORD* version, DWORD* revision);
HRESULT WINAPI ShellTrackMenu(HMENU menu, UINT flags, LONG x, LONG y, HWND owner, UINT* chosen);
// For the bar host library, whose menu lists the plugins of libraries: the
// library loaded as a plugin's load would load it (the same folders, the
// same refusals, none of a library left out of this run). S_OK with
// *library set (FreeLibrary it), or the failure; E_INVALIDARG for a null
// name or library.
HRESULT WINAPI ShellLoadPluginLibrary(LPCSTR name, HMODULE* library);
// The same for a wide name, which may name a folder of any script.
HRESULT WINAPI ShellLoadPluginLibraryW(LPCWSTR name, HMODULE* library);
// The third revision.
HRESULT WINAPI ShellGetPluginKey(ShellPlugin* plugin, LPSTR buffer, LONG size);
HRESULT WINAPI ShellMovePlugin(ShellPlugin* plugin, PluginHost* host, LONG position);
// Plugin names of any script (the wide text of the third revision).
HRESULT WINAPI ShellLoadPluginW(PluginHost* host, LPCWSTR name, LONG ignored);
}

#endif
