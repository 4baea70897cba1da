// A test plugin library (RecPlugin.dll): plugins that log every call made on
// them, and that call back into the shell on request.
#include <windows.h>

#include <assert.h>

#include <new>
#include <string>

#include "kit/shell_api.h"
#include "plugins/tests/test_libraries.h"
#include "plugins/tests/test_log.h"

namespace {

// Counts the plugins made by this library whatever their index. DllGetObject raises it before use,
// so index 3 followed by index 7 gives R3#1 and R7#2.
LONG g_made = 0;
// An address no memory is at, for the plugin that faults.
volatile ULONG_PTR g_nowhere = 16;

// The menus this process shows, as the log spells them.
std::string g_lastMenus;

// Walks a menu depth first and adds one line per item: its depth, a space and its text. An item
// Open, then an item More whose submenu holds Exit, gives "0 Open", "0 More", "1 Exit".
void AppendMenuItems(HMENU menu, int depth, std::string* out) {
    const int count = GetMenuItemCount(menu);
    // A failed count is -1 and runs no round. The cap of 512 bounds the work on a huge menu.
    for (int i = 0; i < count && i < 512; ++i) {
        WCHAR text[512] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 511;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info)) continue;
        // A separator skips the conversion and keeps the dash. Text that fails to convert, for
        // example because its UTF-8 form exceeds the buffer, is logged as empty, not as a
        // half-filled buffer.
        char utf8[1024] = "-";
        if ((info.fType & MFT_SEPARATOR) == 0 &&
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), nullptr, nullptr) == 0)
            utf8[0] = '\0';
        *out += std::to_string(depth) + " " + utf8 + "\n";
        // Items are logged at depths 0 to 4; a submenu below depth 4 is not entered, which also
        // bounds the recursion.
        if (info.hSubMenu != nullptr && depth < 4) AppendMenuItems(info.hSubMenu, depth + 1, out);
    }
}

// Picks out this process's visible menu windows; #32768 is the system's window class for menus. It
// returns TRUE on both paths because FALSE would end the enumeration before the other open menus
// are seen.
BOOL CALLBACK AppendShownMenu(HWND window, LPARAM lParam) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = "";
    GetClassNameA(window, name, sizeof(name));
    if (process != GetCurrentProcessId() || lstrcmpA(name, "#32768") != 0 || !IsWindowVisible(window))
        return TRUE;
    // MN_GETHMENU: the menu is this process's, so its handle can be read.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, 0x01E1, 0, 0));
    if (menu != nullptr) AppendMenuItems(menu, 0, reinterpret_cast<std::string*>(lParam));
    return TRUE;
}

// Runs on every tick of the menu timer but logs only a change, so a menu that stays open for many
// ticks appears once in the log.
void RecordMenus() {
    std::string shown;
    EnumWindows(AppendShownMenu, reinterpret_cast<LPARAM>(&shown));
    if (shown == g_lastMenus) return;
    g_lastMenus = shown;
    // The empty state has already been remembered above, so the same menu opened again later
    // counts as a change and is logged again.
    if (shown.empty()) return;
    TestLog("menu begin");
    for (size_t at = 0; at < shown.size();) {
        // Every entry ends in a newline, so the search finds one each time, and after the last
        // entry the position equals the size and ends the loop.
        size_t end = shown.find('\n', at);
        TestLog("menu %s", shown.substr(at, end - at).c_str());
        at = end + 1;
    }
    TestLog("menu end");
}

