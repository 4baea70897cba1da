/*
 * Paints the desktop colour and then, over it, the wallpaper named in the user's settings. The
 * settings are read again at every paint, but the loaded bitmap is kept in g_picture and reused
 * until its path or the file's write time changes, or ForgetWallpaper drops it. Nothing guards
 * that shared state, so painting and forgetting must stay on one thread. A failure on the way to
 * the picture ends the paint with the colour already in place.
 */
#include "desktop/wallpaper.h"

#include <stdlib.h>
#include <string.h>

#include "core/scoped.h"

namespace {

const char kDesktopSettings[] = "Control Panel\\Desktop";

// The wallpaper read last, kept while its path and file stay the same.
struct Picture {
    char path[MAX_PATH];
    FILETIME written;
    // Owned here; null means that no picture is kept.
    HBITMAP bitmap;
    int width;
    int height;
};
Picture g_picture = {};

// A text value of the desktop settings; empty when missing or too long.
void ReadSetting(HKEY key, const char* name, char* text, DWORD size) {
    text[0] = '\0';
    // Holds back one byte for the terminator, since registry text need not be stored with one.
    DWORD type = 0, stored = size - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &stored) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        text[0] = '\0';
        return;
    }
    text[stored < size ? stored : size - 1] = '\0';
}

enum Style { kCentre, kTile, kStretch, kFit, kFill };

// Tiling wins over the style: tile "1" with style "10" gives kTile. Text that is no number counts
// as 0 and so centres.
Style StyleOf(const char* style, const char* tile) {
    if (atoi(tile) == 1) return kTile;
    switch (atoi(style)) {
        case 2:
        case 22:  // spanning one screen is stretching
            return kStretch;
        case 6:
            return kFit;
        case 10:
            return kFill;
        default:
            return kCentre;
    }
}

// The picture at path, read once while the file stays as it was.
const Picture* LoadPicture(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    if (g_picture.bitmap != nullptr && lstrcmpiA(g_picture.path, path) == 0 &&
        CompareFileTime(&g_picture.written, &data.ftLastWriteTime) == 0)
        return &g_picture;
    // Frees the old bitmap before the record is refilled. If the load then fails, the record stays
    // empty and the next paint tries again.
    ForgetWallpaper();
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    BITMAP info = {};
    // Zero sizes are refused because DrawPicture divides by both and steps its tile loops by them.
    if (bitmap == nullptr || !GetObjectA(bitmap, sizeof(info), &info) || info.bmWidth <= 0 ||
        info.bmHeight == 0) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    lstrcpynA(g_picture.path, path, MAX_PATH);
    g_picture.written = data.ftLastWriteTime;
    g_picture.bitmap = bitmap;
    g_picture.width = info.bmWidth;
    g_picture.height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return &g_picture;
}

void DrawPicture(HDC dc, const RECT& area, const Picture& picture, Style style, int width, int height) {
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ old = SelectObject(source, picture.bitmap);
    const int w = picture.width, h = picture.height;
    if (style == kTile) {
        // Tiles are counted from the screen's origin, so partial paints line up: with h 100 and
        // area.top 250, the first row starts at 200.
        for (int y = area.top - area.top % h; y < area.bottom; y += h)
            for (int x = area.left - area.left % w; x < area.right; x += w)
                BitBlt(dc, x, y, w, h, source, 0, 0, SRCCOPY);
    } else if (style == kCentre) {
        BitBlt(dc, (width - w) / 2, (height - h) / 2, w, h, source, 0, 0, SRCCOPY);
    } else {
        int drawnWidth = width, drawnHeight = height;
        if (style != kStretch) {
            // Keep the picture's shape: fit it whole, or fill the screen and
            // let the rest fall off its edges.
            const bool wider = static_cast<long long>(w) * height > static_cast<long long>(h) * width;
            // For 1600 x 900 on 1024 x 768 the picture is wider: kFit keeps width 1024 and draws
            // 576 high, kFill keeps height 768 and draws 1365 wide.
            if (wider == (style == kFit)) {
                drawnHeight = static_cast<int>(static_cast<long long>(h) * width / w);
            } else {
                drawnWidth = static_cast<int>(static_cast<long long>(w) * height / h);
            }
        }
        const int previous = SetStretchBltMode(dc, HALFTONE);
        // HALFTONE requires the brush origin to be set after the mode, or the brush can be
        // misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, (width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight,
                   source, 0, 0, w, h, SRCCOPY);
        SetStretchBltMode(dc, previous);
    }
    // The cached bitmap must leave this DC, as a bitmap still selected cannot be deleted later.
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace

bool PaintDesktopPaintsNothing() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void PaintUserDesktop(HDC dc, const RECT& area, int width, int height) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BACKGROUND));
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kDesktopSettings) != ERROR_SUCCESS) return;
    char stored[MAX_PATH], path[MAX_PATH], style[16], tile[16];
    ReadSetting(key, "Wallpaper", stored, sizeof(stored));
    ReadSetting(key, "WallpaperStyle", style, sizeof(style));
    ReadSetting(key, "TileWallpaper", tile, sizeof(tile));
    if (stored[0] == '\0') return;
    DWORD length = ExpandEnvironmentStringsA(stored, path, MAX_PATH);
    // The length includes the terminator, so exactly MAX_PATH still fits.
    if (length == 0 || length > MAX_PATH) return;
    if (const Picture* picture = LoadPicture(path))
        DrawPicture(dc, area, *picture, StyleOf(style, tile), width, height);
}

void ForgetWallpaper() {
    if (g_picture.bitmap != nullptr) DeleteObject(g_picture.bitmap);
    g_picture = Picture{};
}
