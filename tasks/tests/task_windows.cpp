// The other process of the task list's tests and benchmark: a program with
// top-level windows that opens, retitles, hides, minimizes, restores, owns
// and closes them on command, as the programs a shell tracks do.
//
// Windows are named by their handle in decimal. Replies: "ok", a handle, the
// asked-for figures, or "error ...".
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/agent.h"

namespace {

const char kWithIcon[] = "TaskWindowsWithIcon";
// A Unicode window class: its titles keep every script.
const WCHAR kWide[] = L"TaskWindowsWide";
const char kNoIcon[] = "TaskWindowsNoIcon";
// Filled with kPaintedColour, so that the screen shows where it is seen.
const char kPainted[] = "TaskWindowsPainted";
const COLORREF kPaintedColour = RGB(0, 128, 255);
// Filled with a colour of its own (its user data), so that the screen shows
// which of several windows lies in front where they overlap.
const char kColoured[] = "TaskWindowsColoured";
const char kSwitcher[] = "MSTaskSwWClass";

// The last window-menu request each window received (message 0 when none).
struct MenuRequest {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<MenuRequest> g_requests;

// Every move of a window, as its procedure saw it: its own and those other
// programs asked for.
struct MoveRequest {
    HWND window;
    WINDOWPOS position;
};
std::vector<MoveRequest> g_moves;

// Every WM_SETTINGCHANGE a window of the program received: its wParam.
std::vector<WPARAM> g_settingChanges;

// The characters each window was typed, in order.
struct Typed {
    HWND window;
    std::string text;
};
std::vector<Typed> g_typed;

// Posted to a window to make the program stop answering: wParam ms, lParam 1
// to spin instead of sleeping.
const UINT kHang = WM_APP + 40;
// The timer of a window made busy with "busy": each tick spins g_busyMs.
const UINT_PTR kBusyTimer = 77;
DWORD g_busyMs = 0;
// The timer of "hangafter": once, then the thread sleeps g_hangLaterMs.
const UINT_PTR kHangLaterTimer = 78;
DWORD g_hangLaterMs = 0;
// Until g_slowUntil, every message sent to a window of the program from
// another thread waits g_slowMs before it is handled: a program that answers
// slowly for a while.
DWORD g_slowMs = 0;
DWORD g_slowUntil = 0;

void Hang(DWORD ms, bool spin) {
    if (!spin) {
        Sleep(ms);
        return;
    }
    DWORD start = GetTickCount();
    volatile unsigned long long turns = 0;
    while (GetTickCount() - start < ms) turns = turns + 1;
}

LRESULT CALLBACK TaskProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_slowMs != 0 && InSendMessage() && static_cast<LONG>(g_slowUntil - GetTickCount()) > 0)
        Sleep(g_slowMs);
    if (message == kHang) {
        Hang(static_cast<DWORD>(wParam), lParam != 0);
        return 0;
    }
    if (message == WM_TIMER && wParam == kHangLaterTimer) {
        KillTimer(window, kHangLaterTimer);
        Hang(g_hangLaterMs, false);
        return 0;
    }
    if (message == WM_TIMER && wParam == kBusyTimer) {
        Hang(g_busyMs, true);
        return 0;
    }
    if (message == WM_SETTINGCHANGE) g_settingChanges.push_back(wParam);
    if (message == WM_CHAR) {
        bool known = false;
        for (Typed& typed : g_typed) {
            if (typed.window != window) continue;
            typed.text += static_cast<char>(wParam);
            known = true;
        }
        if (!known) g_typed.push_back({window, std::string(1, static_cast<char>(wParam))});
    }

    if (message == WM_WINDOWPOSCHANGING) {
        const WINDOWPOS* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        if ((position->flags & SWP_NOMOVE) == 0) g_moves.push_back({window, *position});
    }
    if (message == 0x313) {
        // Recorded and answered here: the platform's handling would open a
        // modal menu and hold the sender until someone closes it.
        for (MenuRequest& request : g_requests) {
            if (request.window == window) {
                request = {window, message, wParam, lParam};
                return 0;
            }
        }
        g_requests.push_back({window, message, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK ColouredProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        RECT client;
        GetClientRect(window, &client);
        HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(window, GWLP_USERDATA)));
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        DeleteObject(brush);
        return 1;
    }
    return TaskProc(window, message, wParam, lParam);
}

