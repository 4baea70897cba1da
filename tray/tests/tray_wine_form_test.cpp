// Wine's tray form as Wine's own shell32 sends it: a window of this test
// stands in as "Shell_TrayWnd", records what Shell_NotifyIconW and
// Shell_NotifyIconA really send, and the tray's decoding reads it back.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string.h>

#include <vector>

#include "tests/support/icons.h"
#include "tests/support/wine_tray.h"
#include "tray/tests/support/tray_payload.h"
#include "tray/tray_message.h"

namespace {

struct Captured {
    ULONG_PTR identifier = ~0u;
    std::vector<BYTE> bytes;
};
std::vector<Captured> g_captured;

LRESULT CALLBACK CaptureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        Captured one;
        one.identifier = record->dwData;
        const BYTE* data = static_cast<const BYTE*>(record->lpData);
        if (data != nullptr) one.bytes.assign(data, data + record->cbData);
        g_captured.push_back(one);
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WineTrayForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(VacateWineTray());
        WNDCLASSA cls = {};
        cls.lpfnWndProc = CaptureProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = "Shell_TrayWnd";
        ASSERT_NE(0, RegisterClassA(&cls));
        capture = CreateWindowExA(0, "Shell_TrayWnd", "", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, cls.hInstance, nullptr);
        ASSERT_NE(nullptr, capture);
        owner = CreateWindowExA(0, "Static", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                cls.hInstance, nullptr);
        g_captured.clear();
    }
    void TearDown() override {
        DestroyWindow(owner);
        DestroyWindow(capture);
        UnregisterClassA("Shell_TrayWnd", GetModuleHandleA(nullptr));
    }
    // Everything a program may give, every flag set.
    TrayFields Full(UINT code) {
        TrayFields f;
        f.code = code;
        f.window = owner;
        f.id = 0x11;
        f.flags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE | NIF_INFO | NIF_GUID;
        f.callback = WM_USER + 0x21;
        f.tip = L"Tip text";
        f.state = NIS_HIDDEN;
        f.stateMask = NIS_HIDDEN | NIS_SHAREDICON;
        f.info = L"Balloon text";
        f.timeoutOrVersion = 15000;
        f.infoTitle = L"Title";
        f.infoFlags = NIIF_WARNING | NIIF_NOSOUND;
        f.guid = TestGuid(3);
        return f;
    }
    BOOL CallW(const TrayFields& f, HICON icon) {
        NOTIFYICONDATAW data = {};
        data.cbSize = sizeof(data);
        data.hWnd = f.window;
        data.uID = f.id;
        data.uFlags = f.flags;
        data.uCallbackMessage = f.callback;
        data.hIcon = icon;
        lstrcpynW(data.szTip, f.tip.c_str(), ARRAYSIZE(data.szTip));
        data.dwState = f.state;
        data.dwStateMask = f.stateMask;
        lstrcpynW(data.szInfo, f.info.c_str(), ARRAYSIZE(data.szInfo));
        data.uTimeout = f.timeoutOrVersion;
        lstrcpynW(data.szInfoTitle, f.infoTitle.c_str(), ARRAYSIZE(data.szInfoTitle));
        data.dwInfoFlags = f.infoFlags;
        data.guidItem = f.guid;
        return Shell_NotifyIconW(f.code, &data);
    }
    HWND capture = nullptr;
    HWND owner = nullptr;
};

// What Wine sends for each code is the layout the tray reads: the code as
// identifier, the 960-byte record, the mask and colour bits behind it.
TEST_F(WineTrayForm, ShellNotifyIconWSendsTheRecordTheTrayDecodes) {
    HICON icon = MakeSolidIcon(16, 0x00C03010);
    WineIconBits bits = SolidIconBits(16, 0x00C03010);
    for (UINT code : {NIM_ADD, NIM_MODIFY, NIM_DELETE, NIM_SETFOCUS, NIM_SETVERSION}) {
        SCOPED_TRACE(code);
        g_captured.clear();
        TrayFields f = Full(code);
        ASSERT_TRUE(CallW(f, icon));
        ASSERT_EQ(1u, g_captured.size());
        const Captured& got = g_captured[0];
        EXPECT_EQ(code, got.identifier);
        std::vector<BYTE> expected = BuildWinePayload(f, &bits);
        ASSERT_EQ(expected.size(), got.bytes.size());
        EXPECT_EQ(0, memcmp(expected.data(), got.bytes.data(), expected.size()));

        COPYDATASTRUCT record = {got.identifier, static_cast<DWORD>(got.bytes.size()),
                                 const_cast<BYTE*>(got.bytes.data())};
        UINT decodedCode = ~0u;
        TrayIconData data;
        ASSERT_EQ(TrayDecode::kIcon, DecodeTrayMessage(&record, &decodedCode, &data));
        EXPECT_EQ(code, decodedCode);
        EXPECT_EQ(owner, data.window);
        EXPECT_EQ(0x11u, data.id);
        EXPECT_TRUE(memcmp(&f.guid, &data.guid, sizeof(GUID)) == 0);
        if (code == NIM_ADD || code == NIM_MODIFY) {
            EXPECT_EQ(f.flags, data.flags);
            EXPECT_EQ(f.callback, data.callbackMessage);
            EXPECT_STREQ(L"Tip text", data.tip);
            EXPECT_EQ(static_cast<UINT>(NIS_HIDDEN), data.state);
            EXPECT_EQ(static_cast<UINT>(NIS_HIDDEN | NIS_SHAREDICON), data.stateMask);
            EXPECT_STREQ(L"Balloon text", data.info);
            EXPECT_STREQ(L"Title", data.infoTitle);
            EXPECT_EQ(15000u, data.version);
            EXPECT_EQ(static_cast<UINT>(NIIF_WARNING | NIIF_NOSOUND), data.infoFlags);
            // The image the program gave, made again from its bits.
            HICON made = MakeTrayImage(data.image);
            ASSERT_NE(nullptr, made);
            EXPECT_EQ(ReadIconImage(icon), ReadIconImage(made));
            DestroyIcon(made);
        } else {
            // The key alone (and its GUID) for the others.
            EXPECT_EQ(static_cast<UINT>(NIF_GUID), data.flags);
            if (code == NIM_SETVERSION) {
                EXPECT_EQ(15000u, data.version);
            }
        }
    }
    DestroyIcon(icon);
}

