// Icons of the tests' own.
#ifndef CORVANE_SUPPORT_ICONS_H
#define CORVANE_SUPPORT_ICONS_H

#include <windows.h>

#include <vector>

// A monochrome size x size icon (16 or 32) whose image bytes are all shade;
// icons of different shades look different. The caller destroys it.
HICON MakeTestIcon(int size = 32, BYTE shade = 0xAA);
// The width of an icon's image, 0 when icon is no icon.
int IconSize(HICON icon);
// True while icon is a live icon of this process.
bool IsIcon(HICON icon);

// What an icon shows: its size and the pixels of its color and mask images,
// read as 32-bit rows. Two icons look alike exactly when these are equal;
// no icon reads as an empty image.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<DWORD> color;
    std::vector<DWORD> mask;
    bool operator==(const IconImage& other) const {
        return width == other.width && height == other.height && color == other.color &&
               mask == other.mask;
    }
    bool Empty() const { return width == 0; }
};
IconImage ReadIconImage(HICON icon);
// What the platform's SHGetFileInfoA gives for path in size
// (SHGFI_LARGEICON or SHGFI_SMALLICON); empty when it gives no icon.
IconImage PlatformFileImage(const char* path, UINT size);

#endif
