// bench_appbar: an ABM_QUERYPOS round trip from another program, sent as the
// platform sends it (the 64-byte form, a block shared for each message and
// freed after), to the tray with ten appbars at the top edge, against the
// floor of the same message to a window that only receives it. Prints its
// figures; asserts nothing.
//   bench_appbar [round trips per measurement]
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <thread>

#include "core/service_slots.h"
#include "notify/notification_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/wine_tray.h"
#include "tests/support/windows.h"
#include "tray/system_tray.h"

namespace {

const UINT kReplyArrived = WM_APP + 9;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Sends a command to the client and serves this thread's windows with a
// plain message loop until the reply is in, as the shell's loop would.
std::string AskServing(ChildProcess& client, const std::string& line) {
    std::string reply;
    DWORD self = GetCurrentThreadId();
    std::thread waiter([&] {
        reply = client.Command(line, 3600000);
        PostThreadMessageA(self, kReplyArrived, 0, 0);
    });
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == kReplyArrived) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    waiter.join();
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    const long trips = argc > 1 ? atol(argv[1]) : 5000;
    if (!VacateWineTray()) {
        printf("bench_appbar: another tray window is in the way\n");
        return 1;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND desktop = MakeTestWindow("AppBarBenchDesktop", DefWindowProcA);
    MakeTestWindow("AppBarBenchFloor", FloorProc);
    NotificationManager* notifications = new NotificationManager;
    notifications->Start(instance, desktop);
    SetServiceSlot(SLOT_NOTIFICATIONS, notifications);
    SystemTray* tray = new SystemTray;
    SetServiceSlot(SLOT_TRAY, tray);
    if (tray->Start(instance, desktop) != S_OK) {
        printf("bench_appbar: the tray did not start\n");
        return 1;
    }
    ChildProcess client;
    if (!client.Start("appbar_client.exe")) {
        printf("bench_appbar: appbar_client.exe did not start\n");
        return 1;
    }
    // Ten appbars at the top, 20 pixels each; the one measured comes last.
    std::string window;
    for (int i = 0; i < 11; ++i) {
        window = AskServing(client, "window").substr(7);
        AskServing(client, "send 64 0 " + window + " 0 0 0 0 0 0 none");
        if (i < 10) AskServing(client, "send 64 3 " + window + " 1 0 0 800 20 0 own");
    }
    printf("bench_appbar: ABM_QUERYPOS at the top edge below ten appbars, %ld round trips a run\n",
           trips);
    double bestTray = 0, bestFloor = 0;
    for (int run = 0; run < 3; ++run) {
        std::string reply = AskServing(client, "bench " + window + " " + std::to_string(trips));
        double trayUs = 0, floorUs = 0;
        long failed = -1;
        if (sscanf(reply.c_str(), "bench %lf %lf failed %ld", &trayUs, &floorUs, &failed) != 3) {
            printf("  run %d: %s\n", run + 1, reply.c_str());
            continue;
        }
        printf("  run %d: tray %.1f us, floor %.1f us a round trip%s\n", run + 1, trayUs, floorUs,
               failed > 0 ? " (some answers were not TRUE)" : "");
        bestTray = bestTray == 0 ? trayUs : std::min(bestTray, trayUs);
        bestFloor = bestFloor == 0 ? floorUs : std::min(bestFloor, floorUs);
    }
    printf("  floor (a window that only receives the message): %.1f us a round trip\n", bestFloor);
    printf("  tray, ABM_QUERYPOS answered in the shared block:  %.1f us a round trip\n", bestTray);
    printf("  ratio tray/floor: %.2fx (target: within 1.5x)\n",
           bestFloor > 0 ? bestTray / bestFloor : 0.0);

    AskServing(client, "exit");
    client.Wait(10000);
    tray->Stop();
    notifications->Stop();
    return 0;
}
