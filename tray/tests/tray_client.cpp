// A tray client of the tests' own: a separate program that places icons the
// way programs do on the platform, by sending the tray window copy-data
// messages in the platform's format, and reports the callback messages its
// windows receive. Also the sending side of the fuzz run and the benchmark.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/agent.h"
#include "tests/support/windows.h"
#include "tray/tests/support/ask.h"
#include "tray/tests/support/tray_payload.h"

namespace {

HWND g_target = nullptr;
HWND g_owners[2] = {nullptr, nullptr};
HWND g_dead = nullptr;
std::string g_received;

// The icon ids of g_owners[0] that are added again when a tray announces
// itself, as programs do.
std::vector<UINT> g_kept;
UINT g_readds = 0;

LRESULT SendWhole(HWND target, ULONG_PTR identifier, const std::vector<BYTE>& payload);

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    static const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    if (message == taskbarCreated && window == g_owners[0]) {
        for (UINT id : g_kept) {
            std::vector<BYTE> payload = BuildTrayPayload(0, window, id, NIF_MESSAGE | NIF_TIP,
                                                         WM_USER + 1, nullptr, "Again");
            if (SendWhole(FindWindowA("Shell_TrayWnd", nullptr), 1, payload) == 1)
                ++g_readds;
        }
    }
    if (message >= WM_USER || message == WM_DESTROY) {
        char entry[64];
        snprintf(entry, sizeof(entry), "%s%u:%lu:%ld", g_received.empty() ? "" : " ", message,
                 static_cast<unsigned long>(wParam), static_cast<long>(lParam));
        g_received += entry;
        if (message != WM_DESTROY) return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* className) { return MakeTestWindow(className, OwnerProc); }

UINT Number(const std::string& word) {
    return static_cast<UINT>(strtoul(word.c_str(), nullptr, 0));
}

template <typename T>
T Handle(const std::string& word) {
    return reinterpret_cast<T>(static_cast<UINT_PTR>(Number(word)));
}

HWND Target() {
    return g_target ? g_target : FindWindowA("Shell_TrayWnd", nullptr);
}

LRESULT SendPayload(HWND target, ULONG_PTR identifier, const void* payload, DWORD size) {
    COPYDATASTRUCT record = {identifier, size, const_cast<void*>(payload)};
    return SendMessageA(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
}

LRESULT SendWhole(HWND target, ULONG_PTR identifier, const std::vector<BYTE>& payload) {
    return SendPayload(target, identifier, payload.data(), static_cast<DWORD>(payload.size()));
}

// Cuts payload to size bytes, or pads it with zeros; a negative size keeps
// it whole. Answers the byte count to send.
DWORD CutOrPad(std::vector<BYTE>& payload, int size) {
    DWORD bytes = size >= 0 ? static_cast<DWORD>(size) : static_cast<DWORD>(payload.size());
    if (bytes > payload.size()) payload.resize(bytes, 0);
    return bytes;
}

std::string Answer(LRESULT answer) {
    return "answer " + std::to_string(static_cast<long>(answer));
}

// send <identifier> <code> <window> <id> <flags> <callback> <icon> <tip> [size]
std::string Send(const std::vector<std::string>& words) {
    if (words.size() < 9) return "error send needs 8 arguments";
    std::vector<BYTE> payload =
        BuildTrayPayload(Number(words[2]), Handle<HWND>(words[3]), Number(words[4]),
                         Number(words[5]), Number(words[6]), Handle<HICON>(words[7]), words[8]);
    DWORD size = words.size() > 9 ? Number(words[9]) : TrayPayloadSize(words[8]);
    if (size > payload.size()) payload.resize(size, 0);
    return Answer(SendPayload(Target(), Number(words[1]), payload.data(), size));
}

// Seeded random payloads of random sizes, many of them almost right: the
// platform's form, Wine's form with and without image bits, balloons, GUID
// keys and hidden icons among them.
std::string Fuzz(UINT seed, UINT count, HICON icon) {
    std::mt19937 random(seed);
    auto below = [&](UINT n) { return static_cast<UINT>(random() % n); };
    const DWORD full = 8 + sizeof(NOTIFYICONDATAW);
    const DWORD wineWithImage = 960 + 128 + 32 * 32 * 4;
    std::vector<BYTE> buffer(wineWithImage + 64);
    const HWND windows[] = {g_owners[0], g_owners[1], g_dead};
    HWND target = Target();
    unsigned ones = 0, zeros = 0, others = 0;
    for (UINT n = 0; n < count; ++n) {
        for (BYTE& b : buffer) b = static_cast<BYTE>(random());
        auto put = [&](DWORD offset, UINT value) {
            memcpy(&buffer[offset], &value, sizeof(value));
        };
        auto pickWindow = [&] {
            UINT which = below(4);
            return static_cast<UINT>(reinterpret_cast<UINT_PTR>(which < 3 ? windows[which] : nullptr)) |
                   (which == 3 ? static_cast<UINT>(random()) : 0);
        };
        // Mostly the flags programs use, now and then any bits at all.
        auto pickFlags = [&] {
            return below(0x40) | (below(4) == 0 ? static_cast<UINT>(random()) << 6 : 0);
        };
        auto putGuid = [&](DWORD offset) {
            GUID guid = TestGuid(below(4));
            memcpy(&buffer[offset], &guid, sizeof(guid));
        };
        auto putText = [&](DWORD offset, UINT chars) {
            // Letters, terminated at a random place or not at all.
            UINT length = below(chars + 20);
            bool terminated = below(3) != 0;
            for (UINT i = 0; i < chars + 20 && offset + 2 * i + 1 < buffer.size(); ++i) {
                WCHAR c = i < length ? static_cast<WCHAR>('a' + below(26)) : (terminated ? 0 : L'z');
                memcpy(&buffer[offset + 2 * i], &c, sizeof(c));
            }
        };
        DWORD size;
        ULONG_PTR identifier = 1;
        if (below(3) == 0) {
            // Wine's form: the code as identifier.
            UINT idPick = below(10);
            identifier = idPick < 8 ? below(5) : idPick == 8 ? 3 + below(3) : random();
            put(0, pickWindow());
            put(4, below(8));
            put(8, pickFlags());
            if (below(2)) put(12, WM_USER + below(64));
            if (below(2)) putText(16, 128);
            if (below(2)) put(276, below(4)), put(272, below(4));
            if (below(2)) putText(280, 256), putText(796, 64), put(924, below(0x40));
            if (below(2)) put(792, below(40000));
            // GUIDs from a few, so that the icons they name can be deleted.
            putGuid(928);
            // An image that fits, one that claims more than is sent, none, or junk.
            UINT image = below(5);
            UINT side = image == 1 ? 32 : 16;
            if (image <= 1) put(944, side), put(948, side), put(952, 1), put(956, 32);
            if (image == 2) put(944, 0), put(948, 0);
            if (image == 3) put(944, 16), put(948, 16), put(952, 1), put(956, 1 + below(40));
            const DWORD whole = 960 + (side * side + 15) / 16 * 2 + side * side * 4;
            switch (below(4)) {
                case 0: size = 955 + below(10); break;
                case 1: size = whole; break;
                case 2: size = whole - 1 - below(64); break;
                default: size = below(static_cast<UINT>(buffer.size()) + 1); break;
            }
        } else {
            switch (below(4)) {
                case 0: size = below(41); break;
                case 1: size = 280 + below(21); break;
                case 2: size = full; break;
                default: size = 900 + below(80); break;
            }
            if (below(8) != 0) put(0, kTraySignature);
            UINT pick = below(20);
            UINT code = pick < 7     ? 0
                        : pick < 12  ? 1
                        : pick < 16  ? 2
                        : pick == 16 ? 3
                        : pick == 17 ? ~0u
                                     : static_cast<UINT>(random());
            put(4, code);
            if (below(4) != 0) put(8, sizeof(NOTIFYICONDATAW));
            put(12, pickWindow());
            put(16, below(8));
            put(20, pickFlags());
            if (below(2)) put(24, WM_USER + below(64));
            UINT iconPick = below(3);
            put(28, iconPick == 0   ? 0
                    : iconPick == 1 ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(icon))
                                    : static_cast<UINT>(random()));
            if (below(3) != 0) putText(32, 128);
            if (below(2)) put(288, below(4)), put(292, below(4));
            if (below(2)) putText(296, 256), putText(812, 64), put(940, below(0x40));
            putGuid(944);
            UINT idPick = below(12);
            if (idPick == 0)
                identifier = 0;
            else if (idPick == 1)
                identifier = 2;
            else if (idPick == 2)
                identifier = random();
            else if (idPick == 3)
                identifier = 3;  // an icon rectangle query
        }
        if (size > buffer.size()) size = static_cast<DWORD>(buffer.size());
        const void* data = below(50) == 0 ? nullptr : buffer.data();
        LRESULT answer = SendPayload(target, identifier, data, size);
        if (answer == 1)
            ++ones;
        else if (answer == 0)
            ++zeros;
        else
            ++others;
    }
    // The icons of this program's live windows go by delete, the rest by purge.
    for (HWND window : g_owners) {
        for (UINT id = 0; id < 8; ++id) {
            SendWhole(target, 1, BuildTrayPayload(2, window, id, 0, 0, nullptr, "-"));
        }
    }
    for (UINT n = 0; n < 4; ++n) {
        TrayFields f;
        f.code = NIM_DELETE;
        f.flags = NIF_GUID;
        f.guid = TestGuid(n);
        SendWhole(target, 1, BuildPlatformPayload(f));
    }
    return "fuzzed " + std::to_string(count) + " ones " + std::to_string(ones) + " zeros " +
           std::to_string(zeros) + " others " + std::to_string(others);
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Sends the payloads in turn, count of them in all, timed; each answer other
// than 1 is a failure.
std::string TimedRate(UINT count, ULONG_PTR identifier,
                      const std::vector<std::vector<BYTE>>& payloads) {
    HWND target = Target();
    unsigned failures = 0;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (UINT n = 0; n < count; ++n) {
        if (SendWhole(target, identifier, payloads[n % payloads.size()]) != 1) ++failures;
    }
    QueryPerformanceCounter(&end);
    char text[96];
    snprintf(text, sizeof(text), "rate %.0f failures %u", count / Seconds(start, end), failures);
    return text;
}

// Timed NIM_MODIFY round trips (tip changes) over icons ids 0..icons-1.
std::string Rate(UINT count, UINT icons) {
    std::vector<std::vector<BYTE>> payloads;
    for (UINT id = 0; id < icons; ++id)
        payloads.push_back(BuildTrayPayload(1, g_owners[0], id, NIF_TIP, 0, nullptr, "Updated"));
    return TimedRate(count, 1, payloads);
}

std::string Populate(UINT count) {
    unsigned failures = 0;
    for (UINT id = 0; id < count; ++id) {
        std::vector<BYTE> payload = BuildTrayPayload(0, g_owners[0], id, NIF_MESSAGE | NIF_TIP,
                                                     WM_USER + 1, nullptr, "Icon");
        if (SendWhole(Target(), 1, payload) != 1) ++failures;
    }
    return "populated " + std::to_string(count) + " failures " + std::to_string(failures);
}

// Add, modify (a new icon copy) and delete one icon, count times.
std::string Cycles(UINT count, HICON icon) {
    HWND target = Target();
    std::vector<BYTE> add = BuildTrayPayload(0, g_owners[1], 1000, NIF_MESSAGE | NIF_ICON | NIF_TIP,
                                             WM_USER + 5, icon, "Cycling");
    std::vector<BYTE> modify =
        BuildTrayPayload(1, g_owners[1], 1000, NIF_ICON | NIF_TIP, 0, icon, "Again");
    std::vector<BYTE> remove = BuildTrayPayload(2, g_owners[1], 1000, 0, 0, nullptr, "-");
    unsigned failures = 0;
    for (UINT n = 0; n < count; ++n) {
        for (const std::vector<BYTE>* payload : {&add, &modify, &remove}) {
            if (SendWhole(target, 1, *payload) != 1) ++failures;
        }
    }
    return "cycles " + std::to_string(count) + " failures " + std::to_string(failures);
}

// Round trips to the shell's windows while something else goes on there:
// every 20 ms a WM_NULL to desktop and a tray message to tray that changes
// nothing (a delete of an icon no one has), each allowed 2 s.
std::string Probe(HWND desktop, HWND tray, UINT ms) {
    std::vector<BYTE> nothing = BuildTrayPayload(2, g_owners[1], 0xDEAD, 0, 0, nullptr, "-");
    COPYDATASTRUCT record = {1, static_cast<DWORD>(nothing.size()), nothing.data()};
    unsigned rounds = 0, desktopFails = 0, trayFails = 0;
    double desktopWorst = 0, trayWorst = 0;
    LARGE_INTEGER begin, a, b;
    QueryPerformanceCounter(&begin);
    for (;;) {
        QueryPerformanceCounter(&a);
        if (Seconds(begin, a) * 1000 >= ms) break;
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(desktop, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer)) ++desktopFails;
        QueryPerformanceCounter(&b);
        desktopWorst = std::max(desktopWorst, Seconds(a, b));
        if (!SendMessageTimeoutA(tray, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                                 SMTO_NORMAL, 2000, &answer))
            ++trayFails;
        QueryPerformanceCounter(&a);
        trayWorst = std::max(trayWorst, Seconds(b, a));
        ++rounds;
        Sleep(20);
    }
    char text[160];
    snprintf(text, sizeof(text), "probe %u desktop fails %u worst %.0f tray fails %u worst %.0f",
             rounds, desktopFails, desktopWorst * 1000, trayFails, trayWorst * 1000);
    return text;
}

// The words after the fixed ones of "notify" and "wine": key=value pairs.
// tip, title and text take '_' for a space; icon=RRGGBB gives a 16x16 image
// of that colour; guid=N names the icon by TestGuid(N). In the platform's
// form, hicon=H and balloonicon=H give the icon and the balloon's image as
// handles of the tray's process (the platform's icon handles hold in every
// process; under Wine only the process that made one can use it).
struct Extras {
    TrayFields fields;
    DWORD rgb = 0;
    bool hasIcon = false;
    int size = -1;  // cbSize for "notify", the byte count for "wine"
};

// UTF-8 where the text is (every script), else its bytes as Latin-1.
std::wstring Wide(const std::string& text) {
    std::wstring wide;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length > 0) {
        wide.resize(length);
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &wide[0], length);
        wide.resize(length - 1);
    } else {
        for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    for (wchar_t& c : wide)
        if (c == L'_') c = L' ';
    return wide;
}

