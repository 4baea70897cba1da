/*
 * Builds the line in a fixed stack buffer, so tracing allocates nothing itself, and sends it in
 * one call.
 */
#include "core/trace.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

void Trace(const char* format, ...) {
    const DWORD error = GetLastError();
    char line[512];
    const size_t prefix = sizeof(kTracePrefix) - 1;
    memcpy(line, kTracePrefix, prefix);
    // Room for the newline and the terminator after the text.
    const size_t room = sizeof(line) - prefix - 1;
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(line + prefix, room, format ? format : "", arguments);
    va_end(arguments);
    size_t length = prefix;
    // vsnprintf returns the uncut length: for 2000 characters, room is 502, so 501 are kept and
    // the newline lands at index 510.
    if (written > 0) length += static_cast<size_t>(written) < room ? written : room - 1;
    line[length] = '\n';
    line[length + 1] = '\0';
    OutputDebugStringA(line);
    SetLastError(error);
}