// Looks the export up by name in the executable of the process, not in this library. The result is
// null when there is no such export, which callers turn into E_NOINTERFACE.
template <typename Proc>
Proc ShellExport(const char* name) {
    return reinterpret_cast<Proc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

// The index picks how a plugin behaves or misbehaves. An object comes from DllGetObject, gets its
// window in Attach, is reached from that window through its user data, and deletes itself in
// Release.
class RecordingPlugin final : public ShellPlugin {
public:
    RecordingPlugin(LONG index, LONG serial)
        : index_(index), serial_(serial), host_(nullptr), window_(nullptr) {
        wsprintfA(tag_, "R%ld#%ld", index_, serial_);
    }

    HWND GetWindow() override {
        TestLog("%s GetWindow", tag_);
        return window_;
    }
    HRESULT GetSize(SIZE* size) override {
        TestLog("%s GetSize", tag_);
        size->cx = 40;
        size->cy = 20;
        return S_OK;
    }
    HRESULT SetBounds(const RECT*) override {
        TestLog("%s SetBounds", tag_);
        return E_NOTIMPL;
    }
    LRESULT HandleMessage(UINT message, WPARAM, LPARAM) override {
        TestLog("%s HandleMessage %u", tag_, message);
        return 0;
    }
    HRESULT GetTitle(LPSTR buffer, LONG size) override {
        if (buffer == nullptr || size <= 0) return E_INVALIDARG;
        lstrcpynA(buffer, tag_, size);
        return S_OK;
    }
    HRESULT Attach(PluginHost* host, LONG reserved1, LONG reserved2, LPCSTR arguments) override {
        TestLog("%s Attach %ld %ld %s", tag_, reserved1, reserved2, arguments ? arguments : "(null)");
        host_ = host;
        WNDCLASSA cls = {};
        cls.lpfnWndProc = WindowProc;
        cls.hInstance = TestLibraryModule();
        cls.lpszClassName = TEST_PLUGIN_CLASS;
        // For a second plugin of this library the class already exists and the call fails; the
        // result is ignored because the first registration serves both.
        RegisterClassA(&cls);
        window_ = CreateWindowExA(WS_EX_TOOLWINDOW, TEST_PLUGIN_CLASS, tag_, WS_POPUP, 0, 0, 1, 1,
                                  nullptr, nullptr, TestLibraryModule(), nullptr);
        // Set only after creation, so messages sent while the window is being made find no object
        // and get default handling.
        if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The timers started below use the index as their id, so the window procedure can tell the
        // behaviours apart by wParam alone.
        if (index_ == TEST_PLUGIN_UNLOADS_IN_ATTACH) Unload();
        else if (index_ == TEST_PLUGIN_CLOSES_HOST_IN_ATTACH) CloseHost();
        else if (index_ == TEST_PLUGIN_UNLOADS_AND_SAYS_WHY) UnloadAndSayWhy();
        else if (index_ == TEST_PLUGIN_SLOW_ATTACH) BusyFor(TEST_PLUGIN_SLOW_MS);
        else if (index_ == TEST_PLUGIN_BOX_IN_ATTACH)
            MessageBoxA(nullptr, "Starting slowly.", TEST_PLUGIN_BOX_CAPTION, MB_OK);
        else if (index_ == TEST_PLUGIN_RECORDS_MENUS && window_ != nullptr)
            SetTimer(window_, TEST_PLUGIN_RECORDS_MENUS, 50, nullptr);
        else if ((index_ == TEST_PLUGIN_FAULTS_FROM_TIMER || index_ == TEST_PLUGIN_LOOPS_FROM_TIMER ||
                  index_ == TEST_PLUGIN_JUMPS_NOWHERE_FROM_TIMER ||
                  index_ == TEST_PLUGIN_OVERFLOWS_FROM_TIMER ||
                  index_ == TEST_PLUGIN_ASSERTS_FROM_TIMER ||
                  index_ == TEST_PLUGIN_BAD_POINTER_TO_C_LIBRARY) &&
                 window_ != nullptr)
            SetTimer(window_, static_cast<UINT_PTR>(index_), 300, nullptr);
        if (index_ == TEST_PLUGIN_SLOW_ATTACH || index_ == TEST_PLUGIN_BOX_IN_ATTACH)
            TestLog("%s attached", tag_);
        return index_ == TEST_PLUGIN_ATTACH_FAILS ? E_FAIL : S_OK;
    }
    HRESULT Release() override {
        TestLog("%s Release", tag_);
        if (index_ == TEST_PLUGIN_FAULTS_IN_RELEASE) {
            volatile LONG* nowhere = reinterpret_cast<volatile LONG*>(g_nowhere);
            *nowhere = 1;
        }
        // DestroyWindow sends WM_NCDESTROY before it returns, and the window procedure then clears
        // its pointer to this object. Deleting first would leave that pointer dangling while
        // messages still arrive.
        if (window_) DestroyWindow(window_);
        delete this;
        return S_OK;
    }

private:
    // The object is gone when these return: what is logged afterwards is
    // taken before the call, and the code that logs it is this library's.
    void Unload() {
        char tag[32];
        lstrcpyA(tag, tag_);
        auto unload = ShellExport<ShellUnloadPluginProc>("ShellUnloadPlugin");
        // The shell calls Release from inside this call: the shell test expects the Release line
        // before "unload returned 1", where 1 is S_FALSE.
        HRESULT result = unload ? unload(this) : E_NOINTERFACE;
        TestLog("%s unload returned %ld", tag, static_cast<long>(result));
    }
    // A plugin giving up: its box runs a modal loop in this library's code.
    void UnloadAndSayWhy() {
        // A copy of its own, since the one in Unload ends with that call and tag_ goes with the
        // object.
        char tag[32];
        lstrcpyA(tag, tag_);
        Unload();
        MessageBoxA(nullptr, "This plugin cannot run here.", TEST_PLUGIN_BOX_CAPTION, MB_OK);
        TestLog("%s box returned", tag);
    }
    // Static because it runs on after self is gone: it keeps dispatching messages from this
    // library's code for ms milliseconds after the unload.
    static void UnloadAndPump(RecordingPlugin* self, DWORD ms) {
        char tag[32];
        lstrcpyA(tag, self->tag_);
        self->Unload();
        const DWORD start = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 32.
        while (GetTickCount() - start < ms) {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    // Taking WM_QUIT removes it, so it is posted again for the loop outside. The
                    // break leaves only the inner loop; pumping still lasts the full time.
                    PostQuitMessage(static_cast<int>(message.wParam));
                    break;
                }
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            // Sleeps until a message comes or 10 ms pass, so the loop neither spins nor misses its
            // deadline while the queue is empty.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        TestLog("%s pumped", tag);
    }
    void CloseHost() {
        char tag[32];
        lstrcpyA(tag, tag_);
        auto close = ShellExport<ShellCloseHostProc>("ShellCloseHost");
        HRESULT result = close ? close(host_) : E_NOINTERFACE;
        TestLog("%s close returned %ld", tag, static_cast<long>(result));
    }

    // Busy in this library's own code, answering no message, for ms.
    static __attribute__((noinline)) void BusyFor(DWORD ms) {
        const DWORD start = GetTickCount();
        volatile ULONG_PTR spin = 0;
        while (GetTickCount() - start < ms) {
            // Many additions between two looks at the clock keep the thread mainly in this
            // function and not in the system's. The volatile accesses stop the compiler from
            // removing the loop.
            for (int i = 0; i < 100000; ++i) spin = spin + g_nowhere;
        }
    }
    // Never returns, and never leaves this library's code.
    static __attribute__((noinline)) void LoopForEver() {
        // Volatile accesses count as side effects; without them C++ lets a compiler assume that
        // the loop ends.
        volatile ULONG_PTR spin = 0;
        for (;;) spin = spin + g_nowhere;
    }

    // Never returns: each call takes a page of stack more.
    static __attribute__((noinline)) ULONG_PTR Deeper(ULONG_PTR depth) {
        volatile char page[4096];
        page[0] = static_cast<char>(depth);
        // Gives the recursion a formal end that is not reached: from 0 the depth goes 16, 32, 48,
        // always a multiple of 16, while the value tested is odd.
        if (depth == ~static_cast<ULONG_PTR>(0)) return page[0];
        // Reading the page after the call keeps each frame alive, so the call cannot become a jump
        // that reuses the stack.
        return Deeper(depth + g_nowhere) + page[0];
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        RecordingPlugin* self =
            reinterpret_cast<RecordingPlugin*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && message == TEST_PLUGIN_MSG_UNLOAD) {
            // The object and its window may be gone when this returns, so the message is answered
            // without touching either.
            self->Unload();
            return 0;
        }
        if (self != nullptr && message == TEST_PLUGIN_MSG_UNLOAD_AND_PUMP) {
            UnloadAndPump(self, static_cast<DWORD>(wParam));
            return 0;
        }
        if (self != nullptr && message == TEST_PLUGIN_MSG_CLOSE_HOST) {
            self->CloseHost();
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_FAULTS_FROM_TIMER) {
            // Only the existence of the event matters; it is not waited on. Until a test creates
            // it, each tick returns here and the timer goes on, so the test chooses the moment of
            // the fault.
            HANDLE now = OpenEventA(SYNCHRONIZE, FALSE, TEST_PLUGIN_FAULT_EVENT);
            if (now == nullptr) return 0;
            CloseHandle(now);
            // Stopped before the fault, so that no later tick can repeat it if messages are
            // dispatched again.
            KillTimer(window, wParam);
            TestLog("faulting");
            volatile LONG* nowhere = reinterpret_cast<volatile LONG*>(g_nowhere);
            *nowhere = 1;
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_RECORDS_MENUS) {
            RecordMenus();
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_LOOPS_FROM_TIMER) {
            HANDLE now = OpenEventA(SYNCHRONIZE, FALSE, TEST_PLUGIN_FAULT_EVENT);
            if (now == nullptr) return 0;
            CloseHandle(now);
            KillTimer(window, wParam);
            TestLog("looping");
            LoopForEver();
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_BAD_POINTER_TO_C_LIBRARY) {
            KillTimer(window, wParam);
            // Fetched at run time, so the compiler cannot put its own strlen here: the bad read
            // happens in the C library's code, with this library as the caller.
            auto length = reinterpret_cast<size_t(__cdecl*)(const char*)>(reinterpret_cast<void*>(
                GetProcAddress(GetModuleHandleA("msvcrt.dll"), "strlen")));
            TestLog("handing over");
            if (length != nullptr) TestLog("length %u", static_cast<unsigned>(length(
                reinterpret_cast<const char*>(g_nowhere))));
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_ASSERTS_FROM_TIMER) {
            KillTimer(window, wParam);
            char once[MAX_PATH];
            DWORD length = GetEnvironmentVariableA(TEST_PLUGIN_ASSERT_ONCE_VARIABLE, once, MAX_PATH);
            // CREATE_NEW succeeds only while the file does not exist, so the file marks that the
            // assertion has happened, even for a later process. With the variable unset or its
            // path too long, nothing is asserted.
            HANDLE file = length > 0 && length < MAX_PATH
                              ? CreateFileA(once, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)
                              : INVALID_HANDLE_VALUE;
            if (file == INVALID_HANDLE_VALUE) return 0;
            CloseHandle(file);
            TestLog("asserting");
            // Called directly because the assert macro does nothing when NDEBUG is defined.
            _assert("the plugin's own check", __FILE__, __LINE__);
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_OVERFLOWS_FROM_TIMER) {
            KillTimer(window, wParam);
            TestLog("overflowing");
            Deeper(0);
            return 0;
        }
        if (message == WM_TIMER && wParam == TEST_PLUGIN_JUMPS_NOWHERE_FROM_TIMER) {
            KillTimer(window, wParam);
            TestLog("jumping");
            // Here the instruction address itself is bad, unlike the faulting write above, whose
            // instruction lies in this library.
            reinterpret_cast<void (*)()>(g_nowhere)();
            return 0;
        }
        if (message == WM_NCDESTROY) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    LONG index_;
    LONG serial_;
    // Long enough for two ten-digit numbers: R2147483647#2147483647 takes 22 characters and the
    // terminator.
    char tag_[32];
    // Null until Attach; kept only to name the bar in CloseHost, and not released here.
    PluginHost* host_;
    HWND window_;
};

}  // namespace

// The number after the comma in a name such as RecPlugin.dll,3 arrives as the index. The caller
// gets an object without a window and ends it through Release; on failure the out pointer is left
// unwritten.
extern "C" __declspec(dllexport) HRESULT WINAPI DllGetObject(LONG index, ShellPlugin** plugin) {
    if (index < 0) {
        TestLog("R%ld refused", index);
        return E_FAIL;
    }
#ifdef TEST_PLUGIN_LISTED_ONLY
    // Built as a library that the bar's menu only lists.
    if (index == TEST_PLUGIN_FAULTS_WHEN_LISTED &&
        GetEnvironmentVariableA(TEST_PLUGIN_LIST_FAULT_VARIABLE, nullptr, 0) > 0) {
        // Logged first, since the write below does not return normally.
        TestLog("faulting in DllGetObject");
        *reinterpret_cast<volatile LONG*>(g_nowhere) = 1;
    }
#endif
    RecordingPlugin* made = new (std::nothrow) RecordingPlugin(index, ++g_made);
    if (made == nullptr) return E_OUTOFMEMORY;
    *plugin = made;
    return S_OK;
}
