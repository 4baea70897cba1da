// The platform's tray copy-data message: identifier 1, a payload of a 32-bit
// signature, the 32-bit message code and a NOTIFYICONDATAW record. Any
// program can send it, so nothing is read before it is known to lie inside
// the payload's byte count.
#ifndef CORVANE_TRAY_MESSAGE_H
#define CORVANE_TRAY_MESSAGE_H

#include <windows.h>

enum : ULONG_PTR { kTrayCopyDataId = 1 };

enum : UINT {
    kTrayAdd = 0,         // NIM_ADD
    kTrayModify = 1,      // NIM_MODIFY
    kTrayDelete = 2,      // NIM_DELETE
    kTraySetFocus = 3,    // NIM_SETFOCUS
    kTraySetVersion = 4,  // NIM_SETVERSION
};

// The newest icon version a program may ask for (NOTIFYICON_VERSION_4).
enum : UINT { kTrayNewestVersion = 4 };

enum : UINT {
    kTrayHasMessage = 1,  // NIF_MESSAGE
    kTrayHasIcon = 2,     // NIF_ICON
    kTrayHasTip = 4,      // NIF_TIP
};

// Payload offsets of the fields the tray reads.
enum : DWORD {
    kTrayCodeOffset = 4,
    kTrayDataOffset = 8,
    kTrayWindowOffset = 12,
    kTrayIdOffset = 16,
    kTrayFlagsOffset = 20,
    kTrayCallbackOffset = 24,
    kTrayIconOffset = 28,
    kTrayTipOffset = 32,
    // NOTIFYICONDATAW's uVersion (a union with uTimeout), 800 bytes in.
    kTrayVersionOffset = 808,
};

// The platform record's szTip holds 128 characters, terminator included.
enum : int { kTrayTipChars = 128 };

// The fields of one icon record, copied out of a payload. Only the fields
// that the code and flags use are filled; the rest are 0. tip is always
// terminated.
struct TrayIconData {
    HWND window;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    HICON icon;
    UINT version;  // NIM_SETVERSION only
    WCHAR tip[kTrayTipChars + 1];
};

enum class TrayDecode {
    kIcon,       // code and data are filled: a message for the icon list
    kUnknown,    // a message code other than add, modify, delete, set focus and set version
    kMalformed,  // no record, no payload, or too short for what it asks
};

// Reads one tray copy-data record of any identifier. A tip without its
// terminator inside the payload is cut at the payload's end or at 128
// characters, whichever comes first.
TrayDecode DecodeTrayMessage(const COPYDATASTRUCT* record, UINT* code, TrayIconData* data);

#endif
