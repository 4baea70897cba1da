/*
 * Builds a picture of two colours side by side at a given size, and compares colours channel by
 * channel. WriteHalvesPicture chooses the route by format: PNG and JPEG go to WriteEncoded, which
 * fills a pixel buffer and passes it through WIC, while the rest goes to WriteBmp, which lays out
 * the file's bytes itself. Both return false on a failed step, which can leave an incomplete file
 * behind.
 */
#include "desktop/tests/pictures.h"

#include <objbase.h>
#include <stdlib.h>
#include <wincodec.h>

#include <vector>

namespace {

bool WriteBmp(const std::string& path, int width, int height, COLORREF left, COLORREF right) {
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const int row = (width * 3 + 3) & ~3;
    std::string file(14 + 40 + row * height, '\0');
    // Stores the low byte first, as BMP fields require.
    auto put = [&](size_t at, DWORD value, int bytes) {
        for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, 'B' | ('M' << 8), 2);
    put(2, static_cast<DWORD>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4), put(18, width, 4), put(22, height, 4), put(26, 1, 2), put(28, 24, 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // An odd width gives the right half the extra column: width 5 has 2 left and 3 right.
            const COLORREF colour = x < width / 2 ? left : right;
            size_t at = 54 + y * row + x * 3;  // blue, green, red
            // COLORREF holds red in its low byte, so the channels are swapped for put to store
            // blue first.
            put(at, GetBValue(colour) | (GetGValue(colour) << 8) | (GetRValue(colour) << 16), 3);
        }
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(out, file.data(), static_cast<DWORD>(file.size()), &written, nullptr) &&
              written == file.size();
    CloseHandle(out);
    return ok;
}

template <typename Interface>
void Release(Interface*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

bool WriteEncoded(const std::string& path, const GUID& container, int width, int height,
                  COLORREF left, COLORREF right) {
    // Only a successful call, S_FALSE included, may be balanced by CoUninitialize.
    const HRESULT com = CoInitialize(nullptr);
    std::vector<BYTE> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = x < width / 2 ? left : right;
            // Rows here have no padding, matching the stride of width * 3 given to WritePixels.
            BYTE* at = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            at[0] = GetBValue(colour), at[1] = GetGValue(colour), at[2] = GetRValue(colour);
        }
    wchar_t wide[MAX_PATH];
    bool ok = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) > 0;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // The chain stops at the first failure, leaving later pointers null. SetPixelFormat may
    // substitute another format, which would misread the buffer, hence the comparison.
    ok = ok &&
         SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
         SUCCEEDED(factory->CreateStream(&stream)) &&
         SUCCEEDED(stream->InitializeFromFilename(wide, GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(container, nullptr, &encoder)) &&
         SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) &&
         SUCCEEDED(frame->Initialize(options)) && SUCCEEDED(frame->SetSize(width, height)) &&
         SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
         SUCCEEDED(frame->WritePixels(height, width * 3, static_cast<UINT>(pixels.size()),
                                      pixels.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    // The interfaces must go before CoUninitialize.
    Release(options);
    Release(frame);
    Release(encoder);
    Release(stream);
    Release(factory);
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

}  // namespace

bool WriteHalvesPicture(const std::string& path, PictureFormat format, int width, int height,
                        COLORREF left, COLORREF right) {
    switch (format) {
        case PictureFormat::kPng:
            return WriteEncoded(path, GUID_ContainerFormatPng, width, height, left, right);
        case PictureFormat::kJpeg:
            return WriteEncoded(path, GUID_ContainerFormatJpeg, width, height, left, right);
        default:
            return WriteBmp(path, width, height, left, right);
    }
}

bool NearColour(COLORREF a, COLORREF b, int tolerance) {
    // The bytes promote to int, so 10 - 250 is -240 and abs gives 240.
    return abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}
