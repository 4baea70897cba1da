/*
 * Cuts a plugin reference into its parts without allocating: the caller's buffer is modified and
 * the returned pointers refer into it, so the buffer must outlive the result. The narrow and wide
 * forms run the same steps and share one number parser.
 */
#include "plugins/plugin_reference.h"

#include <limits.h>
#include <string.h>
#include <wchar.h>

template <typename Char>
static LONG ParseIndex(const Char* text) {
    const Char* c = text;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    // Accumulated as a magnitude in 64 bits and held at the limit, so a
    // stored text of any length cannot overflow.
    const long long limit = negative ? -static_cast<long long>(LONG_MIN) : LONG_MAX;
    long long magnitude = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        magnitude = magnitude * 10 + (*c - '0');
        // 2147483650 is held at 2147483647; another digit 7 makes 21474836477, which is held
        // again, so the product stays far below the 64-bit limit.
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<LONG>(negative ? -magnitude : magnitude);
}

LONG ParsePluginIndex(LPCSTR text) {
    return ParseIndex(text);
}

LONG ParsePluginIndex(LPCWSTR text) {
    return ParseIndex(text);
}

PluginReference SplitPluginReference(char* text) {
    PluginReference reference = {text, 0, nullptr};
    char* comma = strchr(text, ',');
    if (comma == nullptr) return reference;
    *comma = '\0';
    const char* rest = comma + 1;
    reference.index = ParsePluginIndex(rest);
    // The number parser stops at this comma by itself, so only the first one is cut: "a.dll,2,x,y"
    // gives index 2 and arguments "x,y".
    const char* second = strchr(rest, ',');
    if (second != nullptr) reference.arguments = second + 1;
    return reference;
}

PluginReferenceW SplitPluginReference(WCHAR* text) {
    PluginReferenceW reference = {text, 0, nullptr};
    WCHAR* comma = wcschr(text, L',');
    if (comma == nullptr) return reference;
    *comma = L'\0';
    const WCHAR* rest = comma + 1;
    reference.index = ParsePluginIndex(rest);
    const WCHAR* second = wcschr(rest, L',');
    if (second != nullptr) reference.arguments = second + 1;
    return reference;
}
