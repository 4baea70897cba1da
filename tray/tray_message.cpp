#include "tray/tray_message.h"

#include <shellapi.h>
#include <stddef.h>
#include <string.h>

static_assert(offsetof(NOTIFYICONDATAW, uVersion) + kTrayDataOffset == kTrayVersionOffset,
              "the platform record's uVersion");
static_assert(offsetof(NOTIFYICONDATAW, szTip) + kTrayDataOffset == kTrayTipOffset,
              "the platform record's szTip");

namespace {

// The payload end a message needs: the fields of its code and flags.
DWORD BytesNeeded(UINT code, UINT flags) {
    // The key alone.
    if (code == kTrayDelete || code == kTraySetFocus) return kTrayFlagsOffset;
    if (code == kTraySetVersion) return kTrayVersionOffset + 4;
    DWORD needed = kTrayFlagsOffset + 4;
    if (flags & kTrayHasMessage) needed = kTrayCallbackOffset + 4;
    if (flags & kTrayHasIcon) needed = kTrayIconOffset + 4;
    // At least one character of tip, be it only the terminator.
    if (flags & kTrayHasTip) needed = kTrayTipOffset + sizeof(WCHAR);
    return needed;
}

UINT ReadField(const BYTE* payload, DWORD offset) {
    UINT value;
    memcpy(&value, payload + offset, sizeof(value));
    return value;
}

}  // namespace

TrayDecode DecodeTrayMessage(const COPYDATASTRUCT* record, UINT* code, TrayIconData* data) {
    memset(data, 0, sizeof(*data));
    *code = 0;
    if (record == nullptr || record->lpData == nullptr) return TrayDecode::kMalformed;
    const BYTE* payload = static_cast<const BYTE*>(record->lpData);
    const DWORD size = record->cbData;
    if (size < kTrayDataOffset) return TrayDecode::kMalformed;
    *code = ReadField(payload, kTrayCodeOffset);
    if (*code > kTraySetVersion) return TrayDecode::kUnknown;

    if (size < kTrayFlagsOffset) return TrayDecode::kMalformed;
    // Only an add and a modify carry flags that say what else to read.
    UINT flags = 0;
    if (*code == kTrayAdd || *code == kTrayModify) {
        if (size < kTrayFlagsOffset + 4) return TrayDecode::kMalformed;
        flags = ReadField(payload, kTrayFlagsOffset);
    }
    if (size < BytesNeeded(*code, flags)) return TrayDecode::kMalformed;

    data->window =
        reinterpret_cast<HWND>(static_cast<UINT_PTR>(ReadField(payload, kTrayWindowOffset)));
    data->id = ReadField(payload, kTrayIdOffset);
    data->flags = flags;
    if (*code == kTraySetVersion) data->version = ReadField(payload, kTrayVersionOffset);
    if (flags & kTrayHasMessage) data->callbackMessage = ReadField(payload, kTrayCallbackOffset);
    if (flags & kTrayHasIcon)
        data->icon =
            reinterpret_cast<HICON>(static_cast<UINT_PTR>(ReadField(payload, kTrayIconOffset)));
    if (flags & kTrayHasTip) {
        DWORD available = (size - kTrayTipOffset) / sizeof(WCHAR);
        int limit = available < kTrayTipChars ? static_cast<int>(available) : kTrayTipChars;
        int length = 0;
        // The payload need not be aligned: copy character by character.
        for (; length < limit; ++length) {
            WCHAR c;
            memcpy(&c, payload + kTrayTipOffset + length * sizeof(WCHAR), sizeof(c));
            if (c == 0) break;
            data->tip[length] = c;
        }
        data->tip[length] = 0;
    }
    return TrayDecode::kIcon;
}
