// The shell's diagnostic trace: one line through OutputDebugStringA for each
// call, prefixed "Corvane: ", for the places where a step fails and the
// shell carries on without saying so (a hotkey taken, a window or timer not
// made). Windows shows it in a debugger or a debug-output viewer; Wine
// writes it to standard error when WINEDEBUG holds +debugstr.
#ifndef CORVANE_TRACE_H
#define CORVANE_TRACE_H

#include <windows.h>

// Every line starts with this.
inline constexpr char kTracePrefix[] = "Corvane: ";

// printf-style; the line is cut at about 500 characters. The thread's last
// error is the same afterwards, so a caller may trace before reading it.
void Trace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
