// The platform's appbar message as it travels to the tray window: a
// copy-data message with identifier 0 whose payload is an APPBARMSGDATA in
// one of three forms, every handle in it 32 bits wide whatever the sender's
// width. The messages that answer a rectangle also carry a block the caller
// shared for its own process (shlwapi's SHAllocShared), which holds the
// APPBARDATA and takes the answer.
#ifndef CORVANE_APPBAR_WIRE_H
#define CORVANE_APPBAR_WIRE_H

#include <windows.h>
#include <shellapi.h>

#include <stddef.h>

#ifndef ABM_GETAUTOHIDEBAREX
#define ABM_GETAUTOHIDEBAREX 0x0000000b
#define ABM_SETAUTOHIDEBAREX 0x0000000c
#endif

const ULONG_PTR kAppBarCopyDataId = 0;

// The APPBARDATA of today's form: lParam is 64 bits wide.
struct AppBarData40 {
    DWORD cbSize;
    DWORD window;
    DWORD callbackMessage;
    DWORD edge;
    RECT rect;
    DWORD lParam;
    DWORD lParamHigh;
};
static_assert(sizeof(AppBarData40) == 40, "APPBARDATA3264");
static_assert(offsetof(AppBarData40, rect) == 16 && offsetof(AppBarData40, lParam) == 32,
              "APPBARDATA3264 offsets");

// The older 32-bit APPBARDATA.
struct AppBarData36 {
    DWORD cbSize;
    DWORD window;
    DWORD callbackMessage;
    DWORD edge;
    RECT rect;
    DWORD lParam;
};
static_assert(sizeof(AppBarData36) == 36, "APPBARDATA");

// Data (AppBarData40 or AppBarData36) with its own size and these fields,
// the rest zero.
template <typename Data>
Data MakeAppBarData(HWND window, DWORD callbackMessage, DWORD edge, const RECT& rect,
                    LPARAM lParam) {
    Data data = {};
    data.cbSize = sizeof(Data);
    data.window = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
    data.callbackMessage = callbackMessage;
    data.edge = edge;
    data.rect = rect;
    data.lParam = static_cast<DWORD>(lParam);
    return data;
}

// Today's form, 64 bytes.
struct AppBarMessage64 {
    AppBarData40 data;
    DWORD message;
    DWORD padding1;
    DWORD shared;
    DWORD sharedHigh;
    DWORD process;
    DWORD padding2;
};
static_assert(sizeof(AppBarMessage64) == 64, "APPBARMSGDATA3264");
static_assert(offsetof(AppBarMessage64, message) == 40 && offsetof(AppBarMessage64, shared) == 48 &&
                  offsetof(AppBarMessage64, process) == 56,
              "APPBARMSGDATA3264 offsets");

// The older forms: 56 bytes (the 40-byte APPBARDATA, then 32-bit fields) and
// 48 bytes (the 36-byte APPBARDATA, then 32-bit fields).
struct AppBarMessage56 {
    AppBarData40 data;
    DWORD message;
    DWORD shared;
    DWORD process;
    DWORD padding;
};
static_assert(sizeof(AppBarMessage56) == 56, "56-byte APPBARMSGDATA");
static_assert(offsetof(AppBarMessage56, shared) == 44 && offsetof(AppBarMessage56, process) == 48,
              "56-byte APPBARMSGDATA offsets");

struct AppBarMessage48 {
    AppBarData36 data;
    DWORD message;
    DWORD shared;
    DWORD process;
};
static_assert(sizeof(AppBarMessage48) == 48, "48-byte APPBARMSGDATA");
static_assert(offsetof(AppBarMessage48, message) == 36 && offsetof(AppBarMessage48, process) == 44,
              "48-byte APPBARMSGDATA offsets");

// Wine's shell32 speaks a form of its own: it sends WM_COPYDATA to a
// message-only window of class "WineAppBar" with the ABM_ code as the
// identifier and this record, and reads the answer back from a file mapping
// it made for the call (a handle of its own process), not from the value the
// send answers.
const char kWineAppBarClass[] = "WineAppBar";

struct WineAppBarCommand {
    DWORD answer;  // the mapping, a handle of the sender's process
    DWORD process;
    DWORD window;
    DWORD callbackMessage;
    DWORD edge;
    RECT rect;
    DWORD unused;
    DWORD lParam;
    DWORD lParamHigh;
};
static_assert(sizeof(WineAppBarCommand) == 48, "Wine's appbar command");
static_assert(offsetof(WineAppBarCommand, window) == 8 && offsetof(WineAppBarCommand, rect) == 20 &&
                  offsetof(WineAppBarCommand, lParam) == 40,
              "Wine's appbar command offsets");

// What the mapping holds afterwards: the answer (64 bits), then the
// APPBARDATA fields the caller copies back when the answer is not 0.
struct WineAppBarAnswer {
    DWORD result;
    DWORD resultHigh;
    DWORD window;
    DWORD callbackMessage;
    DWORD edge;
    RECT rect;
    DWORD unused;
    DWORD lParam;
    DWORD lParamHigh;
};
static_assert(sizeof(WineAppBarAnswer) == 48, "Wine's appbar answer");
static_assert(offsetof(WineAppBarAnswer, window) == 8 && offsetof(WineAppBarAnswer, rect) == 20 &&
                  offsetof(WineAppBarAnswer, lParam) == 40,
              "Wine's appbar answer offsets");

// Whether the platform hands this message's APPBARDATA over in a shared
// block as well (the messages that answer a rectangle).
inline bool AppBarMessageShares(DWORD message) {
    return message == ABM_QUERYPOS || message == ABM_SETPOS || message == ABM_GETTASKBARPOS;
}

// shlwapi's shared memory, reached by ordinal (7 to 10) as every version of
// the platform exports it. Each is null when the library lacks it.
struct SharedMemoryCalls {
    HANDLE(WINAPI* alloc)(const void* data, DWORD size, DWORD process);
    void*(WINAPI* lock)(HANDLE shared, DWORD process);
    BOOL(WINAPI* unlock)(void* view);
    BOOL(WINAPI* free)(HANDLE shared, DWORD process);
};
const SharedMemoryCalls& SharedMemory();

// Sends one appbar message to tray exactly as the platform's
// SHAppBarMessage does: today's 64-byte form, the window as wParam, and for
// the messages that answer a rectangle a block shared for this process,
// whose answer is copied back into data (its edge and rectangle). Answers
// the tray's answer, or 0 when nothing could be sent.
UINT_PTR SendAppBarMessage(HWND tray, DWORD message, APPBARDATA* data);

// Whether the appbar message being answered on this thread is one that
// SendAppBarMessage sent from it (the mark is taken: it counts once).
bool TakeAppBarInsideMark();

// The registered message through which the shell asks one of its own bars
// to change its state (wParam ABS_AUTOHIDE or 0), as ABM_SETSTATE does for
// the platform's taskbar. The bar answers 1 when it now has that state.
UINT BarStateMessage();

#endif