// <code> <window> <id> <flags> [key=value...]
bool ReadFields(const std::vector<std::string>& words, size_t from, Extras* out) {
    if (words.size() < from + 4) return false;
    TrayFields& f = out->fields;
    f.code = Number(words[from]);
    f.window = Handle<HWND>(words[from + 1]);
    f.id = Number(words[from + 2]);
    f.flags = Number(words[from + 3]);
    for (size_t i = from + 4; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) return false;
        std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        if (key == "callback") f.callback = Number(value);
        else if (key == "tip") f.tip = Wide(value);
        else if (key == "state") f.state = Number(value);
        else if (key == "mask") f.stateMask = Number(value);
        else if (key == "title") f.infoTitle = Wide(value);
        else if (key == "text") f.info = Wide(value);
        else if (key == "info") f.infoFlags = Number(value);
        else if (key == "timeout" || key == "version") f.timeoutOrVersion = Number(value);
        else if (key == "guid") f.guid = TestGuid(Number(value));
        else if (key == "icon") { out->rgb = static_cast<DWORD>(strtoul(value.c_str(), nullptr, 16)); out->hasIcon = true; }
        else if (key == "size") out->size = static_cast<int>(Number(value));
        else if (key == "hicon") f.icon = Handle<HICON>(value);
        else if (key == "balloonicon") f.balloonIcon = Handle<HICON>(value);
        else return false;
    }
    return true;
}

