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

#endif
