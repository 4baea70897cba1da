// Wide-to-multibyte conversion that always fits its buffer.
#include "platform/brisel.h"

#include <wchar.h>

// WideCharToMultiByte treats a zero count as an error, so the empty prefix is answered here.
static int MultibyteLength(LPCWSTR wide, int count) {
    if (count == 0) return 0;
    return WideCharToMultiByte(CP_ACP, 0, wide, count, nullptr, 0, nullptr, nullptr);
}

HRESULT WINAPI CheckedWCStoMBCS(LPCWSTR wide, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0) return E_INVALIDARG;
    buffer[0] = '\0';
    if (wide == nullptr) return S_FALSE;

    int count = static_cast<int>(wcslen(wide));
    int fits = count;
    if (MultibyteLength(wide, count) > size - 1) {
        // Longest prefix whose conversion leaves room for the terminator.
        int low = 0, high = count;
        while (low < high) {
            // The midpoint rounds up so that low = middle makes progress: with low 3 and high 4,
            // rounding down would give 3 again and never end. For "abcde" and size 5 in a
            // single-byte code page, the middles 3, 4 and 5 leave low at 4.
            int middle = low + (high - low + 1) / 2;
            if (MultibyteLength(wide, middle) <= size - 1) low = middle;
            else high = middle - 1;
        }
        fits = low;
        // Never split a surrogate pair.
        if (fits > 0 && wide[fits - 1] >= 0xD800 && wide[fits - 1] <= 0xDBFF) --fits;
    }
    int written = fits ? WideCharToMultiByte(CP_ACP, 0, wide, fits, buffer, size - 1, nullptr, nullptr) : 0;
    if (written < 0) written = 0;
    buffer[written] = '\0';
    return fits == count ? S_OK : S_FALSE;
}