bool RegisterClasses() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = TaskProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    cls.lpszClassName = kNoIcon;
    if (!RegisterClassA(&cls)) return false;
    cls.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    cls.lpszClassName = kWithIcon;
    if (!RegisterClassA(&cls)) return false;
    cls.hbrBackground = CreateSolidBrush(kPaintedColour);
    cls.lpszClassName = kPainted;
    if (!RegisterClassA(&cls)) return false;
    cls.hbrBackground = nullptr;
    cls.lpfnWndProc = ColouredProc;
    cls.lpszClassName = kColoured;
    if (!RegisterClassA(&cls)) return false;
    cls.hIcon = nullptr;
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = kSwitcher;
    if (!RegisterClassA(&cls)) return false;
    WNDCLASSW wide = {};
    wide.lpfnWndProc = DefWindowProcW;
    wide.hInstance = GetModuleHandleA(nullptr);
    wide.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wide.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    wide.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wide.lpszClassName = kWide;
    return RegisterClassW(&wide) != 0;
}


std::string HandleText(HWND window) {
    char text[32];
    snprintf(text, sizeof(text), "%lu",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)));
    return text;
}

HWND ParseWindow(const std::string& word) {
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(strtoul(word.c_str(), nullptr, 10)));
}

int Number(const std::vector<std::string>& words, size_t at, int fallback) {
    return at < words.size() ? atoi(words[at].c_str()) : fallback;
}