// The texts of the ANSI record in the code page, of the wide one as they are.
template <size_t N>
void CopyText(char (&to)[N], const std::wstring& text) {
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, to, N, nullptr, nullptr);
}

template <size_t N>
void CopyText(WCHAR (&to)[N], const std::wstring& text) {
    lstrcpynW(to, text.c_str(), N);
}

BOOL NotifyIcon(DWORD code, NOTIFYICONDATAA* data) { return Shell_NotifyIconA(code, data); }
BOOL NotifyIcon(DWORD code, NOTIFYICONDATAW* data) { return Shell_NotifyIconW(code, data); }

// Fills Data (NOTIFYICONDATAA or NOTIFYICONDATAW) from x and passes it to
// the platform.
template <typename Data>
BOOL NotifyWith(const Extras& x, HICON icon) {
    const TrayFields& f = x.fields;
    Data data = {};
    data.cbSize = x.size >= 0 ? static_cast<DWORD>(x.size) : sizeof(data);
    data.hWnd = f.window;
    data.uID = f.id;
    data.uFlags = f.flags;
    data.uCallbackMessage = f.callback;
    data.hIcon = icon;
    CopyText(data.szTip, f.tip);
    data.dwState = f.state;
    data.dwStateMask = f.stateMask;
    CopyText(data.szInfo, f.info);
    data.uTimeout = f.timeoutOrVersion;
    CopyText(data.szInfoTitle, f.infoTitle);
    data.dwInfoFlags = f.infoFlags;
    data.guidItem = f.guid;
    return NotifyIcon(f.code, &data);
}

