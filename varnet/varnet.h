// Varnet.dll, the bar host library: DllGetPluginHost makes bars.
#ifndef VARNET_VARNET_H
#define VARNET_VARNET_H

#include <windows.h>

// The library's own module handle, the instance of its window classes.
HINSTANCE VarnetModule();

#endif
