// bench_varnet: whether opening and closing a bar with ten plugins, a
// thousand times, leaves the process's GDI and USER objects and its heap
// where they were, and how long one such cycle takes. The plugins are the
// example plugin's (a window and a font each), loaded once per plugin as the
// shell loads them. Prints its figures; asserts nothing.
//   bench_varnet [cycles] [plugins]
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include "kit/shell_api.h"
#include "tests/support/child_process.h"
#include "tests/support/gui_objects.h"
#include "tests/support/registry.h"
#include "tests/support/wait.h"

namespace {

// Wine waits for a window manager when a managed window goes; Xvfb has none.
const bool unmanaged = SetWineUnmanaged("bench_varnet.exe");

DllGetPluginHostProc getPluginHost = nullptr;
std::string labelPath;

struct Loaded {
    PluginRecord record;
    char name[32];
};

bool Cycle(int plugins) {
    PluginHost* host = nullptr;
    if (FAILED(getPluginHost(&host)) || host == nullptr) return false;
    if (host->Create(nullptr, 0, 0) != S_OK) {
        host->Destroy();
        return false;
    }
    Loaded* loaded = new Loaded[plugins];
    for (int i = 0; i < plugins; ++i) {
        Loaded& one = loaded[i];
        one.record = {};
        snprintf(one.name, sizeof(one.name), "Plugin %d", i);
        one.record.library = LoadLibraryA(labelPath.c_str());
        auto getObject = reinterpret_cast<DllGetObjectProc>(
            reinterpret_cast<void*>(GetProcAddress(one.record.library, "DllGetObject")));
        if (getObject == nullptr || FAILED(getObject(0, &one.record.plugin))) return false;
        one.record.name = one.name;
        one.record.arguments = one.name;
        one.record.plugin->Attach(host, 0, 0, one.name);
        host->AddPlugin(&one.record);
    }
    host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    PumpMessagesFor(0);
    for (int i = 0; i < plugins; ++i) {
        host->RemovePlugin(&loaded[i].record);
        loaded[i].record.plugin->Release();
        FreeLibrary(loaded[i].record.library);
    }
    host->Destroy();
    delete[] loaded;
    PumpMessagesFor(0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int cycles = argc > 1 ? atoi(argv[1]) : 1000;
    int plugins = argc > 2 ? atoi(argv[2]) : 10;
    (void)unmanaged;
    HMODULE library = LoadLibraryA(ProgramPath("Varnet.dll").c_str());
    getPluginHost = reinterpret_cast<DllGetPluginHostProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllGetPluginHost")));
    labelPath = ProgramPath("LabelPlugin.dll");
    if (getPluginHost == nullptr) {
        printf("Varnet.dll not found beside the benchmark\n");
        return 1;
    }
    // The first cycles settle what the platform keeps once made (classes,
    // theme data, font caches).
    for (int i = 0; i < 3; ++i) Cycle(plugins);
    GuiObjectCounts before = CountGuiObjects();
    size_t heapBefore = HeapBytesInUse();

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    int done = 0;
    for (int i = 0; i < cycles; ++i) done += Cycle(plugins) ? 1 : 0;
    QueryPerformanceCounter(&end);
    PumpMessagesFor(100);

    GuiObjectCounts after = CountGuiObjects();
    size_t heapAfter = HeapBytesInUse();
    double ms = 1000.0 * (end.QuadPart - start.QuadPart) / frequency.QuadPart;
    printf("open and close a bar with %d plugins, %d times (%d complete)\n", plugins, cycles, done);
    printf("  one cycle: %.2f ms\n", done > 0 ? ms / done : 0.0);
    printf("  before: %s\n", before.Describe().c_str());
    printf("  after:  %s\n", after.Describe().c_str());
    printf("  counts match: %s\n", before == after ? "yes" : "NO");
    printf("  heap in use: %lu bytes before, %lu after (%+ld)\n",
           static_cast<unsigned long>(heapBefore), static_cast<unsigned long>(heapAfter),
           static_cast<long>(heapAfter) - static_cast<long>(heapBefore));
    return 0;
}