// notify W|A <code> <window> <id> <flags> [key=value...]: the platform's own
// Shell_NotifyIconW or Shell_NotifyIconA (under Wine, Wine's shell32).
std::string Notify(const std::vector<std::string>& words) {
    Extras x;
    if (words.size() < 2 || !ReadFields(words, 2, &x)) return "error notify arguments";
    HICON icon = x.hasIcon ? MakeSolidIcon(16, x.rgb) : nullptr;
    BOOL done = words[1] == "A" ? NotifyWith<NOTIFYICONDATAA>(x, icon)
                                : NotifyWith<NOTIFYICONDATAW>(x, icon);
    // The tray has its own image by now.
    if (icon) DestroyIcon(icon);
    return done ? "done" : "refused";
}

// wine <code> <window> <id> <flags> [key=value...]: Wine's form built here,
// sent with the code as identifier (size=N cuts or pads it).
std::string SendWine(const std::vector<std::string>& words) {
    Extras x;
    if (!ReadFields(words, 1, &x)) return "error wine arguments";
    WineIconBits image = SolidIconBits(16, x.rgb);
    std::vector<BYTE> payload = BuildWinePayload(x.fields, x.hasIcon ? &image : nullptr);
    DWORD size = CutOrPad(payload, x.size);
    return Answer(SendPayload(Target(), x.fields.code, payload.data(), size));
}

