#include "moskin/shell_icons.h"

#include <shellapi.h>

#include "moskin/paint.h"

namespace {

// The shell library's icon resource numbers, the same on the platform and
// under Wine.
const int kResources[SHELL_ICON_COUNT][2] = {
    {1, 2},    // document (the second where the first is missing)
    {4, 4},    // folder
    {20, 4},   // the programs folder
    {21, 4},   // recent documents
    {22, 4},   // settings
    {44, 4},   // favorites
    {16, 4},   // the computer, for drives
    {25, 3},   // run
    {45, 28},  // log off
    {28, 28},  // shut down
    {23, 25},  // search
};

HICON g_icons[SHELL_ICON_COUNT];
bool g_taken[SHELL_ICON_COUNT];

}  // namespace

HICON SmallShellIcon(ShellIcon which) {
    if (which < 0 || which >= SHELL_ICON_COUNT) return GenericIcon();
    if (!g_taken[which]) {
        g_taken[which] = true;
        for (int resource : kResources[which]) {
            HICON small = nullptr;
            if (ExtractIconExA("shell32.dll", -resource, nullptr, &small, 1) > 0 && small) {
                g_icons[which] = small;
                break;
            }
        }
    }
    return g_icons[which] != nullptr ? g_icons[which] : GenericIcon();
}

void ReleaseShellIcons() {
    for (int i = 0; i < SHELL_ICON_COUNT; ++i) {
        if (g_icons[i] != nullptr) DestroyIcon(g_icons[i]);
        g_icons[i] = nullptr;
        g_taken[i] = false;
    }
}
