#include "tests/support/icons.h"

#include <vector>

#include "core/scoped.h"

HICON MakeTestIcon(int size, BYTE shade) {
    std::vector<BYTE> andMask(size * size / 8, 0x00), xorMask(size * size / 8, shade);
    return CreateIcon(GetModuleHandleA(nullptr), size, size, 1, 1, andMask.data(), xorMask.data());
}

int IconSize(HICON icon) {
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info)) return 0;
    ScopedGdiObject<HBITMAP> mask(info.hbmMask), color(info.hbmColor);
    BITMAP bitmap = {};
    GetObjectA(mask, sizeof(bitmap), &bitmap);
    return bitmap.bmWidth;
}

bool IsIcon(HICON icon) {
    return IconSize(icon) > 0;
}
