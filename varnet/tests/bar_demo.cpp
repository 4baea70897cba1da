// Opens bars of the real Varnet.dll with example plugins and keeps them up
// for a while, to be looked at: bar_demo [seconds]
#include <windows.h>

#include <stdlib.h>

#include "kit/shell_api.h"
#include "tests/support/child_process.h"

namespace {

// Puts up one bar at the top and one at the bottom, fills them through AddLabel, then pumps
// messages until a windowless timer message arrives. main must set labelObject before the first
// AddLabel, which otherwise adds nothing.
DllGetObjectProc labelObject = nullptr;

void AddLabel(PluginHost* host, const char* text) {
    ShellPlugin* label = nullptr;
    if (labelObject == nullptr || FAILED(labelObject(0, &label))) return;
    // On the heap because the host is handed its address, which must stay valid after this
    // function returns.
    PluginRecord* record = new PluginRecord{nullptr, label, const_cast<char*>(text),
                                            const_cast<char*>(text), nullptr, 0};
    label->Attach(host, 0, 0, text);
    host->AddPlugin(record);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 30;
    HMODULE varnet = LoadLibraryA(ProgramPath("Varnet.dll").c_str());
    HMODULE labels = LoadLibraryA(ProgramPath("LabelPlugin.dll").c_str());
    auto getHost = reinterpret_cast<DllGetPluginHostProc>(
        reinterpret_cast<void*>(GetProcAddress(varnet, "DllGetPluginHost")));
    labelObject = reinterpret_cast<DllGetObjectProc>(
        reinterpret_cast<void*>(GetProcAddress(labels, "DllGetObject")));
    if (getHost == nullptr) return 1;

    PluginHost* top = nullptr;
    getHost(&top);
    top->Create(nullptr, 0, 0);
    AddLabel(top, "Start");
    AddLabel(top, "Hello from a plugin in C");
    AddLabel(top, "12:00");
    top->SendMessage(HOST_MSG_LAYOUT, 0, 0);

    PluginHost* bottom = nullptr;
    getHost(&bottom);
    // The nearest monitor's half decides the edge: with a height of 1080 the middle is 540, so
    // 2000 picks the bottom.
    bottom->Create(nullptr, 0, 2000);
    AddLabel(bottom, "A bar at the bottom");

    SetTimer(nullptr, 0, seconds * 1000, nullptr);
    MSG message;
    // WM_QUIT gives 0 and an error -1, so either ends the loop.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
