/*
 * Calls the shell's exports from C by name, the way a plugin reaches them. Each wrapper looks its
 * function up afresh in the running program, casts it to a stdcall type and passes the arguments
 * through unchanged; nothing is cached between calls. A missing export gives E_NOINTERFACE. The
 * two functions at the end instead read a plugin record's name through the kit's C header.
 */
#include "plugins/tests/exports_caller.h"

#include "kit/corvane_plugin.h"

/* These types are shared by exports of the same shape, with objects passed as void*. The compiler
   cannot check the casts, so a changed export needs its type changed here as well: under 32-bit
   stdcall the callee pops the arguments, and a wrong list upsets the stack. */
typedef HRESULT(WINAPI* NameOutFn)(const char*, void**);
typedef HRESULT(WINAPI* WindowMaskFn)(HWND, UINT);
typedef HRESULT(WINAPI* LoadFn)(void*, const char*, LONG);
typedef HRESULT(WINAPI* ObjectFn)(void*);
typedef HRESULT(WINAPI* OutFn)(void**);

/* Searches the program of the process, so whatever runs these wrappers must itself export the
   functions. */
static FARPROC Export(const char* name) {
    return GetProcAddress(GetModuleHandleA(NULL), name);
}

HRESULT CallGetShellList(const char* name, void** list) {
    NameOutFn call = (NameOutFn)Export("GetShellList");
    /* The caller cannot tell this E_NOINTERFACE from the same code returned by the export itself. */
    return call ? call(name, list) : E_NOINTERFACE;
}

HRESULT CallGetShellTree(const char* name, void** tree) {
    NameOutFn call = (NameOutFn)Export("GetShellTree");
    return call ? call(name, tree) : E_NOINTERFACE;
}

HRESULT CallShellRegister(HWND window, UINT mask) {
    WindowMaskFn call = (WindowMaskFn)Export("ShellRegister");
    return call ? call(window, mask) : E_NOINTERFACE;
}

HRESULT CallShellUnregister(HWND window, UINT mask) {
    WindowMaskFn call = (WindowMaskFn)Export("ShellUnregister");
    return call ? call(window, mask) : E_NOINTERFACE;
}

HRESULT CallShellLoadPlugin(void* host, const char* name, LONG ignored) {
    LoadFn call = (LoadFn)Export("ShellLoadPlugin");
    return call ? call(host, name, ignored) : E_NOINTERFACE;
}

/* The pointer is untyped, so the compiler accepts a host here as readily as a plugin. */
HRESULT CallShellUnloadPlugin(void* plugin) {
    ObjectFn call = (ObjectFn)Export("ShellUnloadPlugin");
    return call ? call(plugin) : E_NOINTERFACE;
}

HRESULT CallShellCloseHost(void* host) {
    ObjectFn call = (ObjectFn)Export("ShellCloseHost");
    return call ? call(host) : E_NOINTERFACE;
}

HRESULT CallShellOpenHost(void** host) {
    OutFn call = (OutFn)Export("ShellOpenHost");
    return call ? call(host) : E_NOINTERFACE;
}

typedef HRESULT(WINAPI* VersionFn)(DWORD*, DWORD*);
typedef HRESULT(WINAPI* TrackMenuFn)(HMENU, UINT, LONG, LONG, HWND, UINT*);

HRESULT CallShellGetVersion(DWORD* version, DWORD* revision) {
    VersionFn call = (VersionFn)Export("ShellGetVersion");
    /* Without the export neither out value is written, so callers should set both beforehand. */
    return call ? call(version, revision) : E_NOINTERFACE;
}

HRESULT CallShellTrackMenu(HMENU menu, UINT flags, LONG x, LONG y, HWND owner, UINT* chosen) {
    TrackMenuFn call = (TrackMenuFn)Export("ShellTrackMenu");
    return call ? call(menu, flags, x, y, owner, chosen) : E_NOINTERFACE;
}

typedef HRESULT(WINAPI* LoadLibraryFn)(const char*, HMODULE*);

HRESULT CallShellLoadPluginLibrary(const char* name, HMODULE* library) {
    LoadLibraryFn call = (LoadLibraryFn)Export("ShellLoadPluginLibrary");
    /* *library is cleared by the export, not here, and so stays as it was when the export is
       missing. */
    return call ? call(name, library) : E_NOINTERFACE;
}

typedef HRESULT(WINAPI* PluginKeyFn)(void*, char*, LONG);
typedef HRESULT(WINAPI* MovePluginFn)(void*, void*, LONG);

HRESULT CallShellGetPluginKey(void* plugin, char* buffer, LONG size) {
    PluginKeyFn call = (PluginKeyFn)Export("ShellGetPluginKey");
    return call ? call(plugin, buffer, size) : E_NOINTERFACE;
}

HRESULT CallShellMovePlugin(void* plugin, void* host, LONG position) {
    MovePluginFn call = (MovePluginFn)Export("ShellMovePlugin");
    return call ? call(plugin, host, position) : E_NOINTERFACE;
}

/* Separate from the narrow types, so that a char text cannot be passed to a wide export unnoticed. */
typedef HRESULT(WINAPI* LoadWideFn)(void*, const WCHAR*, LONG);
typedef HRESULT(WINAPI* LoadLibraryWideFn)(const WCHAR*, HMODULE*);

HRESULT CallShellLoadPluginW(void* host, const WCHAR* name, LONG ignored) {
    LoadWideFn call = (LoadWideFn)Export("ShellLoadPluginW");
    return call ? call(host, name, ignored) : E_NOINTERFACE;
}

HRESULT CallShellLoadPluginLibraryW(const WCHAR* name, HMODULE* library) {
    LoadLibraryWideFn call = (LoadLibraryWideFn)Export("ShellLoadPluginLibraryW");
    return call ? call(name, library) : E_NOINTERFACE;
}

/* The record must be a PluginRecord; the name returned is the record's own pointer and lasts no
   longer than it does. */
const char* CallerAnsiPluginName(const void* record) {
    return ((const PluginRecord*)record)->name;
}

const WCHAR* CallerWidePluginName(const void* record) {
    /* The shell's revision is not asked here, so the caller must know that the record has a wide
       form. */
    return PluginRecordWide((const PluginRecord*)record)->name;
}