// platform <code> <window> <id> <flags> [key=value...]: the platform's form
// built here with every field, sent with identifier 1.
std::string SendPlatform(const std::vector<std::string>& words) {
    Extras x;
    if (!ReadFields(words, 1, &x)) return "error platform arguments";
    HICON icon = x.hasIcon ? MakeSolidIcon(16, x.rgb) : nullptr;
    if (icon) x.fields.icon = icon;
    std::vector<BYTE> payload = BuildPlatformPayload(x.fields);
    DWORD size = CutOrPad(payload, x.size);
    LRESULT answer = SendPayload(Target(), 1, payload.data(), size);
    if (icon) DestroyIcon(icon);
    return Answer(answer);
}

// The checks below with one of the records, v1Size its first form's size.
template <typename Data>
void ConformanceChecks(HWND window, DWORD v1Size, std::string* checks) {
    auto check = [&](bool holds) { *checks += holds ? " 1" : " 0"; };
    Data data;
    ZeroMemory(&data, v1Size);
    data.cbSize = v1Size;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_MESSAGE;
    data.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    data.uCallbackMessage = WM_USER + 17;
    check(NotifyIcon(NIM_ADD, &data));
    // An invalid cbSize works.
    data.cbSize = 3;
    check(NotifyIcon(NIM_DELETE, &data));
    // The icon is gone: a second delete fails.
    data.cbSize = v1Size;
    check(!NotifyIcon(NIM_DELETE, &data));
}

