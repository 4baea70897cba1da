// bench_bars: opening and then closing 5, 20 and 50 bars (the bar host
// library the shell loads, docked at the top edge through the shell's own
// appbar service, as the shell opens and closes them), each count timed to
// the moment every bar is in place and the thread is idle again. The floor
// is the same count of plain top-level windows made, shown and destroyed.
// Prints its figures; asserts nothing.
//   bench_bars
#include <windows.h>
#include <stdio.h>

#include "kit/shell_api.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tray/bench/bench_session.h"

namespace {

const bool unmanaged = SetWineUnmanaged("bench_bars.exe");

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Serves the thread's messages until none has come for a while.
void Settle() {
    MSG message;
    DWORD quiet = GetTickCount();
    while (GetTickCount() - quiet < 50) {
        bool any = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
            any = true;
        }
        if (any)
            quiet = GetTickCount();
        else
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

struct Figures {
    double open, close;
};

Figures Bars(DllGetPluginHostProc getHost, HWND desktop, int count) {
    PluginHost** hosts = new PluginHost*[count];
    double start = Now();
    for (int i = 0; i < count; ++i) {
        hosts[i] = nullptr;
        if (FAILED(getHost(&hosts[i])) || hosts[i] == nullptr) continue;
        if (hosts[i]->Create(desktop, 0, 0) != S_OK) continue;
        hosts[i]->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    }
    Settle();
    double opened = Now();
    for (int i = 0; i < count; ++i)
        if (hosts[i] != nullptr) hosts[i]->Destroy();
    Settle();
    double closed = Now();
    delete[] hosts;
    // The quiet time at the end of each phase is no work of the bars.
    return Figures{opened - start - 50, closed - opened - 50};
}

Figures Floor(int count) {
    HWND* windows = new HWND[count];
    double start = Now();
    for (int i = 0; i < count; ++i) {
        windows[i] = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                                     "BarsBenchFloor", "", WS_POPUP, 0, 0, 1024, 30, nullptr,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
        ShowWindow(windows[i], SW_SHOWNOACTIVATE);
    }
    Settle();
    double opened = Now();
    for (int i = 0; i < count; ++i) DestroyWindow(windows[i]);
    Settle();
    double closed = Now();
    delete[] windows;
    return Figures{opened - start - 50, closed - opened - 50};
}

}  // namespace

int main() {
    (void)unmanaged;
    BenchSession session;
    if (!StartBenchSession("bench_bars", "BarsBench", FloorProc, "appbar_client.exe", &session))
        return 1;
    HMODULE library = LoadLibraryA(ProgramPath("Varnet.dll").c_str());
    auto getHost = reinterpret_cast<DllGetPluginHostProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllGetPluginHost")));
    if (getHost == nullptr) {
        printf("bench_bars: Varnet.dll not found beside the benchmark\n");
        EndBenchSession(&session);
        return 1;
    }
    printf("bench_bars: bars opened, then closed, at the top edge through the shell's appbar "
           "service\n");
    // Once first: what the platform keeps once made.
    Bars(getHost, session.desktop, 3);
    double perOpen5 = 0, perClose5 = 0;
    for (int count : {5, 20, 50}) {
        Figures bars = Bars(getHost, session.desktop, count);
        Figures floor = Floor(count);
        double perOpen = bars.open / count, perClose = bars.close / count;
        if (count == 5) {
            perOpen5 = perOpen;
            perClose5 = perClose;
        }
        printf("  %2d bars: open %7.1f ms (%.2f ms a bar), stop %7.1f ms (%.2f ms a bar); "
               "floor %.2f / %.2f ms a window\n",
               count, bars.open, perOpen, bars.close, perClose, floor.open / count,
               floor.close / count);
        if (count == 50)
            printf("  a bar at 50 against one at 5: open %.2fx, stop %.2fx (target: within 1.2x)\n",
                   perOpen5 > 0 ? perOpen / perOpen5 : 0.0,
                   perClose5 > 0 ? perClose / perClose5 : 0.0);
    }
    EndBenchSession(&session);
    return 0;
}
