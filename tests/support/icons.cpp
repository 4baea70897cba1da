/*
 * Makes plain monochrome icons and reads icons back as sizes and pixels, so that two can be
 * compared by value. GetIconInfo hands out bitmap copies that the caller must delete, so both
 * readers put them in scoped holders at once. PlatformFileImage passes the shell's icon through
 * ReadIconImage, which makes its result directly comparable with that of an icon handle.
 */
#include "tests/support/icons.h"

#include <shellapi.h>

#include <vector>

#include "core/scoped.h"

HICON MakeTestIcon(int size, BYTE shade) {
    // One bit a pixel: size 32 takes 32 * 32 / 8 = 128 bytes for each mask. The zero AND mask
    // makes the icon opaque, so shade alone decides which pixels are white.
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

static std::vector<DWORD> BitmapPixels(HDC dc, HBITMAP bitmap, int* width, int* height) {
    BITMAP info = {};
    if (bitmap == nullptr || !GetObjectA(bitmap, sizeof(info), &info)) return {};
    *width = info.bmWidth;
    *height = info.bmHeight;
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof(request.bmiHeader);
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so width times height DWORDs hold the image exactly.
    std::vector<DWORD> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    if (!GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &request, DIB_RGB_COLORS)) return {};
    return pixels;
}

IconImage ReadIconImage(HICON icon) {
    IconImage image;
    ICONINFO info = {};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return image;
    ScopedGdiObject<HBITMAP> mask(info.hbmMask), color(info.hbmColor);
    WindowDc screen(nullptr);
    int width = 0, height = 0;
    image.mask = BitmapPixels(screen.Dc(), mask, &image.width, &image.height);
    // A monochrome icon keeps both images in its mask, one above the other.
    if (color.Valid()) image.color = BitmapPixels(screen.Dc(), color, &width, &height);
    // A 32 x 32 monochrome icon has a 32 x 64 mask: the height is halved to 32, while image.mask
    // keeps the pixels of both halves.
    if (!color.Valid()) image.height /= 2;
    return image;
}

IconImage PlatformFileImage(const char* path, UINT size) {
    SHFILEINFOA info = {};
    if (!SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | size)) return IconImage();
    // With SHGFI_ICON the caller owns hIcon, so it is held just until its pixels are copied.
    ScopedIcon icon(info.hIcon);
    return ReadIconImage(icon);
}
