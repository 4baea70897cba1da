// bench_tray: how fast the tray answers NIM_MODIFY from another program,
// against the floor of the same copy-data round trip to a window that only
// answers 1, in the platform's form (a new tip) and in Wine's form (a new
// tip and a 16x16 image as bits in every message); whether 100,000
// add/modify/delete cycles leave the GDI and USER object counts where they
// were; and then the whole shell's tray as it fills (tray_scale.h). Prints
// its figures; asserts nothing.
//   bench_tray [round trips per measurement] [cycles]
//   bench_tray scale [icon counts...]     (the whole shell's part alone)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/gui_objects.h"
#include "tests/support/icons.h"
#include "tray/bench/bench_session.h"
#include "tray/bench/tray_scale.h"
#include "tray/system_tray.h"
#include "tray/tests/support/ask.h"

namespace {

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && strcmp(argv[1], "scale") == 0) {
        std::vector<UINT> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back(static_cast<UINT>(atoi(argv[i])));
        if (sizes.empty()) sizes = {100, 1000, 5000};
        BenchTrayScale(sizes);
        return 0;
    }
    const UINT trips = argc > 1 ? static_cast<UINT>(atoi(argv[1])) : 20000;
    const UINT cycles = argc > 2 ? static_cast<UINT>(atoi(argv[2])) : 100000;
    BenchSession session;
    if (!StartBenchSession("bench_tray", "TrayBench", FloorProc, "tray_client.exe", &session)) {
        return 1;
    }
    ChildProcess& client = session.client;
    SystemTray* tray = session.tray;
    HWND floor = session.floor;
    AskServing(client, "windows");
    AskServing(client, "target " + Hex(tray->Window()));
    printf("bench_tray: %s\n", AskServing(client, "populate 100").c_str());
    LONG count = 0;
    tray->GetCount(&count);
    printf("  tray holds %ld icons; NIM_MODIFY of each in turn, new tip, %u round trips a run\n",
           static_cast<long>(count), trips);

    // Alternate runs; the best of each side counts.
    double bestFloor = 0, bestTray = 0;
    auto ask = [&](const std::string& line) { return AskServing(client, line); };
    for (int run = 0; run < 3; ++run) {
        double floorRate = AskRate(ask, floor, trips, 100);
        double trayRate = AskRate(ask, tray->Window(), trips, 100);
        printf("  run %d: floor %.0f/s, tray %.0f/s\n", run + 1, floorRate, trayRate);
        bestFloor = std::max(bestFloor, floorRate);
        bestTray = std::max(bestTray, trayRate);
    }
    printf("  floor (a window that only answers 1): %.0f round trips/s\n", bestFloor);
    printf("  tray with 100 icons:                  %.0f round trips/s\n", bestTray);
    printf("  ratio floor/tray: %.2fx (target: within 1.3x)\n",
           bestTray > 0 ? bestFloor / bestTray : 0.0);

    // Wine's form: the image comes as bits and the tray makes an icon of
    // them for each message (and lets the one before go).
    auto wineRate = [&](HWND target, const char* how) {
        AskServing(client, "target " + Hex(target));
        return ReadRate(AskServing(client, "winerate " + std::to_string(trips) + " 100 " + how));
    };
    // As Wine's shell32 sends it: the icon's image with every message, the
    // same one while the program does not change it; and, for comparison, a
    // new image each time (an animated icon), for which the tray makes a new
    // icon each time.
    for (const char* how : {"same", "changing"}) {
        double bestWineFloor = 0, bestWineTray = 0;
        for (int run = 0; run < 3; ++run) {
            double floorRate = wineRate(floor, how);
            double trayRate = wineRate(tray->Window(), how);
            printf("  Wine's form (%s image), run %d: floor %.0f/s, tray %.0f/s\n", how, run + 1,
                   floorRate, trayRate);
            bestWineFloor = std::max(bestWineFloor, floorRate);
            bestWineTray = std::max(bestWineTray, trayRate);
        }
        printf("  Wine's form, 16x16 image in each message (%u bytes), %s image:\n",
               960u + 32u + 1024u, how);
        printf("  floor (a window that only answers 1): %.0f round trips/s\n", bestWineFloor);
        printf("  tray with 100 icons:                  %.0f round trips/s\n", bestWineTray);
        printf("  ratio floor/tray: %.2fx%s\n", bestWineTray > 0 ? bestWineFloor / bestWineTray : 0.0,
               how[0] == 's' ? " (target: within 1.3x)" : " (no target: a new icon each time)");
    }

    HICON icon = MakeTestIcon(16, 0x55);
    // One cycle first, so that everything made once and kept is made.
    AskServing(client, "cycles 1 " + Hex(icon));
    GuiObjectCounts before = CountGuiObjects();
    std::string reply = AskServing(client, "cycles " + std::to_string(cycles) + " " + Hex(icon));
    GuiObjectCounts after = CountGuiObjects();
    printf("  %s (add with icon, modify with a new icon, delete)\n", reply.c_str());
    printf("  objects before: %s\n", before.Describe().c_str());
    printf("  objects after:  %s\n", after.Describe().c_str());
    printf("  counts match: %s\n", before == after ? "yes" : "NO");

    EndBenchSession(&session);
    DestroyIcon(icon);
    BenchTrayScale({100, 1000, 5000});
    return 0;
}
