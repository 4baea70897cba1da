/*
 * Paints a screen's background colour and then the user's wallpaper over it, from settings read
 * afresh on each paint. PaintUserDesktop reads the registry texts, expands the path, gets the
 * picture from LoadPicture and hands it to DrawPicture with the style worked out from the
 * settings. The decoded picture stays in g_picture between paints, so repeated paints cost a file
 * attribute check rather than a decode. ForgetWallpaper empties that cache, and LoadPicture calls
 * it too before reading a changed file.
 */
#include "desktop/wallpaper.h"

#include <objbase.h>
#include <stdlib.h>
#include <string.h>
#include <wincodec.h>

#include "core/scoped.h"

namespace {

const char kDesktopSettings[] = "Control Panel\\Desktop";

// The wallpaper read last, kept while its path and file stay the same.
struct Picture {
    wchar_t path[MAX_PATH];
    FILETIME written;
    // Only the low 32 bits of the file's size, enough to notice a change beside the write time.
    DWORD size;
    // Owned by the cache and deleted in ForgetWallpaper; null means nothing is cached.
    HBITMAP bitmap;
    int width;
    int height;
};
Picture g_picture = {};

// A text value of the desktop settings; empty when missing or too long.
void ReadSetting(HKEY key, const wchar_t* name, wchar_t* text, DWORD count) {
    text[0] = L'\0';
    // Offers one character less than the buffer holds, since registry text may be stored without a
    // terminator. With count 16 the query may fill 30 bytes, 15 characters, leaving text[15] for
    // the zero.
    DWORD type = 0, stored = (count - 1) * sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &stored) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        // A failed query can leave part of a value behind, so the text is emptied again.
        text[0] = L'\0';
        return;
    }
    const DWORD chars = stored / sizeof(wchar_t);
    text[chars < count ? chars : count - 1] = L'\0';
}

template <typename Interface>
void Release(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// A picture in any format the platform's imaging components read (PNG,
// JPEG, GIF, TIFF, ...), as a top-down 32-bit section; null when none reads it.
HBITMAP DecodeWithImaging(const wchar_t* path, int* width, int* height) {
    // The shell's thread has COM already; a caller without it gets it here.
    ComScope com;
    // All start as null, so the releases at the end work wherever the chain of calls below stops.
    IWICImagingFactory* factory = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converted = nullptr;
    HBITMAP bitmap = nullptr;
    UINT w = 0, h = 0;
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ,
                                                     WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converted)) &&
        SUCCEEDED(converted->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                                        nullptr, 0.0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converted->GetSize(&w, &h)) && w > 0 && h > 0 && w <= 32768 && h <= 32768) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = static_cast<LONG>(w);
        // A negative height makes the top row come first, the order in which CopyPixels writes.
        info.bmiHeader.biHeight = -static_cast<LONG>(h);
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Four bytes a pixel keeps each row a multiple of four, so the section's rows have no
        // padding.
        const UINT stride = w * 4;
        if (bitmap != nullptr &&
            FAILED(converted->CopyPixels(nullptr, stride, stride * h, static_cast<BYTE*>(bits)))) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    // Reached on success and failure alike, and before com goes out of scope, as the objects need
    // COM until they are released.
    Release(converted);
    Release(frame);
    Release(decoder);
    Release(factory);
    if (bitmap != nullptr) {
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
    }
    return bitmap;
}

enum Style { kCentre, kTile, kStretch, kFit, kFill };

