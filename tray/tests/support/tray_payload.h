// Building the platform's tray copy-data payload, as Shell_NotifyIconW
// sends it on the platform: signature, message code, NOTIFYICONDATAW.
#ifndef CORVANE_TRAY_TEST_PAYLOAD_H
#define CORVANE_TRAY_TEST_PAYLOAD_H

#include <windows.h>

#include <string>
#include <vector>

const DWORD kTraySignature = 0x34753423;

// The whole payload (8 + sizeof(NOTIFYICONDATAW) bytes). tip is a word
// (its characters), "-" for an empty tip, or "~N" for N characters 'x'
// with no terminator, followed by 'y' characters to the end of the buffer.
std::vector<BYTE> BuildTrayPayload(UINT code, HWND window, UINT id, UINT flags, UINT callback,
                                   HICON icon, const std::string& tip);
// Puts version into the record's uVersion, for NIM_SETVERSION.
void SetTrayPayloadVersion(std::vector<BYTE>& payload, UINT version);
// The byte count a sender gives that payload: all of it, or for "~N" only
// up to the last 'x'.
DWORD TrayPayloadSize(const std::string& tip);

// What the tray should make of tip ("~N": the first 128 characters of the
// x's and y's that lie inside size bytes).
std::string ExpectedTip(const std::string& tip, DWORD size);

// Every field of one icon message, for either form.
struct TrayFields {
    UINT code = 0;
    HWND window = nullptr;
    UINT id = 0;
    UINT flags = 0;
    UINT callback = 0;
    HICON icon = nullptr;  // the platform's form only
    std::wstring tip;
    UINT state = 0;
    UINT stateMask = 0;
    std::wstring info;
    UINT timeoutOrVersion = 0;
    std::wstring infoTitle;
    UINT infoFlags = 0;
    GUID guid = {};
    HICON balloonIcon = nullptr;  // the platform's form only
};

// An icon image as Wine's form carries it: a size x size 32-bit image of one
// colour (0x00RRGGBB) with an all-zero (opaque) mask.
struct WineIconBits {
    UINT width = 0, height = 0, planes = 0, bits = 0;
    std::vector<BYTE> mask, colour;
};
WineIconBits SolidIconBits(UINT size, DWORD rgb);
// An icon of this process that Wine's Shell_NotifyIconW sends as exactly those bits.
HICON MakeSolidIcon(UINT size, DWORD rgb);

// The platform's form with every field (8 + sizeof(NOTIFYICONDATAW) bytes).
std::vector<BYTE> BuildPlatformPayload(const TrayFields& fields);
// Wine's form: its 960-byte record, then the image's bits when there is one.
// Sent with the code as identifier.
std::vector<BYTE> BuildWinePayload(const TrayFields& fields, const WineIconBits* image);
// A GUID of the tests' own, told apart by n.
GUID TestGuid(UINT n);

#endif
