// Building the launch tree of 10,000 entries against two floors, in the same
// run: today's (the same folder walk and hotkey lookups with two icon
// lookups per entry, as every entry asked for its icons before) and the new
// one (the same walk with one icon lookup per distinct icon source, the
// least a build that shows the same icons can ask). Also one source's
// lookup against the two it took before, and ordering 100,000 siblings.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdio.h>

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "launch/launch_manager.h"
#include "launch/launch_order.h"
#include "platform/brisel.h"
#include "tests/support/cpu_time.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace {

// Each leaf folder's entries: its name prefix, its extension and, for a
// shortcut, the program it opens. One kind is one icon source, and so is
// every folder.
struct Kind {
    const char* prefix;
    const char* extension;
    const char* program;
};
const Kind kKinds[] = {
    {"Notepad", ".lnk", "notepad.exe"},
    {"Registry", ".lnk", "regedit.exe"},
    {"Note", ".txt", nullptr},
    {"Sheet", ".csv", nullptr},
};

// 10 folders of 10 folders of 100 entries, 25 of each kind. The shortcuts
// of one program are copies of one shortcut file made through the shell.
int MakeTree(const std::string& base, std::vector<std::string>* shortcuts) {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    CreateDirectoryA(base.c_str(), nullptr);
    std::string templates[4];
    for (int k = 0; k < 4; ++k) {
        if (kKinds[k].program == nullptr) continue;
        templates[k] = base + "\\template" + std::to_string(k) + ".lnk";
        if (!MakeShortcut(templates[k], std::string(windows) + "\\" + kKinds[k].program)) return 0;
    }
    int made = 0;
    for (int a = 0; a < 10; ++a) {
        std::string outer = base + "\\Group " + std::to_string(a);
        CreateDirectoryA(outer.c_str(), nullptr);
        for (int b = 0; b < 10; ++b) {
            std::string inner = outer + "\\Set " + std::to_string(b);
            CreateDirectoryA(inner.c_str(), nullptr);
            for (int c = 0; c < 100; ++c) {
                const Kind& kind = kKinds[c % 4];
                std::string path = inner + "\\" + kind.prefix + " " + std::to_string((c * 37) % 100) +
                                   kind.extension;
                if (kind.program != nullptr) {
                    made += CopyFileA(templates[c % 4].c_str(), path.c_str(), FALSE) != 0;
                    shortcuts->push_back(path);
                } else {
                    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
                    made += file.Valid();
                }
            }
        }
    }
    for (const std::string& path : templates)
        if (!path.empty()) DeleteFileA(path.c_str());
    return made;
}

enum class Lookups { TwoPerEntry, OnePerSource };

struct Walk {
    int entries = 0;
    int lookups = 0;
    std::vector<HICON> icons;
    std::set<std::string> sources;

    void Release() {
        for (HICON icon : icons)
            if (icon) DestroyIcon(icon);
        icons.clear();
    }
};

// The icon SHGetFileInfoA gives for path in size, as each lookup was made
// before.
HICON PathLookup(const char* path, UINT size) {
    SHFILEINFOA info = {};
    if (!SHGetFileInfoA(path, 0, &info, sizeof(info), SHGFI_ICON | size)) return nullptr;
    return info.hIcon;
}

// The icon source of an entry of this tree, known from how it was made.
std::string SourceOf(const WIN32_FIND_DATAA& entry) {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "folder";
    std::string name = entry.cFileName;
    return name.substr(0, name.find(' ')) + name.substr(name.rfind('.'));
}

// The scan's walk and lookups alone: no nodes, no strings, no ordering.
void WalkTree(const char* folder, Lookups lookups, Walk* walk) {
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
        if (lookups == Lookups::TwoPerEntry) {
            walk->icons.push_back(PathLookup(full, SHGFI_LARGEICON));
            walk->icons.push_back(PathLookup(full, SHGFI_SMALLICON));
            walk->lookups += 2;
        } else if (walk->sources.insert(SourceOf(entry)).second) {
            HICON large = nullptr, small = nullptr;
            GetIconForFile(full, &large, &small);
            walk->icons.push_back(large);
            walk->icons.push_back(small);
            ++walk->lookups;
        }
        UINT modifiers = 0, key = 0;
        GetHotKeyForFile(full, &modifiers, &key);
        ++walk->entries;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) WalkTree(full, lookups, walk);
    } while (FindNextFileA(search, &entry));
}

double TimeWalk(const std::string& base, Lookups lookups, Walk* walk) {
    double start = Now();
    WalkTree(base.c_str(), lookups, walk);
    double seconds = Now() - start;
    walk->Release();
    return seconds;
}

size_t CountNodes(const LaunchNode* first) {
    size_t count = 0;
    for (const LaunchNode* node = first; node; node = node->next)
        count += 1 + CountNodes(node->firstChild);
    return count;
}

struct Build {
    double seconds = 0;
    size_t nodes = 0;
    int lookups = 0;
};

bool TimeBuild(HWND owner, Build* build) {
    LaunchManager* manager = new (std::nothrow) LaunchManager;
    if (manager == nullptr) return false;
    double start = Now();
    HRESULT result = manager->Start(GetModuleHandleA(nullptr), owner);
    // The whole tree, as the shell's idle loop goes on to read it.
    manager->ReadAll();
    build->seconds = Now() - start;
    if (FAILED(result)) {
        printf("build failed: 0x%08lX\n", static_cast<unsigned long>(result));
        manager->Stop();
        return false;
    }
    build->nodes = CountNodes(manager->TopLevel());
    build->lookups = manager->Icons().Lookups();
    manager->Stop();
    return true;
}

