// Plugin references: "library,index[,arguments]". The library is everything
// before the first comma, the index the decimal number after it, the
// arguments everything after the second comma (commas included). A
// reference without a comma is all library, index 0, no arguments.
#ifndef CORVANE_PLUGIN_REFERENCE_H
#define CORVANE_PLUGIN_REFERENCE_H

#include <windows.h>

struct PluginReference {
    LPCSTR library;    // points into the text given to SplitPluginReference
    LONG index;
    LPCSTR arguments;  // into that text as well, or null
};

// Splits text in place: the first comma is cut to a NUL.
PluginReference SplitPluginReference(char* text);

// The same reference in wide text, as a wide map value holds it.
struct PluginReferenceW {
    LPCWSTR library;
    LONG index;
    LPCWSTR arguments;
};
PluginReferenceW SplitPluginReference(WCHAR* text);

// A decimal number with optional leading white space and sign, read up to
// the first character that is no digit; no digits give 0. A number beyond
// 32 bits gives the nearest 32-bit value.
LONG ParsePluginIndex(LPCSTR text);
LONG ParsePluginIndex(LPCWSTR text);

#endif
