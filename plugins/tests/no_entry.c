/* A library without DllGetObject (NoEntry.dll): naming it as a plugin
   library must fail and release it again. */
#include <windows.h>

__declspec(dllexport) int WINAPI NotAPlugin(void) { return 0; }
