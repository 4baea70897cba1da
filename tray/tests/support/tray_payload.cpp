#include "tray/tests/support/tray_payload.h"

#include <shellapi.h>
#include <stdlib.h>
#include <string.h>

namespace {

const DWORD kTipOffset = 8 + offsetof(NOTIFYICONDATAW, szTip);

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
        for (size_t i = 0; i < tip.size() && i + 1 < ARRAYSIZE(record.szTip); ++i)
            record.szTip[i] = static_cast<unsigned char>(tip[i]);
    }
    memcpy(&bytes[8], &record, sizeof(record));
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
    if (payload.size() >= at + sizeof(version)) memcpy(&payload[at], &version, sizeof(version));
}

DWORD TrayPayloadSize(const std::string& tip) {
    int count = UnterminatedCount(tip);
    if (count >= 0) return kTipOffset + 2 * count;
    return 8 + sizeof(NOTIFYICONDATAW);
}

std::string ExpectedTip(const std::string& tip, DWORD size) {
    int count = UnterminatedCount(tip);
    if (count < 0) return tip == "-" ? std::string() : tip;
    std::string expected;
    for (DWORD at = kTipOffset; at + 2 <= size && expected.size() < 128; at += 2)
        expected += static_cast<int>(expected.size()) < count ? 'x' : 'y';
    return expected;
}
