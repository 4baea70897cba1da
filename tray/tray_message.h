// The tray's copy-data messages, in the two forms programs send them.
//
// The platform's: identifier 1, a payload of the 32-bit signature
// 0x34753423, the 32-bit message code and a NOTIFYICONDATAW record of any of
// its sizes. Wine's shell32: the identifier is the message code itself, the
// payload a record of Wine's own (960 bytes) followed, when an icon is
// sent, by the icon's mask bits and colour bits. A Wine NIM_MODIFY also
// arrives with identifier 1: only the signature tells the forms apart.
//
// Any program can send either, so nothing is read before it is known to lie
// inside the payload's byte count.
#ifndef CORVANE_TRAY_MESSAGE_H
#define CORVANE_TRAY_MESSAGE_H

#include <windows.h>

enum : ULONG_PTR {
    kTrayCopyDataId = 1,
    // Shell_NotifyIconGetRect: where an icon is drawn.
    kTrayRectCopyDataId = 3,
};

enum : DWORD { kTraySignatureValue = 0x34753423 };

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
    kTrayHasState = 8,    // NIF_STATE
    kTrayHasInfo = 0x10,  // NIF_INFO
    kTrayHasGuid = 0x20,  // NIF_GUID
};

enum : UINT {
    kTrayHidden = 1,      // NIS_HIDDEN
    kTraySharedIcon = 2,  // NIS_SHAREDICON
};

// Payload offsets of the platform's form.
enum : DWORD {
    kTrayCodeOffset = 4,
    kTrayDataOffset = 8,
    kTrayWindowOffset = 12,
    kTrayIdOffset = 16,
    kTrayFlagsOffset = 20,
    kTrayCallbackOffset = 24,
    kTrayIconOffset = 28,
    kTrayTipOffset = 32,
    kTrayStateOffset = 288,
    kTrayStateMaskOffset = 292,
    kTrayInfoOffset = 296,
    // NOTIFYICONDATAW's uVersion (a union with uTimeout), 800 bytes in.
    kTrayVersionOffset = 808,
    kTrayInfoTitleOffset = 812,
    kTrayInfoFlagsOffset = 940,
    kTrayGuidOffset = 944,
    kTrayBalloonIconOffset = 960,
};

// Payload offsets of Wine's form, as Wine's Shell_NotifyIconW sends them.
enum : DWORD {
    kWineWindowOffset = 0,
    kWineIdOffset = 4,
    kWineFlagsOffset = 8,
    kWineCallbackOffset = 12,
    kWineTipOffset = 16,
    kWineStateOffset = 272,
    kWineStateMaskOffset = 276,
    kWineInfoOffset = 280,
    kWineVersionOffset = 792,  // uTimeout or uVersion
    kWineInfoTitleOffset = 796,
    kWineInfoFlagsOffset = 924,
    kWineGuidOffset = 928,
    kWineIconWidthOffset = 944,
    kWineIconHeightOffset = 948,
    kWineIconPlanesOffset = 952,
    kWineIconBitsOffset = 956,
    kWineRecordSize = 960,  // the icon's mask, then colour bits, follow
};

// The platform record's szTip holds 128 characters, szInfo 256 and
// szInfoTitle 64, terminators included.
enum : int { kTrayTipChars = 128, kTrayInfoChars = 256, kTrayInfoTitleChars = 64 };

// An icon image as Wine's form sends it: its size and depth, then its mask
// and colour bits, which point into the payload (valid while the message is
// handled). width 0: no image.
struct TrayImageBits {
    UINT width, height, bits;
    const BYTE* mask;
    DWORD maskBytes;
    const BYTE* colour;
    DWORD colourBytes;
};

// An icon of this process made of the bits, or null.
HICON MakeTrayImage(const TrayImageBits& image);

// The fields of one icon record, copied out of a payload. Only the fields
// that the code and flags use are filled; the rest are 0. The texts are
// always terminated.
struct TrayIconData {
    HWND window;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    HICON icon;
    UINT version;  // NIM_SETVERSION; for NIF_INFO the balloon's timeout
    WCHAR tip[kTrayTipChars + 1];
    UINT state;      // NIF_STATE
    UINT stateMask;
    WCHAR info[kTrayInfoChars + 1];  // NIF_INFO
    WCHAR infoTitle[kTrayInfoTitleChars + 1];
    UINT infoFlags;
    HICON balloonIcon;  // NIIF_USER with the platform's whole record
    GUID guid;          // NIF_GUID
    TrayImageBits image;  // NIF_ICON in Wine's form, in place of icon
};

enum class TrayDecode {
    kIcon,       // code and data are filled: a message for the icon list
    kUnknown,    // a message code other than add, modify, delete, set focus and set version
    kMalformed,  // no record, no payload, or too short for what it asks
    kForeign,    // neither form: not a tray message at all
};

// Reads one tray copy-data record of either form. A text without its
// terminator inside the payload is cut at the payload's end or at its
// field's length, whichever comes first.
TrayDecode DecodeTrayMessage(const COPYDATASTRUCT* record, UINT* code, TrayIconData* data);

// Shell_NotifyIconGetRect's question: identifier 3, the signature, what is
// asked (1 the icon's top-left, 2 its size), the identifier record's size,
// the window as a 64-bit field (its low half at 12; senders that put it in
// the next field alone are read as well), then id and GUID.
enum : UINT { kTrayRectTopLeft = 1, kTrayRectSize = 2 };
enum : DWORD {
    kTrayRectAskOffset = 4,
    kTrayRectWindowLowOffset = 12,
    kTrayRectWindowOffset = 16,
    kTrayRectIdOffset = 20,
    kTrayRectGuidOffset = 24,
    kTrayRectRecordSize = 40,
};
struct TrayRectQuery {
    UINT ask;  // kTrayRectTopLeft or kTrayRectSize
    TrayIconData key;  // window, id, and the GUID with kTrayHasGuid when one is given
};
// False when the record is not such a question.
bool DecodeTrayRectQuery(const COPYDATASTRUCT* record, TrayRectQuery* query);

#endif