Style StyleOf(const wchar_t* style, const wchar_t* tile) {
    // Tiling wins over whatever style is stored. Text that is missing or not a number reads as 0,
    // which ends as centred.
    if (_wtoi(tile) == 1) return kTile;
    switch (_wtoi(style)) {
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

// The picture at path, read once while the file stays as it was: the same
// path, write time and size.
const Picture* LoadPicture(const wchar_t* path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    if (g_picture.bitmap != nullptr && lstrcmpiW(g_picture.path, path) == 0 &&
        CompareFileTime(&g_picture.written, &data.ftLastWriteTime) == 0 &&
        g_picture.size == data.nFileSizeLow)
        return &g_picture;
    // Frees the old picture before reading the new one. If reading then fails, the cache stays
    // empty and the next paint tries again.
    ForgetWallpaper();
    int width = 0, height = 0;
    // The plain bitmap loader goes first; the imaging components are asked only when it gives
    // nothing usable.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    BITMAP info = {};
    if (bitmap != nullptr && GetObjectA(bitmap, sizeof(info), &info) && info.bmWidth > 0 &&
        info.bmHeight != 0) {
        width = info.bmWidth;
        height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    } else {
        if (bitmap) DeleteObject(bitmap);
        bitmap = DecodeWithImaging(path, &width, &height);
        if (bitmap == nullptr) return nullptr;
    }
    // Filled in only once a bitmap is in hand, so a non-null bitmap always has its matching path,
    // time, size and dimensions.
    lstrcpynW(g_picture.path, path, MAX_PATH);
    g_picture.written = data.ftLastWriteTime;
    g_picture.size = data.nFileSizeLow;
    g_picture.bitmap = bitmap;
    g_picture.width = width;
    g_picture.height = height;
    return &g_picture;
}

// Only tiling is limited to area. The other styles place the whole picture by the screen's width
// and height, leaving any clipping to dc.
void DrawPicture(HDC dc, const RECT& area, const Picture& picture, Style style, int width, int height) {
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ old = SelectObject(source, picture.bitmap);
    const int w = picture.width, h = picture.height;
    if (style == kTile) {
        // Starts at a multiple of the picture's size so that tiles line up between partial paints:
        // with h 100 and area.top 250, the first row is drawn at 200.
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
            // Fitting a wider picture and filling with a narrower one both keep the screen's
            // width. A 2000x1000 picture on a 1000x800 screen is wider: fitted it becomes 1000x500
            // at y 150, filling it becomes 1600x800 at x -300.
            if (wider == (style == kFit)) {
                drawnHeight = static_cast<int>(static_cast<long long>(h) * width / w);
            } else {
                drawnWidth = static_cast<int>(static_cast<long long>(w) * height / h);
            }
        }
        const int previous = SetStretchBltMode(dc, HALFTONE);
        // The platform asks for the brush origin to be set after choosing HALFTONE, or the brush
        // may be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, (width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight,
                   source, 0, 0, w, h, SRCCOPY);
        SetStretchBltMode(dc, previous);
    }
    // The cached bitmap must leave this DC, as DeleteObject fails on a bitmap still selected into
    // one.
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace

bool PaintDesktopPaintsNothing() {
    // Wine's ntdll exports wine_get_version and Windows' own does not, so finding it tells the two
    // apart.
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void PaintUserDesktop(HDC dc, const RECT& area, int width, int height) {
    // Painted first, so each early return below still leaves the desktop colour. The system owns
    // this brush, and it is not deleted.
    FillRect(dc, &area, GetSysColorBrush(COLOR_BACKGROUND));
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kDesktopSettings) != ERROR_SUCCESS) return;
    wchar_t stored[MAX_PATH], path[MAX_PATH], style[16], tile[16];
    ReadSetting(key, L"Wallpaper", stored, MAX_PATH);
    ReadSetting(key, L"WallpaperStyle", style, 16);
    ReadSetting(key, L"TileWallpaper", tile, 16);
    if (stored[0] == L'\0') return;
    DWORD length = ExpandEnvironmentStringsW(stored, path, MAX_PATH);
    // The length counts the terminator; above MAX_PATH the expanded path did not fit.
    if (length == 0 || length > MAX_PATH) return;
    if (const Picture* picture = LoadPicture(path))
        DrawPicture(dc, area, *picture, StyleOf(style, tile), width, height);
}

// Any pointer LoadPicture returned earlier shows an empty picture after this, so none may be kept
// across the call. Calling it with nothing cached is harmless.
void ForgetWallpaper() {
    if (g_picture.bitmap != nullptr) DeleteObject(g_picture.bitmap);
    g_picture = Picture{};
}