// One source's icons as the tree asks for them now, against the two path
// lookups they took before, over the same shortcuts.
void CompareOneLookup(const std::vector<std::string>& shortcuts) {
    const size_t count = std::min<size_t>(200, shortcuts.size());
    std::vector<HICON> icons;
    double start = Now();
    for (size_t i = 0; i < count; ++i) {
        icons.push_back(PathLookup(shortcuts[i].c_str(), SHGFI_LARGEICON));
        icons.push_back(PathLookup(shortcuts[i].c_str(), SHGFI_SMALLICON));
    }
    double before = (Now() - start) / count;
    start = Now();
    for (size_t i = 0; i < count; ++i) {
        HICON large = nullptr, small = nullptr;
        GetIconForFile(shortcuts[i].c_str(), &large, &small);
        icons.push_back(large);
        icons.push_back(small);
    }
    double now = (Now() - start) / count;
    for (HICON icon : icons)
        if (icon) DestroyIcon(icon);
    printf("one source's icons (a shortcut, both sizes): GetIconForFile %.2f ms, two path lookups "
           "%.2f ms (%.2fx)\n",
           now * 1000.0, before * 1000.0, now / before);
}

void SortBench(double buildSeconds) {
    // 100,000 siblings, one in ten a folder, names in no order.
    const int count = 100000;
    std::vector<LaunchNodeW> list(count);
    std::vector<std::string> names(count);
    std::vector<std::wstring> wideNames(count);
    unsigned seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[32];
        snprintf(name, sizeof(name), "%c%s item %u", "AbCdEfGhIj"[seed % 10],
                 (seed >> 8) % 3 ? "" : "_", (seed >> 12) % 50000);
        names[i] = name;
        wideNames[i] = std::wstring(names[i].begin(), names[i].end());
        list[i].node.name = &names[i][0];
        list[i].name = &wideNames[i][0];
        list[i].node.isFolder = (seed >> 4) % 10 == 0;
        list[i].node.next = i + 1 < count ? &list[i + 1].node : nullptr;
    }
    double start = Now();
    LaunchNode* head = SortSiblings(&list[0].node, 1);
    double sortSeconds = Now() - start;
    size_t sorted = 0;
    bool ordered = true;
    for (LaunchNode* node = head; node; node = node->next, ++sorted)
        if (node->next && node->isFolder == node->next->isFolder &&
            CompareNames(LaunchNodeWide(node)->name, LaunchNodeWide(node->next)->name) > 0)
            ordered = false;
    printf("SortSiblings of %u nodes: %.3f s (%s), %.1f%% of the build\n",
           static_cast<unsigned>(sorted), sortSeconds, ordered ? "ordered" : "NOT ORDERED",
           100.0 * sortSeconds / buildSeconds);
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    ComScope com;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = std::string(temp) + "bench-launch-" + std::to_string(GetCurrentProcessId());

    double setupStart = Now();
    std::vector<std::string> shortcuts;
    int files = MakeTree(base, &shortcuts);
    printf("tree: %d files in 110 folders (shortcuts to two programs, documents of two types), "
           "made in %.1f s\n",
           files, Now() - setupStart);

    RegistrySnapshot snapshot(HKEY_CURRENT_USER, kLaunchPath);
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Bench", base, false);
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);

    // A walk and a build first, so every measure finds the file system and
    // the platform's icon cache warm.
    Walk warm;
    Build build;
    double warmSeconds = TimeWalk(base, Lookups::OnePerSource, &warm);
    if (!TimeBuild(owner, &build)) return 1;
    printf("warming up: walk %.1f s, build %.1f s\n", warmSeconds, build.seconds);

    Walk today;
    double todaySeconds = TimeWalk(base, Lookups::TwoPerEntry, &today);
    printf("today's floor, two lookups per entry (%d entries, %d lookups): %.3f s\n", today.entries,
           today.lookups, todaySeconds);

    // The new floor and the build alternate; the best of each counts.
    const int rounds = 5;
    double bestFloor = 1e9, bestBuild = 1e9;
    Walk floor;
    for (int round = 0; round < rounds; ++round) {
        floor = Walk();
        double floorSeconds = TimeWalk(base, Lookups::OnePerSource, &floor);
        if (!TimeBuild(owner, &build)) return 1;
        bestFloor = std::min(bestFloor, floorSeconds);
        bestBuild = std::min(bestBuild, build.seconds);
        printf("round %d: new floor %.3f s, build %.3f s\n", round + 1, floorSeconds, build.seconds);
    }
    printf("new floor, one lookup per icon source (%d entries, %d lookups): %.3f s\n", floor.entries,
           floor.lookups, bestFloor);
    printf("build (LaunchManager::Start, %u nodes, %d lookups): %.3f s\n",
           static_cast<unsigned>(build.nodes), build.lookups, bestBuild);
    printf("build / new floor: %.3f (target within 1.2)\n", bestBuild / bestFloor);
    printf("build / today's floor: %.3f (target at most 0.333)\n", bestBuild / todaySeconds);

    CompareOneLookup(shortcuts);
    SortBench(bestBuild);

    DestroyWindow(owner);
    RemoveFolderTree(base);
    return 0;
}
