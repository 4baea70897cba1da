/*
 * Sends appbar messages to the tray as copy-data and marks those a thread sends to its own window.
 * SendAppBarMessage packs the fields into a fixed-width record, adds a shared block when the
 * message answers a rectangle, and reads that block back once the send returns. The mark is an
 * environment variable holding the thread id, set just around the send and consumed by
 * TakeAppBarInsideMark.
 */
#include "core/appbar_wire.h"

#include <string.h>

namespace {
// Names the thread whose own appbar message is on its way to a window of
// that thread; held in the process's environment, which every module of
// the process shares and no other program can set.
const char kInsideMark[] = "CORVANE_APPBAR_SENDER";
}  // namespace

const SharedMemoryCalls& SharedMemory() {
    // Resolved on the first call and kept. The library is not freed here, so the pointers stay
    // valid; a failed load is remembered too, as four nulls.
    static SharedMemoryCalls calls = [] {
        SharedMemoryCalls found = {};
        HMODULE library = LoadLibraryA("shlwapi.dll");
        if (library == nullptr) return found;
        found.alloc = reinterpret_cast<decltype(found.alloc)>(
            reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(7))));
        found.lock = reinterpret_cast<decltype(found.lock)>(
            reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(8))));
        found.unlock = reinterpret_cast<decltype(found.unlock)>(
            reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(9))));
        found.free = reinterpret_cast<decltype(found.free)>(
            reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(10))));
        return found;
    }();
    return calls;
}

UINT_PTR SendAppBarMessage(HWND tray, DWORD message, APPBARDATA* data) {
    if (tray == nullptr || data == nullptr) return 0;
    AppBarMessage64 form = {};
    form.data = MakeAppBarData<AppBarData40>(data->hWnd, data->uCallbackMessage, data->uEdge,
                                             data->rc, data->lParam);
    form.message = message;
    form.process = GetCurrentProcessId();
    const SharedMemoryCalls& shared = SharedMemory();
    HANDLE block = nullptr;
    if (AppBarMessageShares(message)) {
        // Without these three no answer could be carried back, so nothing is sent.
        if (shared.alloc == nullptr || shared.lock == nullptr || shared.free == nullptr) return 0;
        block = shared.alloc(&form.data, sizeof(form.data), form.process);
        if (block == nullptr) return 0;
        form.shared = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(block));
    }
    COPYDATASTRUCT copy = {kAppBarCopyDataId, sizeof(form), &form};
    // A send to a window of this thread is a call: marked as the shell's
    // own, since the thread may be answering another program meanwhile.
    const bool mark = GetWindowThreadProcessId(tray, nullptr) == GetCurrentThreadId();
    if (mark) {
        char thread[16];
        wsprintfA(thread, "%lu", GetCurrentThreadId());
        SetEnvironmentVariableA(kInsideMark, thread);
    }
    UINT_PTR answer = static_cast<UINT_PTR>(SendMessageA(
        tray, WM_COPYDATA, reinterpret_cast<WPARAM>(data->hWnd), reinterpret_cast<LPARAM>(&copy)));
    // SendMessageA returns only after the message is handled, so a mark still present was not
    // taken and must not count for a later message.
    if (mark) SetEnvironmentVariableA(kInsideMark, nullptr);
    if (block != nullptr) {
        void* view = shared.lock(block, form.process);
        if (view != nullptr) {
            AppBarData40 back;
            memcpy(&back, view, sizeof(back));
            data->rc = back.rect;
            // For the other two messages only the rectangle is copied back and the caller's edge
            // stays.
            if (message == ABM_GETTASKBARPOS) data->uEdge = back.edge;
            if (shared.unlock != nullptr) shared.unlock(view);
        }
        shared.free(block, form.process);
    }
    return answer;
}

bool TakeAppBarInsideMark() {
    char value[16] = "";
    DWORD length = GetEnvironmentVariableA(kInsideMark, value, sizeof(value));
    // 0 means no mark is set; 16 or more means the text did not fit, which a thread id of at most
    // 10 digits never causes.
    if (length == 0 || length >= sizeof(value)) return false;
    SetEnvironmentVariableA(kInsideMark, nullptr);
    char thread[16];
    wsprintfA(thread, "%lu", GetCurrentThreadId());
    return lstrcmpA(value, thread) == 0;
}

// Windows gives every program that registers this string the same number, so it is looked up once
// and cached.
UINT BarStateMessage() {
    static const UINT message = RegisterWindowMessageA("CorvaneBarState");
    return message;
}
