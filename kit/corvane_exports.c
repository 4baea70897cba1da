/* Stand-ins for the functions corvane.exe exports, only for making the
 * import library corvane.lib with Visual C++ from corvane.def: each has the
 * __stdcall symbol of the real one (the same argument bytes). Never put
 * what this builds beside a plugin: the real functions are the shell's. */
#define CORVANE_STAND_IN 0x80004001L /* E_NOTIMPL */

long __stdcall GetShellList(const char* name, void** list) {
    (void)name; (void)list; return CORVANE_STAND_IN;
}
long __stdcall GetShellTree(const char* name, void** tree) {
    (void)name; (void)tree; return CORVANE_STAND_IN;
}
long __stdcall ShellRegister(void* window, unsigned int mask) {
    (void)window; (void)mask; return CORVANE_STAND_IN;
}
long __stdcall ShellUnregister(void* window, unsigned int mask) {
    (void)window; (void)mask; return CORVANE_STAND_IN;
}
long __stdcall ShellLoadPlugin(void* host, const char* name, long ignored) {
    (void)host; (void)name; (void)ignored; return CORVANE_STAND_IN;
}
long __stdcall ShellUnloadPlugin(void* plugin) {
    (void)plugin; return CORVANE_STAND_IN;
}
long __stdcall ShellCloseHost(void* host) {
    (void)host; return CORVANE_STAND_IN;
}
long __stdcall ShellOpenHost(void** host) {
    (void)host; return CORVANE_STAND_IN;
}
long __stdcall ShellGetVersion(unsigned long* version, unsigned long* revision) {
    (void)version; (void)revision; return CORVANE_STAND_IN;
}
long __stdcall ShellTrackMenu(void* menu, unsigned int flags, long x, long y, void* owner,
                              unsigned int* chosen) {
    (void)menu; (void)flags; (void)x; (void)y; (void)owner; (void)chosen; return CORVANE_STAND_IN;
}
long __stdcall ShellGetPluginKey(void* plugin, char* buffer, long size) {
    (void)plugin; (void)buffer; (void)size; return CORVANE_STAND_IN;
}
long __stdcall ShellMovePlugin(void* plugin, void* host, long position) {
    (void)plugin; (void)host; (void)position; return CORVANE_STAND_IN;
}
long __stdcall ShellLoadPluginW(void* host, const unsigned short* name, long ignored) {
    (void)host; (void)name; (void)ignored; return CORVANE_STAND_IN;
}
