// Turning platform error codes into result codes.
#ifndef CORVANE_RESULT_H
#define CORVANE_RESULT_H

#include <windows.h>

// e is a registry call's return value or the thread's last error, taken from
// the one failing call.
inline HRESULT ToResult(DWORD e) {
    if (e == 0) return S_OK;
    return static_cast<HRESULT>((e & 0xFFFFu) | 0x80070000u);
}

#endif
