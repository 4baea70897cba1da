#include "tray/tray_message.h"

#include <shellapi.h>
#include <stddef.h>
#include <string.h>

#include <new>

static_assert(offsetof(NOTIFYICONDATAW, uVersion) + kTrayDataOffset == kTrayVersionOffset,
              "the platform record's uVersion");
static_assert(offsetof(NOTIFYICONDATAW, szTip) + kTrayDataOffset == kTrayTipOffset,
              "the platform record's szTip");
static_assert(offsetof(NOTIFYICONDATAW, dwState) + kTrayDataOffset == kTrayStateOffset,
              "the platform record's dwState");
static_assert(offsetof(NOTIFYICONDATAW, szInfo) + kTrayDataOffset == kTrayInfoOffset,
              "the platform record's szInfo");
static_assert(offsetof(NOTIFYICONDATAW, szInfoTitle) + kTrayDataOffset == kTrayInfoTitleOffset,
              "the platform record's szInfoTitle");
static_assert(offsetof(NOTIFYICONDATAW, dwInfoFlags) + kTrayDataOffset == kTrayInfoFlagsOffset,
              "the platform record's dwInfoFlags");
static_assert(offsetof(NOTIFYICONDATAW, guidItem) + kTrayDataOffset == kTrayGuidOffset,
              "the platform record's guidItem");
static_assert(offsetof(NOTIFYICONDATAW, hBalloonIcon) + kTrayDataOffset == kTrayBalloonIconOffset,
              "the platform record's hBalloonIcon");

