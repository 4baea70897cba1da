// Building the launch tree of 10,000 files against its floor: the same
// folder walk with the same icon and hotkey lookups and nothing else, in
// the same run. Also orders 100,000 sibling nodes.
#include <windows.h>
#include <shlobj.h>
#include <stdio.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "launch/launch_manager.h"
#include "launch/launch_order.h"
#include "platform/brisel.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace {

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool MakeShortcut(IShellLinkA* link, IPersistFile* file, const std::string& path,
                  const std::string& target) {
    link->SetPath(target.c_str());
    return SUCCEEDED(file->Save(WideText(path).c_str(), TRUE));
}

// 10 folders of 10 folders of 100 files: half shortcuts, half plain files.
int MakeTree(const std::string& base, const std::string& target) {
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))) ||
        FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
        return 0;
    int files = 0;
    CreateDirectoryA(base.c_str(), nullptr);
    for (int a = 0; a < 10; ++a) {
        std::string outer = base + "\\Group " + std::to_string(a);
        CreateDirectoryA(outer.c_str(), nullptr);
        for (int b = 0; b < 10; ++b) {
            std::string inner = outer + "\\Set " + std::to_string(b);
            CreateDirectoryA(inner.c_str(), nullptr);
            for (int c = 0; c < 100; ++c) {
                std::string name = inner + "\\Item " + std::to_string((c * 37) % 100);
                if (c % 2 == 0) {
                    files += MakeShortcut(link, file, name + ".lnk", target);
                } else {
                    ScopedHandle made(CreateFileA((name + ".txt").c_str(), GENERIC_WRITE, 0,
                                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                  nullptr));
                    if (made.Valid()) ++files;
                }
            }
        }
    }
    file->Release();
    link->Release();
    return files;
}

struct Floor {
    double iconSeconds = 0;
    int entries = 0;
    std::vector<HICON> icons;
};

// The scan's walk and lookups alone: no nodes, no strings, no ordering.
void WalkFloor(const char* folder, Floor* floor) {
    char pattern[MAX_PATH + 4];
    snprintf(pattern, sizeof(pattern), "%s\\*", folder);
    WIN32_FIND_DATAA entry;
    ScopedFind search(FindFirstFileA(pattern, &entry));
    if (!search.Valid()) return;
    do {
        if (entry.cFileName[0] == '.') continue;
        char full[MAX_PATH];
        int length = snprintf(full, sizeof(full), "%s\\%s", folder, entry.cFileName);
        if (length < 0 || length >= MAX_PATH) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) continue;
        HICON large = nullptr, small = nullptr;
        double start = Now();
        GetIconForFile(full, &large, &small);
        floor->iconSeconds += Now() - start;
        UINT modifiers = 0, key = 0;
        GetHotKeyForFile(full, &modifiers, &key);
        floor->icons.push_back(large);
        floor->icons.push_back(small);
        ++floor->entries;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) WalkFloor(full, floor);
    } while (FindNextFileA(search, &entry));
}

size_t CountNodes(const LaunchNode* first) {
    size_t count = 0;
    for (const LaunchNode* node = first; node; node = node->next)
        count += 1 + CountNodes(node->firstChild);
    return count;
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    ComScope com;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = std::string(temp) + "bench-launch-" + std::to_string(GetCurrentProcessId());
    // The shortcuts point at a program with icons of its own.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    std::string target = std::string(windows) + "\\notepad.exe";

    double setupStart = Now();
    int files = MakeTree(base, target);
    printf("tree: %d files (half shortcuts) in 110 folders, made in %.1f s\n", files,
           Now() - setupStart);

    RegistrySnapshot snapshot(HKEY_CURRENT_USER, kLaunchPath);
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Bench", base, false);
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);

    // One walk first so both measures find the file system and the icon
    // cache warm; then the two alternate and the best of each counts.
    Floor warm;
    double warmStart = Now();
    WalkFloor(base.c_str(), &warm);
    printf("first walk (warming up): %.1f s\n", Now() - warmStart);
    for (HICON icon : warm.icons)
        if (icon) DestroyIcon(icon);

    const int rounds = 2;
    double bestFloor = 1e9, bestBuild = 1e9, iconShare = 0;
    size_t nodes = 0;
    int entries = 0;
    for (int round = 0; round < rounds; ++round) {
        Floor floor;
        double start = Now();
        WalkFloor(base.c_str(), &floor);
        double floorSeconds = Now() - start;
        for (HICON icon : floor.icons)
            if (icon) DestroyIcon(icon);
        if (floorSeconds < bestFloor) {
            bestFloor = floorSeconds;
            iconShare = floor.iconSeconds / floorSeconds;
        }
        entries = floor.entries;

        LaunchManager* manager = new (std::nothrow) LaunchManager;
        if (manager == nullptr) return 1;
        start = Now();
        HRESULT result = manager->Start(GetModuleHandleA(nullptr), owner);
        double buildSeconds = Now() - start;
        if (FAILED(result)) {
            printf("build failed: 0x%08lX\n", static_cast<unsigned long>(result));
            return 1;
        }
        nodes = CountNodes(manager->TopLevel());
        manager->Stop();
        bestBuild = std::min(bestBuild, buildSeconds);
        printf("round %d: floor %.3f s, build %.3f s\n", round + 1, floorSeconds, buildSeconds);
    }
    printf("floor (walk + icon + hotkey lookups of %d entries): %.3f s\n", entries, bestFloor);
    printf("build (LaunchManager::Start, %u nodes):            %.3f s\n",
           static_cast<unsigned>(nodes), bestBuild);
    printf("ratio build/floor: %.3f (target within 1.2)\n", bestBuild / bestFloor);
    printf("icon lookups: %.1f%% of the floor\n", iconShare * 100.0);

    // 100,000 siblings, one in ten a folder, names in no order.
    const int count = 100000;
    std::vector<LaunchNode> list(count);
    std::vector<std::string> names(count);
    unsigned seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[32];
        snprintf(name, sizeof(name), "%c%s item %u", "AbCdEfGhIj"[seed % 10],
                 (seed >> 8) % 3 ? "" : "_", (seed >> 12) % 50000);
        names[i] = name;
        list[i].name = &names[i][0];
        list[i].isFolder = (seed >> 4) % 10 == 0;
        list[i].next = i + 1 < count ? &list[i + 1] : nullptr;
    }
    double start = Now();
    LaunchNode* head = SortSiblings(&list[0], 1);
    double sortSeconds = Now() - start;
    size_t sorted = 0;
    bool ordered = true;
    for (LaunchNode* node = head; node; node = node->next, ++sorted)
        if (node->next && node->isFolder == node->next->isFolder &&
            CompareFolded(node->name, node->next->name) > 0)
            ordered = false;
    printf("SortSiblings of %u nodes: %.3f s (%s), %.1f%% of the build\n",
           static_cast<unsigned>(sorted), sortSeconds, ordered ? "ordered" : "NOT ORDERED",
           100.0 * sortSeconds / bestBuild);

    DestroyWindow(owner);
    RemoveFolderTree(base);
    return 0;
}