// The NIM_ADD and NIM_DELETE checks of Wine's own conformance test for the
// tray, as it makes them: "1" for each check that holds.
std::string Conformance(HWND window) {
    std::string checks;
    ConformanceChecks<NOTIFYICONDATAW>(window, NOTIFYICONDATAW_V1_SIZE, &checks);
    ConformanceChecks<NOTIFYICONDATAA>(window, NOTIFYICONDATAA_V1_SIZE, &checks);
    return "checks" + checks;
}

// rect <ask> <window> <id> [guid]: Shell_NotifyIconGetRect's copy-data message,
// the window as a 64-bit field at 12 ("rect16": alone in the field at 16).
std::string AskRect(const std::vector<std::string>& words) {
    if (words.size() < 4) return "error rect arguments";
    std::vector<BYTE> payload(40, 0);
    const bool high = words[0] == "rect16";
    UINT values[] = {kTraySignature, Number(words[1]), 32, high ? 0 : Number(words[2]),
                     high ? Number(words[2]) : 0, Number(words[3])};
    memcpy(payload.data(), values, sizeof(values));
    if (words.size() > 4) {
        GUID guid = TestGuid(Number(words[4]));
        memcpy(&payload[24], &guid, sizeof(guid));
    }
    LRESULT answer = SendPayload(Target(), 3, payload.data(), 40);
    char text[64];
    snprintf(text, sizeof(text), "rect %d %d", static_cast<short>(LOWORD(answer)),
             static_cast<short>(HIWORD(answer)));
    return text;
}

// Timed NIM_MODIFY round trips in Wine's form, each with a 16x16 image: the
// same image each time, or (changing) another image than the icon's last.
std::string WineRate(UINT count, UINT icons, bool changing) {
    std::vector<std::vector<BYTE>> payloads;
    WineIconBits images[2] = {SolidIconBits(16, 0x3060C0), SolidIconBits(16, 0xC06030)};
    for (UINT frame = 0; frame < (changing ? 2u : 1u); ++frame) {
        for (UINT id = 0; id < icons; ++id) {
            TrayFields f;
            f.code = NIM_MODIFY;
            f.window = g_owners[0];
            f.id = id;
            f.flags = NIF_ICON | NIF_TIP;
            f.tip = L"Updated";
            payloads.push_back(BuildWinePayload(f, &images[frame]));
        }
    }
    return TimedRate(count, NIM_MODIFY, payloads);
}

// timed <code> <first id> <count> [wine] [step]: count messages with the
// code (NIM_ADD, NIM_MODIFY or NIM_DELETE) for g_owners[0]'s ids first,
// first + step, ... in turn, each with a tip and an icon (Wine's form: a
// 16x16 image as bits, the same each time), each round trip timed. Answers
// the mean, the longest and the median in microseconds, and the answers
// other than 1.
std::string Timed(const std::vector<std::string>& words) {
    if (words.size() < 4) return "error timed arguments";
    const UINT code = Number(words[1]), first = Number(words[2]), count = Number(words[3]);
    const bool wine = words.size() > 4 && words[4] == "wine";
    const UINT step = words.size() > 5 ? std::max(1u, Number(words[5])) : 1;
    static HICON icon = MakeSolidIcon(16, 0x3060C0);
    const WineIconBits image = SolidIconBits(16, 0x3060C0);
    std::vector<std::vector<BYTE>> payloads;
    payloads.reserve(count);
    for (UINT n = 0; n < count; ++n) {
        TrayFields f;
        f.code = code;
        f.window = g_owners[0];
        f.id = first + n * step;
        f.flags = code == NIM_DELETE ? 0 : NIF_MESSAGE | NIF_ICON | NIF_TIP;
        f.callback = WM_USER + 1;
        f.icon = wine ? nullptr : icon;
        f.tip = (code == NIM_MODIFY ? L"Changed " : L"Icon ") + std::to_wstring(f.id);
        payloads.push_back(wine ? BuildWinePayload(f, code == NIM_DELETE ? nullptr : &image)
                                : BuildPlatformPayload(f));
    }
    HWND target = Target();
    unsigned failures = 0;
    std::vector<double> times;
    times.reserve(count);
    for (const std::vector<BYTE>& payload : payloads) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        if (SendWhole(target, wine ? code : 1, payload) != 1) ++failures;
        QueryPerformanceCounter(&b);
        times.push_back(Seconds(a, b) * 1e6);
    }
    double total = 0, worst = 0;
    for (double us : times) {
        total += us;
        worst = std::max(worst, us);
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0.0 : times[times.size() / 2];
    char text[128];
    snprintf(text, sizeof(text), "timed %.1f worst %.0f failures %u median %.1f",
             count ? total / count : 0.0, worst, failures, median);
    return text;
}

