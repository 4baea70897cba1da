// The tray of the whole shell as it fills: corvane.exe with its default bar
// (the notification area drawing every change), a client program adding,
// changing and deleting icons, each round trip timed, at several counts of
// icons, in the platform's form and in Wine's; beside the floor of the same
// copy-data round trip to a window of this program that only answers 1.
#include "tray/bench/tray_scale.h"

#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/cpu_time.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"
#include "tray/bench/bench_session.h"
#include "tray/tests/support/ask.h"

namespace {

// Messages of each kind in one batch, and batches of each; the figure is
// the least median of the batches, the one least disturbed by the other
// programs of the machine.
const UINT kBatch = 100;
const int kRounds = 5;
// Deletes of the first icon, fewer: the bar stays full at the least count.
const UINT kFirstDeletes = 30;

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

struct Timing {
    double median = 0;  // microseconds a round trip
    double mean = 0;
    double worst = 0;   // the longest one
    unsigned failures = 0;
    bool measured = false;

    // Keeps the batch with the least median, and the longest of all.
    void Take(const Timing& batch) {
        if (!measured || batch.median < median) {
            median = batch.median;
            mean = batch.mean;
        }
        worst = worst > batch.worst ? worst : batch.worst;
        failures += batch.failures;
        measured = true;
    }
};

class ScaleRun {
public:
    ScaleRun(ChildProcess& client, bool wine) : client_(client), wine_(wine) {}

