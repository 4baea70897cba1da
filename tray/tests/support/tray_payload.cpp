/*
 * Builds the byte blocks that tray tests send as notification icon messages, in two layouts: the
 * platform's, an 8-byte header of signature and code followed by a NOTIFYICONDATAW, and a flat
 * 960-byte one with 32-bit fields at fixed offsets and icon pixels appended. A tip string doubles
 * as a small language: "-" means no tip, and "~N" a tip without a terminator. The builder, the
 * size function and the expected-tip function read it through the same parser, so a test must give
 * all three the same string.
 */
#include "tray/tests/support/tray_payload.h"

#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

namespace {

const DWORD kTipOffset = 8 + offsetof(NOTIFYICONDATAW, szTip);

// "~5" gives 5, while a lone "~" or ordinary text gives -1, which callers take as a normal,
// terminated tip.
int UnterminatedCount(const std::string& tip) {
    return tip.size() > 1 && tip[0] == '~' ? atoi(tip.c_str() + 1) : -1;
}

}  // namespace

std::vector<BYTE> BuildTrayPayload(UINT code, HWND window, UINT id, UINT flags, UINT callback,
                                   HICON icon, const std::string& tip) {
    std::vector<BYTE> bytes(8 + sizeof(NOTIFYICONDATAW), 0);
    DWORD signature = kTraySignature;
    memcpy(&bytes[0], &signature, 4);
    memcpy(&bytes[4], &code, 4);
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof(record);
    record.hWnd = window;
    record.uID = id;
    record.uFlags = flags;
    record.uCallbackMessage = callback;
    record.hIcon = icon;
    int count = UnterminatedCount(tip);
    if (count < 0 && tip != "-") {
        // Stops at 127 characters so the zeroed record keeps its terminator; the unsigned cast
        // keeps bytes above 127 from being sign-extended.
        for (size_t i = 0; i < tip.size() && i + 1 < ARRAYSIZE(record.szTip); ++i)
            record.szTip[i] = static_cast<unsigned char>(tip[i]);
    }
    memcpy(&bytes[8], &record, sizeof(record));
    // Runs after the record is copied in because it overwrites the fields behind the tip too: "~3"
    // gives three x, then y to the end.
    if (count >= 0) {
        // No zero character anywhere from the tip to the end of the buffer.
        for (DWORD at = kTipOffset, i = 0; at + 1 < bytes.size(); at += 2, ++i) {
            bytes[at] = static_cast<int>(i) < count ? 'x' : 'y';
            bytes[at + 1] = 0;
        }
    }
    return bytes;
}

void SetTrayPayloadVersion(std::vector<BYTE>& payload, UINT version) {
    const DWORD at = 8 + offsetof(NOTIFYICONDATAW, uVersion);
    // A payload cut off before this field is left unchanged.
    if (payload.size() >= at + sizeof(version)) memcpy(&payload[at], &version, sizeof(version));
}

DWORD TrayPayloadSize(const std::string& tip) {
    int count = UnterminatedCount(tip);
    // Ends right after the counted characters: "~5" gives kTipOffset + 10, so no y is included.
    if (count >= 0) return kTipOffset + 2 * count;
    return 8 + sizeof(NOTIFYICONDATAW);
}

std::string ExpectedTip(const std::string& tip, DWORD size) {
    int count = UnterminatedCount(tip);
    if (count < 0) return tip == "-" ? std::string() : tip;
    std::string expected;
    // Counts only whole characters inside size, at most the 128 szTip holds: "~3" with size
    // kTipOffset + 10 gives "xxxyy".
    for (DWORD at = kTipOffset; at + 2 <= size && expected.size() < 128; at += 2)
        expected += static_cast<int>(expected.size()) < count ? 'x' : 'y';
    return expected;
}

namespace {

void Put(std::vector<BYTE>& bytes, DWORD at, UINT value) { memcpy(&bytes[at], &value, 4); }

void PutText(std::vector<BYTE>& bytes, DWORD at, const std::wstring& text, size_t chars) {
    for (size_t i = 0; i < text.size() && i + 1 < chars; ++i)
        memcpy(&bytes[at + 2 * i], &text[i], 2);
}

}  // namespace

