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

#include "tray/bench/bench_session.h"

namespace {

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const long trips = argc > 1 ? atol(argv[1]) : 5000;
    BenchSession session;
    if (!StartBenchSession("bench_appbar", "AppBarBench", FloorProc, "appbar_client.exe",
                           &session)) {
        return 1;
    }
    ChildProcess& client = session.client;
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

    EndBenchSession(&session);
    return 0;
}
