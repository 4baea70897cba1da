// A program that docks windows at screen edges the way programs do on the
// platform: it sends the tray window the appbar message in the byte layout
// the platform's SHAppBarMessage sends (or one of the older layouts), with
// the block it shares for its own process, and reports the ABN_
// notifications its windows hear. Also the sending side of the benchmark.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "core/appbar_wire.h"
#include "tests/support/agent.h"

namespace {

const UINT kCallback = WM_APP + 7;
std::map<HWND, std::string> heard;

LRESULT CALLBACK AppBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCallback) {
        std::string& log = heard[window];
        char entry[32];
        snprintf(entry, sizeof(entry), "%s%lu:%ld", log.empty() ? "" : " ",
                 static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        log += entry;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(DWORD style, RECT rect) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA cls = {};
        cls.lpfnWndProc = AppBarProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        cls.lpszClassName = "AppBarClientWindow";
        RegisterClassA(&cls);
        registered = true;
    }
    return CreateWindowExA(WS_EX_TOOLWINDOW, "AppBarClientWindow", "appbar", style, rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

long Number(const std::string& word) {
    return strtol(word.c_str(), nullptr, 0);
}

std::string Hex(const void* handle) {
    char text[32];
    snprintf(text, sizeof(text), "0x%lx",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

void Put32(std::vector<BYTE>& bytes, size_t offset, DWORD value) {
    memcpy(bytes.data() + offset, &value, sizeof(value));
}

DWORD Get32(const BYTE* bytes, size_t offset) {
    DWORD value;
    memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

// The APPBARDATA as the caller's form lays it out: 40 bytes (a 64-bit
// lParam) or 36.
std::vector<BYTE> DataBytes(size_t size, DWORD window, DWORD callback, DWORD edge, const RECT& rect,
                            DWORD lParam) {
    std::vector<BYTE> bytes(size, 0);
    Put32(bytes, 0, static_cast<DWORD>(size));
    Put32(bytes, 4, window);
    Put32(bytes, 8, callback);
    Put32(bytes, 12, edge);
    Put32(bytes, 16, static_cast<DWORD>(rect.left));
    Put32(bytes, 20, static_cast<DWORD>(rect.top));
    Put32(bytes, 24, static_cast<DWORD>(rect.right));
    Put32(bytes, 28, static_cast<DWORD>(rect.bottom));
    Put32(bytes, 32, lParam);
    return bytes;
}

struct Sent {
    UINT_PTR answer;
    bool shared;
    std::vector<BYTE> back;  // the shared block after the answer
};

// One message in one of the forms: 64 (today's), 56 or 48 bytes. share:
// "own" a block shared for this process, "none" none, "bogus" a handle that
// is none, "other" the block but another process's id.
Sent SendForm(HWND tray, int form, DWORD message, HWND window, DWORD callback, DWORD edge,
              const RECT& rect, DWORD lParam, const std::string& share) {
    Sent sent = {0, false, {}};
    size_t dataSize = form == 48 ? 36 : 40;
    std::vector<BYTE> data =
        DataBytes(dataSize, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window)), callback, edge,
                  rect, lParam);
    std::vector<BYTE> payload(static_cast<size_t>(form), 0);
    memcpy(payload.data(), data.data(), dataSize);
    const SharedMemoryCalls& calls = SharedMemory();
    DWORD process = GetCurrentProcessId();
    HANDLE block = nullptr;
    if (share == "own" || share == "other") {
        block = calls.alloc(data.data(), static_cast<DWORD>(dataSize), process);
        sent.shared = block != nullptr;
    }
    DWORD handle =
        share == "bogus" ? 0x1234 : static_cast<DWORD>(reinterpret_cast<UINT_PTR>(block));
    DWORD named = share == "other" ? process + 4 : process;
    if (share.rfind("handle:", 0) == 0) {
        // handle:<value>:<process>: names a handle of another process.
        char* rest = nullptr;
        handle = strtoul(share.c_str() + 7, &rest, 0);
        named = rest != nullptr && *rest == ':' ? strtoul(rest + 1, nullptr, 0) : process;
    }
    if (form == 64) {
        Put32(payload, 40, message);
        Put32(payload, 48, handle);
        Put32(payload, 56, named);
    } else if (form == 56) {
        Put32(payload, 40, message);
        Put32(payload, 44, handle);
        Put32(payload, 48, named);
    } else {
        Put32(payload, 36, message);
        Put32(payload, 40, handle);
        Put32(payload, 44, named);
    }
    COPYDATASTRUCT copy = {0, static_cast<DWORD>(payload.size()), payload.data()};
    sent.answer = static_cast<UINT_PTR>(SendMessageA(
        tray, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&copy)));
    if (block != nullptr) {
        void* view = calls.lock(block, process);
        if (view != nullptr) {
            sent.back.assign(static_cast<BYTE*>(view), static_cast<BYTE*>(view) + dataSize);
            calls.unlock(view);
        }
        calls.free(block, process);
    }
    return sent;
}

HWND Tray() {
    return FindWindowA("Shell_TrayWnd", nullptr);
}

std::string Reply(const Sent& sent) {
    char text[160];
    if (sent.back.size() >= 32)
        snprintf(text, sizeof(text), "answer %lu edge %ld rect %ld %ld %ld %ld window 0x%lx",
                 static_cast<unsigned long>(sent.answer),
                 static_cast<long>(Get32(sent.back.data(), 12)),
                 static_cast<long>(Get32(sent.back.data(), 16)),
                 static_cast<long>(Get32(sent.back.data(), 20)),
                 static_cast<long>(Get32(sent.back.data(), 24)),
                 static_cast<long>(Get32(sent.back.data(), 28)),
                 static_cast<unsigned long>(Get32(sent.back.data(), 4)));
    else
        snprintf(text, sizeof(text), "answer %lu", static_cast<unsigned long>(sent.answer));
    return text;
}

RECT RectBack(const Sent& sent) {
    RECT rect = {};
    if (sent.back.size() >= 32)
        rect = RECT{static_cast<LONG>(Get32(sent.back.data(), 16)),
                    static_cast<LONG>(Get32(sent.back.data(), 20)),
                    static_cast<LONG>(Get32(sent.back.data(), 24)),
                    static_cast<LONG>(Get32(sent.back.data(), 28))};
    return rect;
}

// The proposal at edge of the screen, thickness wide.
RECT AtEdge(DWORD edge, LONG thickness) {
    RECT rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (edge == ABE_TOP) rect.bottom = rect.top + thickness;
    if (edge == ABE_BOTTOM) rect.top = rect.bottom - thickness;
    if (edge == ABE_LEFT) rect.right = rect.left + thickness;
    if (edge == ABE_RIGHT) rect.left = rect.right - thickness;
    return rect;
}

// Keeps thickness from the side the answer gives at edge, as a program does
// between asking and setting.
RECT KeepThickness(RECT rect, DWORD edge, LONG thickness) {
    if (edge == ABE_TOP) rect.bottom = rect.top + thickness;
    if (edge == ABE_BOTTOM) rect.top = rect.bottom - thickness;
    if (edge == ABE_LEFT) rect.right = rect.left + thickness;
    if (edge == ABE_RIGHT) rect.left = rect.right - thickness;
    return rect;
}

std::string Respond(const std::string& line) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return "error empty";
    const std::string& verb = words[0];
    if (verb == "window") {
        // window [l t r b]: a visible window where asked, else a hidden one.
        if (words.size() == 5) {
            RECT rect = {Number(words[1]), Number(words[2]), Number(words[3]), Number(words[4])};
            HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, rect);
            return "window " + Hex(window);
        }
        return "window " + Hex(MakeWindow(WS_POPUP, RECT{0, 0, 1, 1}));
    }
    if (verb == "fullscreen" && words.size() == 3) {
        // fullscreen <x> <y>: a window covering the monitor at x, y, in front.
        POINT at = {Number(words[1]), Number(words[2])};
        MONITORINFO info = {};
        info.cbSize = sizeof(info);
        GetMonitorInfoA(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info);
        HWND window = MakeWindow(WS_POPUP | WS_VISIBLE, info.rcMonitor);
        SetForegroundWindow(window);
        return "window " + Hex(window);
    }
    if (verb == "captioned" && words.size() == 5) {
        // captioned <l> <t> <r> <b>: a program's plain window with a title
        // bar, shown there.
        HWND window = CreateWindowExA(0, "AppBarClientWindow", "captioned", WS_OVERLAPPEDWINDOW,
                                      Number(words[1]), Number(words[2]),
                                      Number(words[3]) - Number(words[1]),
                                      Number(words[4]) - Number(words[2]), nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        return "window " + Hex(window);
    }
    if (verb == "maximized") {
        // maximized: a captioned window maximized over the screen, in front,
        // as this process's own work area lets it be.
        HWND window =
            CreateWindowExA(0, "AppBarClientWindow", "maximized", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                            200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(window, SW_SHOWMAXIMIZED);
        SetForegroundWindow(window);
        return "window " + Hex(window);
    }
    if (verb == "front" && words.size() == 2) {
        HWND window =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[1].c_str(), nullptr, 0)));
        SetForegroundWindow(window);
        return GetForegroundWindow() == window ? "ok" : "error not in front";
    }
    if (verb == "close" && words.size() == 2) {
        HWND window =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[1].c_str(), nullptr, 0)));
        return DestroyWindow(window) ? "ok" : "error";
    }
    if (verb == "heard" && words.size() == 2) {
        HWND window =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[1].c_str(), nullptr, 0)));
        std::string log = heard[window];
        heard[window].clear();
        return "heard " + log;
    }
    if (verb == "send" && words.size() >= 11) {
        // send <form> <message> <window> <edge> <l> <t> <r> <b> <lParam> <share>
        HWND window =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[3].c_str(), nullptr, 0)));
        RECT rect = {Number(words[5]), Number(words[6]), Number(words[7]), Number(words[8])};
        Sent sent = SendForm(Tray(), static_cast<int>(Number(words[1])),
                             static_cast<DWORD>(Number(words[2])), window, kCallback,
                             static_cast<DWORD>(Number(words[4])), rect,
                             static_cast<DWORD>(Number(words[9])), words[10]);
        return Reply(sent);
    }
    if (verb == "dock" && words.size() == 5) {
        // dock <form> <window> <edge> <thickness>: a program's docking: its
        // strip asked at the screen's edge, the thickness kept from the
        // side the answer moved, then set. Answers the setting's answer.
        int form = static_cast<int>(Number(words[1]));
        HWND window =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[2].c_str(), nullptr, 0)));
        DWORD edge = static_cast<DWORD>(Number(words[3]));
        LONG thickness = Number(words[4]);
        Sent asked = SendForm(Tray(), form, ABM_QUERYPOS, window, kCallback, edge,
                              AtEdge(edge, thickness), 0, "own");
        if (asked.answer != TRUE) return Reply(asked);
        RECT rect = KeepThickness(RectBack(asked), edge, thickness);
        return Reply(SendForm(Tray(), form, ABM_SETPOS, window, kCallback, edge, rect, 0, "own"));
    }
    if ((verb == "shappbar" || verb == "kit") && words.size() >= 8) {
        // shappbar <message> <window> <edge> <l> <t> <r> <b> [lParam]:
        // Wine's own SHAppBarMessage, as a Wine program calls it; kit: the
        // same through the shell's own sender of today's form.
        APPBARDATA data = {};
        data.cbSize = sizeof(data);
        data.hWnd =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[2].c_str(), nullptr, 0)));
        data.uCallbackMessage = kCallback;
        data.uEdge = static_cast<UINT>(Number(words[3]));
        data.rc = RECT{Number(words[4]), Number(words[5]), Number(words[6]), Number(words[7])};
        data.lParam = words.size() > 8 ? Number(words[8]) : 0;
        const DWORD message = static_cast<DWORD>(Number(words[1]));
        UINT_PTR answer = verb == "kit" ? SendAppBarMessage(Tray(), message, &data)
                                        : SHAppBarMessage(message, &data);
        char text[160];
        snprintf(text, sizeof(text), "answer %lu edge %u rect %ld %ld %ld %ld window 0x%lx",
                 static_cast<unsigned long>(answer), data.uEdge, data.rc.left, data.rc.top,
                 data.rc.right, data.rc.bottom,
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(data.hWnd)));
        return text;
    }
    if (verb == "workarea") {
        // workarea: this process's work area, as the platform gives it.
        RECT area = {};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        char text[96];
        snprintf(text, sizeof(text), "workarea %ld %ld %ld %ld", area.left, area.top, area.right,
                 area.bottom);
        return text;
    }
    if (verb == "raw" && words.size() == 3) {
        // raw <identifier> <size>: a payload of that size, its bytes 0xFF.
        std::vector<BYTE> payload(static_cast<size_t>(Number(words[2])) + 1, 0xFF);
        COPYDATASTRUCT copy = {static_cast<ULONG_PTR>(Number(words[1])),
                               static_cast<DWORD>(Number(words[2])), payload.data()};
        LRESULT answer = SendMessageA(Tray(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
        return "answer " + std::to_string(static_cast<long>(answer));
    }
    if (verb == "bench" && words.size() == 3) {
        // bench <window> <trips>: ABM_QUERYPOS round trips as the platform
        // sends them (today's form, the shared block made and freed each
        // time), to the tray and then to a window that only receives the
        // same message; microseconds per trip of each.
        HWND window =
            reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(words[1].c_str(), nullptr, 0)));
        long trips = Number(words[2]);
        HWND floor = FindWindowA("AppBarBenchFloor", nullptr);
        LARGE_INTEGER frequency, start, middle, end;
        QueryPerformanceFrequency(&frequency);
        APPBARDATA data = {};
        data.cbSize = sizeof(data);
        data.hWnd = window;
        data.uEdge = ABE_TOP;
        long failed = 0;
        QueryPerformanceCounter(&start);
        for (long i = 0; i < trips; ++i) {
            data.rc = RECT{0, 0, 800, 20};
            if (SendAppBarMessage(Tray(), ABM_QUERYPOS, &data) != TRUE) ++failed;
        }
        QueryPerformanceCounter(&middle);
        for (long i = 0; i < trips; ++i) {
            data.rc = RECT{0, 0, 800, 20};
            SendAppBarMessage(floor, ABM_QUERYPOS, &data);
        }
        QueryPerformanceCounter(&end);
        double us = 1e6 / static_cast<double>(frequency.QuadPart) / static_cast<double>(trips);
        char text[128];
        snprintf(text, sizeof(text), "bench %.2f %.2f failed %ld",
                 static_cast<double>(middle.QuadPart - start.QuadPart) * us,
                 static_cast<double>(end.QuadPart - middle.QuadPart) * us, failed);
        return text;
    }
    return "error unknown " + verb;
}

}  // namespace

int main() {
    return RunAgent(Respond);
}