namespace {

// Where one form keeps each field.
struct Layout {
    DWORD window, id, flags, callback, icon, tip, state, stateMask, info, version, infoTitle,
        infoFlags, guid, balloonIcon;
};

const Layout kPlatform = {kTrayWindowOffset,     kTrayIdOffset,        kTrayFlagsOffset,
                          kTrayCallbackOffset,   kTrayIconOffset,      kTrayTipOffset,
                          kTrayStateOffset,      kTrayStateMaskOffset, kTrayInfoOffset,
                          kTrayVersionOffset,    kTrayInfoTitleOffset, kTrayInfoFlagsOffset,
                          kTrayGuidOffset,       kTrayBalloonIconOffset};
// Wine's record has no icon handles: the icon comes as bits.
const Layout kWine = {kWineWindowOffset,    kWineIdOffset,        kWineFlagsOffset,
                      kWineCallbackOffset,  0,                    kWineTipOffset,
                      kWineStateOffset,     kWineStateMaskOffset, kWineInfoOffset,
                      kWineVersionOffset,   kWineInfoTitleOffset, kWineInfoFlagsOffset,
                      kWineGuidOffset,      0};

// The largest icon image the tray makes from bits.
const UINT kMaxIconSide = 256;

UINT ReadField(const BYTE* payload, DWORD offset) {
    UINT value;
    memcpy(&value, payload + offset, sizeof(value));
    return value;
}

// The payload end a platform message needs: the fields of its code and flags.
DWORD BytesNeeded(UINT code, UINT flags) {
    // The key alone.
    if (code == kTrayDelete || code == kTraySetFocus) return kTrayFlagsOffset;
    if (code == kTraySetVersion) return kTrayVersionOffset + 4;
    DWORD needed = kTrayFlagsOffset + 4;
    if (flags & kTrayHasMessage) needed = kTrayCallbackOffset + 4;
    if (flags & kTrayHasIcon) needed = kTrayIconOffset + 4;
    // At least one character of tip, be it only the terminator.
    if (flags & kTrayHasTip) needed = kTrayTipOffset + sizeof(WCHAR);
    if (flags & kTrayHasState) needed = kTrayStateMaskOffset + 4;
    // Text, timeout, title and flags: the balloon's whole description.
    if (flags & kTrayHasInfo) needed = kTrayInfoFlagsOffset + 4;
    if (flags & kTrayHasGuid) needed = kTrayGuidOffset + sizeof(GUID);
    return needed;
}

// A delete, a focus or a version change may name its icon by GUID.
DWORD KeyBytesNeeded(UINT code, UINT flags) {
    DWORD needed = BytesNeeded(code, flags);
    if ((flags & kTrayHasGuid) && needed < kTrayGuidOffset + sizeof(GUID))
        needed = kTrayGuidOffset + sizeof(GUID);
    return needed;
}

// Copies at most chars - 1 characters of the text at offset, stopping at its
// terminator or at the payload's end; the copy is always terminated.
void ReadText(const BYTE* payload, DWORD size, DWORD offset, int chars, WCHAR* out) {
    int length = 0;
    if (offset < size) {
        DWORD available = (size - offset) / sizeof(WCHAR);
        int limit = available < static_cast<DWORD>(chars) ? static_cast<int>(available) : chars;
        // The payload need not be aligned: copy character by character.
        for (; length < limit; ++length) {
            WCHAR c;
            memcpy(&c, payload + offset + length * sizeof(WCHAR), sizeof(c));
            if (c == 0) break;
            out[length] = c;
        }
    }
    out[length] = 0;
}

// Bytes of a bitmap's rows as Wine's sender counts them, and as CreateIcon
// reads them (each row padded to a 16-bit boundary).
DWORD SentBytes(UINT width, UINT height, UINT bits) {
    return (width * height * bits + 15) / 16 * 2;
}
DWORD RowBytes(UINT width, UINT bits) { return (width * bits + 15) / 16 * 2; }

bool ValidDepth(UINT bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The image of Wine's form: the mask and colour bits behind the record.
// kMalformed when they do not fit inside the payload.
TrayDecode ReadWineImage(const BYTE* payload, DWORD size, TrayImageBits* image) {
    const UINT width = ReadField(payload, kWineIconWidthOffset);
    const UINT height = ReadField(payload, kWineIconHeightOffset);
    const UINT planes = ReadField(payload, kWineIconPlanesOffset);
    const UINT bits = ReadField(payload, kWineIconBitsOffset);
    // No image at all (the sender had none to send): no icon.
    if (width == 0 && height == 0) return TrayDecode::kIcon;
    if (width > kMaxIconSide || height > kMaxIconSide || width == 0 || height == 0 ||
        planes != 1 || !ValidDepth(bits))
        return TrayDecode::kMalformed;
    const DWORD maskSent = SentBytes(width, height, 1);
    const DWORD colourSent = SentBytes(width, height, bits);
    if (size - kWineRecordSize < maskSent + colourSent) return TrayDecode::kMalformed;
    image->width = width;
    image->height = height;
    image->bits = bits;
    image->mask = payload + kWineRecordSize;
    image->maskBytes = maskSent;
    image->colour = image->mask + maskSent;
    image->colourBytes = colourSent;
    return TrayDecode::kIcon;
}

void ReadFields(const BYTE* payload, DWORD size, UINT code, const Layout& at,
                TrayIconData* data) {
    data->window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(ReadField(payload, at.window)));
    data->id = ReadField(payload, at.id);
    const UINT flags = data->flags;
    if (code == kTraySetVersion) data->version = ReadField(payload, at.version);
    if (flags & kTrayHasMessage) data->callbackMessage = ReadField(payload, at.callback);
    if ((flags & kTrayHasIcon) && at.icon != 0)
        data->icon = reinterpret_cast<HICON>(static_cast<UINT_PTR>(ReadField(payload, at.icon)));
    if (flags & kTrayHasTip) ReadText(payload, size, at.tip, kTrayTipChars, data->tip);
    if (flags & kTrayHasState) {
        data->state = ReadField(payload, at.state);
        data->stateMask = ReadField(payload, at.stateMask);
    }
    if (flags & kTrayHasInfo) {
        ReadText(payload, size, at.info, kTrayInfoChars, data->info);
        ReadText(payload, size, at.infoTitle, kTrayInfoTitleChars, data->infoTitle);
        data->version = ReadField(payload, at.version);
        data->infoFlags = ReadField(payload, at.infoFlags);
        if (at.balloonIcon != 0 && size >= at.balloonIcon + 4)
            data->balloonIcon =
                reinterpret_cast<HICON>(static_cast<UINT_PTR>(ReadField(payload, at.balloonIcon)));
    }
    if (flags & kTrayHasGuid) memcpy(&data->guid, payload + at.guid, sizeof(GUID));
}

TrayDecode DecodePlatform(const BYTE* payload, DWORD size, UINT* code, TrayIconData* data) {
    *code = ReadField(payload, kTrayCodeOffset);
    if (*code > kTraySetVersion) return TrayDecode::kUnknown;
    if (size < kTrayFlagsOffset) return TrayDecode::kMalformed;
    // Only an add and a modify carry flags that say what else to read.
    if (*code == kTrayAdd || *code == kTrayModify) {
        if (size < kTrayFlagsOffset + 4) return TrayDecode::kMalformed;
        data->flags = ReadField(payload, kTrayFlagsOffset);
    } else if (size >= kTrayFlagsOffset + 4) {
        // A delete or a focus may still be keyed by GUID.
        data->flags = ReadField(payload, kTrayFlagsOffset) & kTrayHasGuid;
    }
    if (size < KeyBytesNeeded(*code, data->flags)) return TrayDecode::kMalformed;
    ReadFields(payload, size, *code, kPlatform, data);
    return TrayDecode::kIcon;
}

TrayDecode DecodeWine(const BYTE* payload, DWORD size, UINT code, TrayIconData* data) {
    data->flags = ReadField(payload, kWineFlagsOffset);
    if (code != kTrayAdd && code != kTrayModify) data->flags &= kTrayHasGuid;
    ReadFields(payload, size, code, kWine, data);
    if (data->flags & kTrayHasIcon) return ReadWineImage(payload, size, &data->image);
    return TrayDecode::kIcon;
}

}  // namespace