// Wine's NIM_MODIFY comes with identifier 1 like the platform's form; only
// the signature tells them apart, so neither is read as the other.
TEST_F(WineTrayForm, OnlyTheSignatureTellsAWineModifyFromThePlatformsForm) {
    TrayFields f = Full(NIM_MODIFY);
    f.flags = NIF_TIP;
    ASSERT_TRUE(CallW(f, nullptr));
    ASSERT_EQ(1u, g_captured.size());
    ASSERT_EQ(1u, g_captured[0].identifier);
    Captured wine = g_captured[0];
    COPYDATASTRUCT record = {1, static_cast<DWORD>(wine.bytes.size()), wine.bytes.data()};
    UINT code = ~0u;
    TrayIconData data;
    ASSERT_EQ(TrayDecode::kIcon, DecodeTrayMessage(&record, &code, &data));
    EXPECT_EQ(static_cast<UINT>(NIM_MODIFY), code);
    EXPECT_EQ(owner, data.window);

    // The platform's form of the same modify.
    std::vector<BYTE> platform = BuildPlatformPayload(f);
    COPYDATASTRUCT signed_ = {1, static_cast<DWORD>(platform.size()), platform.data()};
    ASSERT_EQ(TrayDecode::kIcon, DecodeTrayMessage(&signed_, &code, &data));
    EXPECT_EQ(static_cast<UINT>(NIM_MODIFY), code);
    EXPECT_EQ(owner, data.window);
    EXPECT_STREQ(L"Tip text", data.tip);

    // The platform's form without its signature is not read as one: shorter
    // than Wine's record it is nothing; as long, its first field would be the
    // owner window, so it names no icon of the program.
    platform[0] ^= 0xFF;
    COPYDATASTRUCT unsignedShort = {1, NOTIFYICONDATAW_V1_SIZE + 8, platform.data()};
    EXPECT_EQ(TrayDecode::kForeign, DecodeTrayMessage(&unsignedShort, &code, &data));
    if (DecodeTrayMessage(&signed_, &code, &data) == TrayDecode::kIcon) {
        EXPECT_NE(owner, data.window);
    }
    // Nor is a Wine record too short to be one, or one under an identifier
    // that is no NIM_ code.
    COPYDATASTRUCT shortWine = {1, 959, wine.bytes.data()};
    EXPECT_NE(TrayDecode::kIcon, DecodeTrayMessage(&shortWine, &code, &data));
    COPYDATASTRUCT otherId = {7, static_cast<DWORD>(wine.bytes.size()), wine.bytes.data()};
    EXPECT_NE(TrayDecode::kIcon, DecodeTrayMessage(&otherId, &code, &data));
}

// Shell_NotifyIconA sends the same form, the texts made wide, whatever
// cbSize the program gives.
TEST_F(WineTrayForm, ShellNotifyIconASendsWideTextsInTheSameForm) {
    for (DWORD size : {static_cast<DWORD>(sizeof(NOTIFYICONDATAA)),
                       static_cast<DWORD>(NOTIFYICONDATAA_V1_SIZE), 3ul}) {
        SCOPED_TRACE(size);
        g_captured.clear();
        NOTIFYICONDATAA data = {};
        data.cbSize = size;
        data.hWnd = owner;
        data.uID = 5;
        data.uFlags = NIF_TIP | NIF_MESSAGE;
        data.uCallbackMessage = WM_USER + 3;
        lstrcpyA(data.szTip, "Narrow");
        ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));
        ASSERT_EQ(1u, g_captured.size());
        EXPECT_EQ(0u, g_captured[0].identifier);
        COPYDATASTRUCT record = {0, static_cast<DWORD>(g_captured[0].bytes.size()),
                                 g_captured[0].bytes.data()};
        UINT code = ~0u;
        TrayIconData decoded;
        ASSERT_EQ(TrayDecode::kIcon, DecodeTrayMessage(&record, &code, &decoded));
        EXPECT_EQ(owner, decoded.window);
        EXPECT_EQ(5u, decoded.id);
        EXPECT_STREQ(L"Narrow", decoded.tip);
        EXPECT_EQ(static_cast<UINT>(WM_USER + 3), decoded.callbackMessage);
    }
}

}  // namespace