WineIconBits SolidIconBits(UINT size, DWORD rgb) {
    WineIconBits image;
    image.width = image.height = size;
    image.planes = 1;
    image.bits = 32;
    // One bit per pixel, rounded up to 16-bit words: size 16 takes 32 bytes. Zero bits let the
    // colour show.
    image.mask.assign((size * size + 15) / 16 * 2, 0);
    image.colour.resize(size * size * 4);
    for (UINT i = 0; i < size * size; ++i) memcpy(&image.colour[4 * i], &rgb, 4);
    return image;
}

HICON MakeSolidIcon(UINT size, DWORD rgb) {
    WineIconBits image = SolidIconBits(size, rgb);
    HBITMAP colour = CreateBitmap(size, size, 1, 32, image.colour.data());
    HBITMAP mask = CreateBitmap(size, size, 1, 1, image.mask.data());
    ICONINFO info = {TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are freed here; the caller owns the icon.
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

std::vector<BYTE> BuildPlatformPayload(const TrayFields& f) {
    std::vector<BYTE> bytes(8 + sizeof(NOTIFYICONDATAW), 0);
    Put(bytes, 0, kTraySignature);
    Put(bytes, 4, f.code);
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof(record);
    record.hWnd = f.window;
    record.uID = f.id;
    record.uFlags = f.flags;
    record.uCallbackMessage = f.callback;
    record.hIcon = f.icon;
    lstrcpynW(record.szTip, f.tip.c_str(), ARRAYSIZE(record.szTip));
    record.dwState = f.state;
    record.dwStateMask = f.stateMask;
    lstrcpynW(record.szInfo, f.info.c_str(), ARRAYSIZE(record.szInfo));
    // uTimeout and uVersion share a union, so one field serves both.
    record.uTimeout = f.timeoutOrVersion;
    lstrcpynW(record.szInfoTitle, f.infoTitle.c_str(), ARRAYSIZE(record.szInfoTitle));
    record.dwInfoFlags = f.infoFlags;
    record.guidItem = f.guid;
    record.hBalloonIcon = f.balloonIcon;
    memcpy(&bytes[8], &record, sizeof(record));
    return bytes;
}

std::vector<BYTE> BuildWinePayload(const TrayFields& f, const WineIconBits* image) {
    std::vector<BYTE> bytes(960, 0);
    // Window handles carry only 32 significant bits, so the cast loses nothing.
    Put(bytes, 0, static_cast<UINT>(reinterpret_cast<UINT_PTR>(f.window)));
    Put(bytes, 4, f.id);
    Put(bytes, 8, f.flags);
    Put(bytes, 12, f.callback);
    PutText(bytes, 16, f.tip, 128);
    Put(bytes, 272, f.state);
    Put(bytes, 276, f.stateMask);
    PutText(bytes, 280, f.info, 256);
    Put(bytes, 792, f.timeoutOrVersion);
    PutText(bytes, 796, f.infoTitle, 64);
    Put(bytes, 924, f.infoFlags);
    memcpy(&bytes[928], &f.guid, sizeof(GUID));
    // Without an image or NIF_ICON the four size fields stay zero and the block ends at 960 bytes.
    // A 16 by 16 image at 32 bits adds 32 mask bytes, then 1024 colour bytes, 2016 in all.
    if (image != nullptr && (f.flags & NIF_ICON)) {
        Put(bytes, 944, image->width);
        Put(bytes, 948, image->height);
        Put(bytes, 952, image->planes);
        Put(bytes, 956, image->bits);
        bytes.insert(bytes.end(), image->mask.begin(), image->mask.end());
        bytes.insert(bytes.end(), image->colour.begin(), image->colour.end());
    }
    return bytes;
}

GUID TestGuid(UINT n) {
    GUID guid = {0x7A5E0000u + n, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, static_cast<BYTE>(n)}};
    return guid;
}
