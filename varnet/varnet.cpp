#include "varnet/varnet.h"

#include <new>

#include "kit/shell_api.h"
#include "varnet/bar.h"

HINSTANCE VarnetModule() {
    static HMODULE module = nullptr;
    if (module == nullptr)
        GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&VarnetModule), &module);
    return module;
}

// A new bar, not yet created: the caller's Create makes its window, and its
// Destroy is the last call.
extern "C" HRESULT WINAPI DllGetPluginHost(PluginHost** host) {
    if (host == nullptr) return E_POINTER;
    *host = nullptr;
    Bar* bar = new (std::nothrow) Bar();
    if (bar == nullptr) return E_OUTOFMEMORY;
    *host = bar;
    return S_OK;
}