    // "timed" of the client to target; then a pause for what the batch left
    // the shell to do (layouts, painting), so that it does not fall into
    // the next batch.
    Timing Timed(HWND target, UINT code, UINT first, UINT count, UINT step = 1) {
        AskServing(client_, "target " + Hex(target));
        std::string reply = AskServing(
            client_, "timed " + std::to_string(code) + " " + std::to_string(first) + " " +
                         std::to_string(count) + (wine_ ? " wine " : " platform ") +
                         std::to_string(step));
        PumpMessagesFor(200);
        Timing timing;
        if (sscanf(reply.c_str(), "timed %lf worst %lf failures %u median %lf", &timing.mean,
                   &timing.worst, &timing.failures, &timing.median) != 4)
            printf("  (%s)\n", reply.c_str());
        return timing;
    }

private:
    ChildProcess& client_;
    bool wine_;
};

// The icons the bar shows and where the clock is, read as another program
// reads them.
std::string BarReport() {
    HWND bar = FindWindowA("VarnetBar", nullptr);
    HWND area = bar != nullptr ? FindWindowExA(bar, nullptr, "MoskinTray", nullptr) : nullptr;
    if (area == nullptr) return "no notification area";
    int icons = 0;
    for (HWND child = FindWindowExA(area, nullptr, "MoskinTrayIcon", nullptr); child != nullptr;
         child = FindWindowExA(area, child, "MoskinTrayIcon", nullptr)) {
        if (IsWindowVisible(child)) ++icons;
    }
    RECT barRect = {}, clockRect = {};
    GetWindowRect(bar, &barRect);
    HWND clock = FindWindowExA(area, nullptr, "MoskinClock", nullptr);
    bool clockInside = false;
    if (clock != nullptr && IsWindowVisible(clock) && GetWindowRect(clock, &clockRect))
        clockInside = clockRect.left >= barRect.left && clockRect.right <= barRect.right &&
                      clockRect.right > clockRect.left;
    char text[96];
    snprintf(text, sizeof(text), "%d icons on the bar, the clock %s", icons,
             clockInside ? "inside it" : "NOT inside it");
    return text;
}

// The medians at each count; the last against the first as they are and
// each over the floor of its own count (the machine's load moves both).
void PrintRow(const char* what, const std::vector<Timing>& timings,
              const std::vector<Timing>& floors) {
    printf("  %-34s", what);
    for (const Timing& t : timings) printf(" %8.1f", t.median);
    double first = 0, last = 0, firstOver = 0, lastOver = 0;
    if (!timings.empty() && timings.size() == floors.size()) {
        first = timings.front().median;
        last = timings.back().median;
        if (floors.front().median > 0) firstOver = first / floors.front().median;
        if (floors.back().median > 0) lastOver = last / floors.back().median;
    }
    printf("   last/first %.2fx; %.1fx to %.1fx the floor (%.2fx)", first > 0 ? last / first : 0.0,
           firstOver, lastOver, firstOver > 0 ? lastOver / firstOver : 0.0);
    unsigned failures = 0;
    double worst = 0;
    for (const Timing& t : timings) {
        failures += t.failures;
        worst = std::max(worst, t.worst);
    }
    printf("; longest %.0f", worst);
    if (failures > 0) printf("  %u answers not 1", failures);
    printf("\n");
}

// One form's table. The rounds go over the counts in turn (the tray filled
// or emptied at its end in between), so that the machine's load, which
// drifts, weighs on every count alike.
void RunForm(ChildProcess& client, HWND tray, HWND floor, bool wine,
             const std::vector<UINT>& sizes) {
    ScaleRun run(client, wine);
    printf("%s form: the median round trip in microseconds (the least of %d batches of %u, the "
           "counts in turn) at", wine ? "Wine's" : "the platform's", kRounds, kBatch);
    for (UINT size : sizes) printf(" %u", size);
    printf(" icons\n");

    const size_t counts = sizes.size();
    std::vector<Timing> add(counts), modifyBar(counts), modifyBehind(counts), deleteBar(counts),
        deleteBehind(counts), floors(counts);
    // The tray holds the ids from low up to have, in that order.
    UINT low = 0, have = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < counts; ++k) {
            const UINT size = sizes[k];
            // To size, at the end: new icons added, the last ones deleted.
            const double start = Now();
            Timing change;
            const char* how = "filled";
            if (have - low < size) {
                change = run.Timed(tray, NIM_ADD, have, low + size - have);
                have = low + size;
            } else if (have - low > size) {
                change = run.Timed(tray, NIM_DELETE, low + size, have - low - size);
                have = low + size;
                how = "emptied";
            }
            if (round == 0)
                printf("  %s to %u icons: %.1f us a message on the way (%.1f s); %s\n", how,
                       have - low, change.mean, Now() - start, BarReport().c_str());

            floors[k].Take(run.Timed(floor, NIM_ADD, have, kBatch));
            // New icons at the end, behind the overflow button once the bar
            // is full; changed, then deleted again.
            add[k].Take(run.Timed(tray, NIM_ADD, have, kBatch));
            modifyBehind[k].Take(run.Timed(tray, NIM_MODIFY, have, kBatch));
            deleteBehind[k].Take(run.Timed(tray, NIM_DELETE, have, kBatch));
            // The first ten icons of the list, which the bar shows, in turn.
            Timing bar;
            for (UINT i = 0; i < kBatch / 10; ++i) {
                Timing ten = run.Timed(tray, NIM_MODIFY, low, 10);
                bar.median += ten.median / (kBatch / 10);
                bar.mean += ten.mean / (kBatch / 10);
                bar.worst = std::max(bar.worst, ten.worst);
                bar.failures += ten.failures;
            }
            modifyBar[k].Take(bar);
            // Deleting the first icon moves every icon after it along the
            // bar; as many come back at the end, so the count stays.
            deleteBar[k].Take(run.Timed(tray, NIM_DELETE, low, kFirstDeletes));
            run.Timed(tray, NIM_ADD, have, kFirstDeletes);
            low += kFirstDeletes;
            have += kFirstDeletes;
        }
    }
    PrintRow("floor (a window answering 1)", floors, floors);
    PrintRow("NIM_ADD (at the end)", add, floors);
    PrintRow("NIM_MODIFY (an icon on the bar)", modifyBar, floors);
    PrintRow("NIM_MODIFY (behind the button)", modifyBehind, floors);
    PrintRow("NIM_DELETE (the first icon)", deleteBar, floors);
    PrintRow("NIM_DELETE (the last icon)", deleteBehind, floors);
    printf("  target: each within 1.2x of its figure at %u icons\n", sizes.front());
    // Empty the tray for the next form.
    run.Timed(tray, NIM_DELETE, low, have - low);
}

}  // namespace

void BenchTrayScale(const std::vector<UINT>& sizes) {
    // The default configuration, written by the shell's first start.
    RegistrySnapshot saved(HKEY_CURRENT_USER, "Software\\Tesk\\Corvane");
    DeleteRegistryTree(HKEY_CURRENT_USER, "Software\\Tesk\\Corvane");
    WholeShell shell;
    ChildProcess client;
    if (!StartWholeShell("tray scale", &shell)) return;
    HWND floor = MakeTestWindow("TrayScaleFloor", FloorProc);
    if (!client.Start("tray_client.exe")) {
        printf("tray scale: the client did not start\n");
        EndWholeShell(&shell);
        return;
    }
    AskServing(client, "windows");
    printf("bench_tray: the whole shell with its default bar (1024 pixels wide)\n");
    for (bool wine : {false, true}) RunForm(client, shell.tray, floor, wine, sizes);

    AskServing(client, "exit");
    client.Wait(10000);
    EndWholeShell(&shell);
    DestroyWindow(floor);
}