// "open <title> [x y w h]", "openbare ..." and "openpainted ...": a visible
// application window, with or without an icon of its class, or filled with
// the colour RGB(0, 128, 255).
std::string Open(const std::vector<std::string>& words, const char* className) {
    if (words.size() < 2) return "error title";
    std::string title = words[1] == "-" ? std::string() : words[1];
    HWND window = CreateWindowExA(0, className, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  Number(words, 2, 40), Number(words, 3, 40), Number(words, 4, 200),
                                  Number(words, 5, 120), nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return "error create " + std::to_string(GetLastError());
    return HandleText(window);
}

// "openhidden <title>": an application window made hidden, to be shown later.
std::string OpenHidden(const std::vector<std::string>& words) {
    if (words.size() < 2) return "error title";
    HWND window = CreateWindowExA(0, kWithIcon, words[1].c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 200,
                                  120, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return "error create " + std::to_string(GetLastError());
    return HandleText(window);
}

// "openw <title> [x y w h]": a Unicode window whose title is given in UTF-8
// ('_' for a space).
std::string OpenWide(const std::vector<std::string>& words) {
    if (words.size() < 2) return "error title";
    std::string utf8 = words[1];
    for (char& c : utf8)
        if (c == '_') c = ' ';
    WCHAR title[1024] = L"";
    if (MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, title, 1024) == 0) return "error utf8";
    HWND window = CreateWindowExW(0, kWide, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, Number(words, 2, 40),
                                  Number(words, 3, 40), Number(words, 4, 200), Number(words, 5, 120),
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return "error create " + std::to_string(GetLastError());
    return HandleText(window);
}

// "opencolour <title> <x> <y> <w> <h> <red> <green> <blue>": a visible
// application window whose client area is filled with that colour.
std::string OpenColoured(const std::vector<std::string>& words) {
    if (words.size() < 9) return "error arguments";
    HWND window = CreateWindowExA(0, kColoured, words[1].c_str(), WS_OVERLAPPEDWINDOW, Number(words, 2, 0),
                                  Number(words, 3, 0), Number(words, 4, 200), Number(words, 5, 120),
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return "error create " + std::to_string(GetLastError());
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      RGB(Number(words, 6, 0), Number(words, 7, 0), Number(words, 8, 0)));
    ShowWindow(window, SW_SHOW);
    return HandleText(window);
}

// The windows "many" opened, for "closemany".
std::vector<HWND> g_many;

// "many <count> [x y]": count small windows with icons, from x, y on (10,
// 10 without), the handles on one line.
std::string OpenMany(const std::vector<std::string>& words) {
    int count = Number(words, 1, 0);
    const int x = Number(words, 2, 10), y = Number(words, 3, 10);
    std::string reply;
    for (int i = 0; i < count; ++i) {
        std::string title = "Window " + std::to_string(i);
        HWND window = CreateWindowExA(0, kWithIcon, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      x + i % 50, y + i % 40, 160, 90, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        if (window == nullptr) return "error create " + std::to_string(GetLastError());
        g_many.push_back(window);
        if (!reply.empty()) reply += ' ';
        reply += HandleText(window);
    }
    return reply;
}

// "closemany [ms]": destroys the windows "many" opened one by one, oldest
// first, taking its messages for ms between two (none without). The newest
// is the active one: destroyed first, each destruction would hand the
// activation on, which Wine's X11 driver takes seconds for.
std::string CloseMany(const std::vector<std::string>& words) {
    const DWORD gap = static_cast<DWORD>(Number(words, 1, 0));
    int closed = 0;
    for (size_t i = 0; i < g_many.size(); ++i) {
        HWND window = g_many[i];
        if (IsWindow(window) && DestroyWindow(window)) ++closed;
        const DWORD start = GetTickCount();
        do {
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            if (gap != 0) MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        } while (GetTickCount() - start < gap);
    }
    g_many.clear();
    return std::to_string(closed);
}

// "stream <class> <first> <more> [delay]": once a window of that class exists and
// a request has been sent to the program, more windows one after another,
// painted and plain in turn, each below and right of the one before (first
// counts the ones already opened, for their place and kind). The program
// takes the requests sent to it only after each window has opened, as a
// program busy starting up; commands wait until the stream ends.
struct Stream {
    std::string untilClass;
    int first = 0;
    int more = 0;
    DWORD delay = 0;  // ms spent before each window, as a busy start would
    std::vector<HWND> windows;
};
Stream g_stream;
// How long a stream waits for its class and a request at most.
const DWORD kStreamWait = 30000;

bool RequestWaiting() {
    return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
}

void CALLBACK RunStream(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    const DWORD start = GetTickCount();
    while (FindWindowA(g_stream.untilClass.c_str(), nullptr) == nullptr || !RequestWaiting()) {
        if (GetTickCount() - start >= kStreamWait) return;
        Sleep(1);
    }
    for (int i = 0; i < g_stream.more; ++i) {
        const int at = g_stream.first + i;
        if (g_stream.delay != 0) Sleep(g_stream.delay);
        HWND window = CreateWindowExA(0, at % 2 == 0 ? kPainted : kNoIcon, "Stream",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40 + at * 30, 40 + at * 40,
                                      240, 160, nullptr, nullptr, GetModuleHandleA(nullptr),
                                      nullptr);
        if (window == nullptr) return;
        g_stream.windows.push_back(window);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

std::string OnWindow(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    HWND window = ParseWindow(words[1]);
    if (!IsWindow(window)) return "error window";
    if (verb == "title") {
        std::string title = words.size() > 2 ? words[2] : std::string();
        return SetWindowTextA(window, title.c_str()) ? "ok" : "error title";
    }
    const struct {
        const char* verb;
        int show;
    } shows[] = {{"hide", SW_HIDE},
                 {"show", SW_SHOWNOACTIVATE},
                 {"minimize", SW_MINIMIZE},
                 {"restore", SW_RESTORE}};
    for (const auto& show : shows) {
        if (verb != show.verb) continue;
        ShowWindow(window, show.show);
        return "ok";
    }
    if (verb == "close") return DestroyWindow(window) ? "ok" : "error close";
    if (verb == "activate") return SetForegroundWindow(window) ? "ok" : "error activate";
    if (verb == "notify" && words.size() > 2) {
        // A window event about the window, as a platform that sends it would
        // (with "closed", once the window is gone).
        if (words.size() > 3 && words[3] == "closed" && !DestroyWindow(window)) return "error close";
        NotifyWinEvent(strtoul(words[2].c_str(), nullptr, 0), window, OBJID_WINDOW, CHILDID_SELF);
        return "ok";
    }
    if (verb == "flicker") {
        // "flicker <window> <count> <seed>": minimizes the window and
        // restores it itself (ShowWindowAsync, as a tray program does on a
        // click) count times. It stays minimized up to 400 ms without taking
        // messages, so that a move sent meanwhile is taken after the
        // restore, and then takes messages up to 300 ms; both waits follow
        // from seed.
        const int count = Number(words, 2, 10);
        unsigned seed = static_cast<unsigned>(Number(words, 3, 1));
        auto next = [&seed](unsigned range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % range;
        };
        for (int i = 0; i < count; ++i) {
            ShowWindow(window, SW_MINIMIZE);
            Sleep(next(400));
            ShowWindowAsync(window, SW_RESTORE);
            const DWORD start = GetTickCount();
            const DWORD taking = next(300);
            do {
                MSG message;
                while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            } while (GetTickCount() - start < taking);
        }
        return IsIconic(window) ? "error iconic" : "ok";
    }
    if (verb == "owner") {
        // A top-level window's owner is its GWLP_HWNDPARENT.
        HWND owner = words.size() > 2 ? ParseWindow(words[2]) : nullptr;
        SetWindowLongPtrA(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
        return GetWindow(window, GW_OWNER) == owner ? "ok" : "error owner";
    }
    if (verb == "appwindow") {
        LONG style = GetWindowLongA(window, GWL_EXSTYLE);
        style = Number(words, 2, 1) ? (style | WS_EX_APPWINDOW) : (style & ~WS_EX_APPWINDOW);
        SetWindowLongA(window, GWL_EXSTYLE, style);
        return "ok";
    }
    if (verb == "topmost") {
        // Always on top, as a program's own setting puts it; not activated.
        return SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
                   ? "ok"
                   : "error topmost";
    }
    if (verb == "toolwindow") {
        LONG style = GetWindowLongA(window, GWL_EXSTYLE);
        style = Number(words, 2, 1) ? (style | WS_EX_TOOLWINDOW) : (style & ~WS_EX_TOOLWINDOW);
        SetWindowLongA(window, GWL_EXSTYLE, style);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return "ok";
    }
    if (verb == "move") {
        return MoveWindow(window, Number(words, 2, 0), Number(words, 3, 0), Number(words, 4, 100),
                          Number(words, 5, 100), TRUE)
                   ? "ok"
                   : "error move";
    }
    if (verb == "rect") {
        RECT rect;
        if (!GetWindowRect(window, &rect)) return "error rect";
        char text[64];
        snprintf(text, sizeof(text), "%ld %ld %ld %ld", rect.left, rect.top, rect.right,
                 rect.bottom);
        return text;
    }
    if (verb == "moves") {
        // "x y cx cy;..." of the moves recorded since the last "moves".
        std::string reply;
        std::vector<MoveRequest> kept;
        for (const MoveRequest& move : g_moves) {
            if (move.window != window) {
                kept.push_back(move);
                continue;
            }
            char text[64];
            snprintf(text, sizeof(text), "%d %d %d %d;", move.position.x, move.position.y,
                     move.position.cx, move.position.cy);
            reply += text;
        }
        g_moves = kept;
        return reply.empty() ? "none" : reply;
    }
    if (verb == "iconic") return IsIconic(window) ? "1" : "0";
    if (verb == "typed") {
        // "typed <window>": the characters it was typed, after a colon.
        for (const Typed& typed : g_typed)
            if (typed.window == window) return ":" + typed.text;
        return ":";
    }
    if (verb == "busy") {
        // "busy <window> <busy ms> <idle ms>": from now on the program's
        // thread spins busy ms after every idle ms.
        g_busyMs = static_cast<DWORD>(Number(words, 2, 1000));
        return SetTimer(window, kBusyTimer, static_cast<UINT>(Number(words, 3, 1000)), nullptr)
                   ? "ok"
                   : "error timer";
    }
    if (verb == "hangafter") {
        // "hangafter <window> <delay ms> <ms>": answered at once; delay ms
        // later the program's one thread sleeps for ms.
        g_hangLaterMs = static_cast<DWORD>(Number(words, 3, 1000));
        return SetTimer(window, kHangLaterTimer, static_cast<UINT>(Number(words, 2, 300)), nullptr)
                   ? "ok"
                   : "error timer";
    }
    if (verb == "hang" || verb == "spin") {
        // "hang <window> <ms>": answered first, then the program's one
        // thread sleeps (or spins) while its windows stay.
        return PostMessageA(window, kHang, static_cast<WPARAM>(Number(words, 2, 1000)),
                            verb == "spin" ? 1 : 0)
                   ? "ok"
                   : "error post";
    }
    if (verb == "menurequest") {
        // "<message> <wParam> <lParam>" of the last window-menu request.
        for (const MenuRequest& request : g_requests) {
            if (request.window != window) continue;
            char text[64];
            snprintf(text, sizeof(text), "%u %lu %ld", request.message,
                     static_cast<unsigned long>(request.wParam), static_cast<long>(request.lParam));
            return text;
        }
        return "0 0 0";
    }
    return "error verb";
}

// Enumerates the top-level windows and does nothing else: the floor of the
// benchmarks' idle costs.
void CALLBACK EnumerateTick(HWND, UINT, UINT_PTR, DWORD);
BOOL CALLBACK CountWindow(HWND, LPARAM context) {
    ++*reinterpret_cast<UINT*>(context);
    return TRUE;
}
void CALLBACK EnumerateTick(HWND, UINT, UINT_PTR, DWORD) {
    UINT count = 0;
    EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
}

std::string Handle(const std::string& line);

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 50) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

HWND MakeCountingWindow() {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = CountingProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "TaskWindowsCounting";
    RegisterClassA(&cls);
    return CreateWindowExA(0, cls.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           cls.hInstance, nullptr);
}

struct Receiver {
    HWND window = nullptr;
    HANDLE ready = nullptr;
};

DWORD WINAPI ReceiverThread(void* context) {
    Receiver* receiver = static_cast<Receiver*>(context);
    receiver->window = MakeCountingWindow();
    SetEvent(receiver->ready);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    if (receiver->window != nullptr) DestroyWindow(receiver->window);
    return 0;
}

std::string TimeMessages(UINT count) {
    Receiver receiver;
    receiver.ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReceiverThread, &receiver, 0, &threadId);
    if (thread == nullptr || receiver.ready == nullptr) return "error thread";
    WaitForSingleObject(receiver.ready, 10000);
    CloseHandle(receiver.ready);
    HWND own = MakeCountingWindow();
    if (receiver.window == nullptr || own == nullptr) return "error window";
    LARGE_INTEGER start, sent, posted;
    QueryPerformanceCounter(&start);
    for (UINT i = 0; i < count; ++i) SendMessageA(receiver.window, WM_APP + 50, 0, 0);
    QueryPerformanceCounter(&sent);
    for (UINT done = 0; done < count;) {
        // In batches, as the queue holds only so many.
        UINT batch = 0;
        for (; batch < 1000 && done + batch < count; ++batch) PostMessageA(own, WM_APP + 50, 0, 0);
        MSG message;
        for (UINT taken = 0; taken < batch && GetMessageA(&message, nullptr, 0, 0) > 0;) {
            if (message.hwnd == own && message.message == WM_APP + 50) ++taken;
            DispatchMessageA(&message);
        }
        done += batch;
    }
    QueryPerformanceCounter(&posted);
    PostThreadMessageA(threadId, WM_QUIT, 0, 0);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    DestroyWindow(own);
    char text[96];
    snprintf(text, sizeof(text), "sent %.1f posted %.1f", Milliseconds(start, sent),
             Milliseconds(sent, posted));
    return text;
}

// "timed <command>": the command's reply after the performance counter (in
// seconds) read just before it ran.
std::string Timed(const std::string& line) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "%.6f ",
             static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart));
    return stamp + Handle(line);
}

std::string Handle(const std::string& line) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return "error empty";
    if (words[0] == "ping") return "pong";
    if (words[0] == "timed" && line.size() > 6) return Timed(line.substr(6));
    if (words[0] == "enumerate") {
        // "enumerate <ms>": every ms, one enumeration of the windows.
        return SetTimer(nullptr, 0, Number(words, 1, 250), EnumerateTick) ? "ok" : "error timer";
    }
    if (words[0] == "open") return Open(words, kWithIcon);
    if (words[0] == "openw") return OpenWide(words);
    if (words[0] == "openhidden") return OpenHidden(words);
    if (words[0] == "openbare") return Open(words, kNoIcon);
    if (words[0] == "openpainted") return Open(words, kPainted);
    if (words[0] == "opencolour") return OpenColoured(words);
    if (words[0] == "many") return OpenMany(words);
    if (words[0] == "closemany") return CloseMany(words);
    if (words[0] == "messageonly") {
        // "messageonly <title>": a message-only window whose style says
        // shown, with no owner and no tool-window style: only its parent
        // tells that it is no task.
        HWND window = CreateWindowExA(0, kWithIcon, words.size() > 1 ? words[1].c_str() : "",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100,
                                      HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (window == nullptr) return "error create " + std::to_string(GetLastError());
        SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) | WS_VISIBLE);
        if ((GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) == 0) return "error style";
        if (GetWindow(window, GW_OWNER) != nullptr) return "error owner";
        return HandleText(window);
    }
    if (words[0] == "switcher") {
        // Another program's task switcher, hidden as the real one is.
        HWND window = CreateWindowExA(0, kSwitcher, kSwitcher, WS_POPUP, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
        return window ? HandleText(window) : "error create";
    }
    if (words[0] == "foreground") return HandleText(GetForegroundWindow());
    if (words[0] == "module") {
        // "module <name>": 1 when a library of that name is loaded here.
        return words.size() > 1 && GetModuleHandleA(words[1].c_str()) != nullptr ? "1" : "0";
    }
    if (words[0] == "messages") {
        // "messages <count>": the milliseconds count messages sent to a
        // window of another thread take, and count posted to a window of
        // this one and taken from the queue.
        return TimeMessages(static_cast<UINT>(Number(words, 1, 100000)));
    }
    if (words[0] == "plain") {
        // A hidden top-level window that only answers: no task.
        HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, kNoIcon, "", WS_POPUP, 0, 0, 10, 10,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        return window ? HandleText(window) : "error create";
    }
    if (words[0] == "stream") {
        // Run from the message loop, once this command is answered.
        if (words.size() < 4) return "error stream";
        g_stream.untilClass = words[1];
        g_stream.first = Number(words, 2, 0);
        g_stream.more = Number(words, 3, 0);
        g_stream.delay = static_cast<DWORD>(Number(words, 4, 0));
        g_stream.windows.clear();
        return SetTimer(nullptr, 0, 0, RunStream) ? "ok" : "error timer";
    }
    if (words[0] == "streamed") {
        // The windows of the last stream in the order they opened.
        std::string reply;
        for (HWND window : g_stream.windows) {
            if (!reply.empty()) reply += ' ';
            reply += HandleText(window);
        }
        return reply.empty() ? "none" : reply;
    }
    if (words[0] == "slow") {
        // "slow <ms> <for ms>": for the next "for" milliseconds every message
        // sent from outside waits ms.
        g_slowMs = static_cast<DWORD>(Number(words, 1, 0));
        g_slowUntil = GetTickCount() + static_cast<DWORD>(Number(words, 2, 0));
        return "ok";
    }
    if (words[0] == "settingchanges") {
        // The wParam of every WM_SETTINGCHANGE so far, "none" when there was none.
        std::string reply;
        for (WPARAM change : g_settingChanges) {
            if (!reply.empty()) reply += ' ';
            reply += std::to_string(static_cast<unsigned long>(change));
        }
        return reply.empty() ? "none" : reply;
    }
    if (words.size() < 2) return "error arguments";
    return OnWindow(words);
}

}  // namespace

int main() {
    // A test that wants to know of every start of the program names a file
    // in CORVANE_TASK_WINDOWS_STARTS: each start adds a line to it.
    char starts[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("CORVANE_TASK_WINDOWS_STARTS", starts, sizeof(starts));
    if (length > 0 && length < sizeof(starts)) {
        HANDLE file = CreateFileA(starts, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char line[64];
            int size = snprintf(line, sizeof(line), "%lu\r\n", GetCurrentProcessId());
            DWORD written = 0;
            WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
            CloseHandle(file);
        }
    }
    if (!RegisterClasses()) return 3;
    return RunAgent(Handle);
}