std::string Respond(const std::string& line) {
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return "error empty";
    const std::string& verb = words[0];
    if (verb == "windows") {
        if (!g_owners[0]) {
            g_owners[0] = MakeWindow("TrayClientOwner");
            g_owners[1] = MakeWindow("TrayClientOwner");
            g_dead = MakeWindow("TrayClientOwner");
            DestroyWindow(g_dead);
            g_received.clear();
        }
        return "windows " + Hex(g_owners[0]) + " " + Hex(g_owners[1]) + " " + Hex(g_dead);
    }
    if (verb == "target" && words.size() > 1) {
        g_target = Handle<HWND>(words[1]);
        return "target " + Hex(g_target);
    }
    if (verb == "send") return Send(words);
    if (verb == "notify") return Notify(words);
    if (verb == "wine") return SendWine(words);
    if (verb == "platform") return SendPlatform(words);
    if (verb == "conformance" && words.size() > 1) return Conformance(Handle<HWND>(words[1]));
    if (verb == "rect" || verb == "rect16") return AskRect(words);
    if (verb == "winerate" && words.size() > 2)
        return WineRate(Number(words[1]), Number(words[2]), words.size() > 3 && words[3] == "changing");
    if (verb == "nulldata" && words.size() > 2)
        return Answer(SendPayload(Target(), Number(words[1]), nullptr, Number(words[2])));
    if (verb == "close" && words.size() > 1) {
        HWND window = Handle<HWND>(words[1]);
        return DestroyWindow(window) ? "closed" : "error not closed";
    }
    if (verb == "received") {
        std::string all = g_received.empty() ? "none" : g_received;
        g_received.clear();
        return all;
    }
    if (verb == "legacy") return "legacy " + Hex(MakeWindow("SystemTray_Main"));
    if (verb == "keep" && words.size() > 1) {
        // "keep <id>": g_owners[0]'s icon id is added again on "TaskbarCreated".
        g_kept.push_back(Number(words[1]));
        return "kept";
    }
    if (verb == "readds") return "readds " + std::to_string(g_readds);
    if (verb == "setversion" && words.size() > 3) {
        // "setversion <window> <id> <version>": NIM_SETVERSION with the whole record.
        std::vector<BYTE> payload =
            BuildTrayPayload(NIM_SETVERSION, Handle<HWND>(words[1]), Number(words[2]), 0, 0, nullptr, "-");
        SetTrayPayloadVersion(payload, Number(words[3]));
        return Answer(SendWhole(Target(), 1, payload));
    }
    if (verb == "probe" && words.size() > 3)
        return Probe(Handle<HWND>(words[1]), Handle<HWND>(words[2]), Number(words[3]));
    if (verb == "fuzz" && words.size() > 3)
        return Fuzz(Number(words[1]), Number(words[2]), Handle<HICON>(words[3]));
    if (verb == "rate" && words.size() > 2) return Rate(Number(words[1]), Number(words[2]));
    if (verb == "populate" && words.size() > 1) return Populate(Number(words[1]));
    if (verb == "timed") return Timed(words);
    if (verb == "cycles" && words.size() > 2)
        return Cycles(Number(words[1]), Handle<HICON>(words[2]));
    return "error unknown command " + verb;
}

}  // namespace

int main() {
    return RunAgent(Respond);
}