TrayDecode DecodeTrayMessage(const COPYDATASTRUCT* record, UINT* code, TrayIconData* data) {
    memset(data, 0, sizeof(*data));
    *code = 0;
    if (record == nullptr || record->lpData == nullptr) return TrayDecode::kMalformed;
    const BYTE* payload = static_cast<const BYTE*>(record->lpData);
    const DWORD size = record->cbData;
    const bool signed_ = size >= 4 && ReadField(payload, 0) == kTraySignatureValue;
    if (record->dwData == kTrayCopyDataId && signed_) {
        if (size < kTrayDataOffset) return TrayDecode::kMalformed;
        return DecodePlatform(payload, size, code, data);
    }
    // Wine's form: the identifier is the code, the record always whole.
    if (record->dwData <= kTraySetVersion && !signed_ && size >= kWineRecordSize) {
        *code = static_cast<UINT>(record->dwData);
        return DecodeWine(payload, size, *code, data);
    }
    // Unsigned and too short for Wine's record, or under another identifier.
    return TrayDecode::kForeign;
}

HICON MakeTrayImage(const TrayImageBits& image) {
    if (image.width == 0 || image.mask == nullptr || image.colour == nullptr) return nullptr;
    // Rows as CreateIcon reads them, padded with zeros where the sender's
    // count falls short of whole rows.
    const DWORD maskBytes = RowBytes(image.width, 1) * image.height;
    const DWORD colourBytes = RowBytes(image.width, image.bits) * image.height;
    const BYTE* mask = image.mask;
    const BYTE* colour = image.colour;
    BYTE* padded = nullptr;
    if (maskBytes > image.maskBytes || colourBytes > image.colourBytes) {
        padded = new (std::nothrow) BYTE[maskBytes + colourBytes];
        if (padded == nullptr) return nullptr;
        memset(padded, 0, maskBytes + colourBytes);
        memcpy(padded, image.mask, image.maskBytes < maskBytes ? image.maskBytes : maskBytes);
        memcpy(padded + maskBytes, image.colour,
               image.colourBytes < colourBytes ? image.colourBytes : colourBytes);
        mask = padded;
        colour = padded + maskBytes;
    }
    HICON icon = CreateIcon(GetModuleHandleA(nullptr), static_cast<int>(image.width),
                            static_cast<int>(image.height), 1, static_cast<BYTE>(image.bits), mask,
                            colour);
    delete[] padded;
    return icon;
}

bool DecodeTrayRectQuery(const COPYDATASTRUCT* record, TrayRectQuery* query) {
    memset(query, 0, sizeof(*query));
    if (record == nullptr || record->lpData == nullptr) return false;
    if (record->dwData != kTrayRectCopyDataId) return false;
    const BYTE* payload = static_cast<const BYTE*>(record->lpData);
    if (record->cbData < kTrayRectRecordSize) return false;
    if (ReadField(payload, 0) != kTraySignatureValue) return false;
    query->ask = ReadField(payload, kTrayRectAskOffset);
    if (query->ask != kTrayRectTopLeft && query->ask != kTrayRectSize) return false;
    UINT window = ReadField(payload, kTrayRectWindowOffset);
    if (window == 0) window = ReadField(payload, kTrayRectWindowLowOffset);
    query->key.window = reinterpret_cast<HWND>(static_cast<UINT_PTR>(window));
    query->key.id = ReadField(payload, kTrayRectIdOffset);
    memcpy(&query->key.guid, payload + kTrayRectGuidOffset, sizeof(GUID));
    static const GUID none = {};
    if (memcmp(&query->key.guid, &none, sizeof(GUID)) != 0) query->key.flags = kTrayHasGuid;
    return true;
}
