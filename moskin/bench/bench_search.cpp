// The start menu's search with launch trees of 1,000 and 10,000 entries: the
// time from a real key (SendInput) to its results drawn, over 200 keys typed
// as a user types (words, each erased again with Backspace), p50 and p90;
// beside a floor measured in the same run, a loop that folds the same number
// of names held in one array with the platform's calls and compares each
// with the typed text, for each key.
#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/config_map.h"
#include "core/scoped.h"
#include "moskin/launch_run.h"
#include "moskin/search_window.h"
#include "moskin/shell_link.h"
#include "moskin/tests/stage.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

namespace {

// Seconds as a double from a clock that does not jump when the system time is set. A single value
// means nothing by itself; subtract two.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Accented, Cyrillic and ß words are mixed in so that folding has real work to do: the typed
// "cafe" and "elan" lack the accents these names carry.
const wchar_t* const kWords[] = {
    L"Accessories", L"Backup", L"Calculator", L"Designer", L"Editor", L"Fax", L"Games", L"Help",
    L"Installer", L"Journal", L"Keyboard", L"Library", L"Media", L"Notes", L"Office", L"Player",
    L"Quick", L"Reader", L"Studio", L"Tools", L"Update", L"Viewer", L"Writer", L"Xplorer",
    L"Yearbook", L"Zip", L"Caf\u00E9", L"\u00C9lan", L"Stra\u00DFe", L"\u0411\u043B\u043E\u043A",
    L"Manager", L"Paint", L"Sound", L"Terminal", L"Map", L"Console", L"Monitor"};
const int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// The closing number keeps the names distinct once the words repeat. With 37 words, NameOf(5)
// takes word 5 and word (5 * 7 + 3) % 37 = 1, giving "Fax Backup 5".
std::wstring NameOf(int i) {
    return std::wstring(kWords[i % kWordCount]) + L" " + kWords[(i * 7 + 3) % kWordCount] + L" " +
           std::to_wstring(i);
}

// folders of files below programs: entries in all, folders included.
std::vector<std::wstring> MakeTree(const std::wstring& programs, int entries) {
    // Ends up with exactly as many names as entries asks for, in the order made, files without
    // their extension. The floor later searches this array, so it must match what lies on disk.
    std::vector<std::wstring> names;
    CreateDirectoryW(programs.c_str(), nullptr);
    const int perFolder = 99;
    int made = 0;
    // Each full folder accounts for 100 entries, itself and 99 files: 1,000 entries make 10
    // folders and 10,000 make 100. The inner loop tests made as well, so a count that is no
    // multiple of 100 leaves the last folder short.
    for (int folder = 0; made < entries; ++folder) {
        std::wstring name = L"Group " + std::wstring(kWords[folder % kWordCount]) + L" " + std::to_wstring(folder);
        std::wstring path = programs + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        names.push_back(name);
        ++made;
        for (int file = 0; file < perFolder && made < entries; ++file, ++made) {
            std::wstring item = NameOf(made);
            const wchar_t* kind = made % 3 == 0 ? L".txt" : L".exe";
            ScopedHandle handle(CreateFileW((path + L"\\" + item + kind).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            names.push_back(item);
        }
    }
    return names;
}

// What a user types: words and parts of names, each erased again.
std::vector<WCHAR> Keys(int count) {
    const wchar_t* const typed[] = {L"calc", L"note", L"media player", L"zip 4", L"group", L"tool",
                                    L"cafe", L"strasse", L"\u0431\u043B\u043E", L"editor 12", L"pa",
                                    L"monitor", L"elan", L"xyz"};
    std::vector<WCHAR> keys;
    // The length is checked only between words, so the list may overshoot and is cut afterwards.
    // One round of the 14 words is 146 keys; for 200 keys, the second round stops after "grou",
    // which is never erased.
    for (int i = 0; static_cast<int>(keys.size()) < count; ++i) {
        const std::wstring word = typed[i % (sizeof(typed) / sizeof(typed[0]))];
        for (WCHAR c : word) keys.push_back(c);
        for (size_t j = 0; j < word.size(); ++j) keys.push_back(L'\b');
    }
    keys.resize(count);
    return keys;
}

// Real keys go to whichever window has the keyboard, so the search field must have the focus.
// Press and release travel in one call, which keeps other input from falling between them. A
// character is sent as Unicode with wVk left at 0, so the keyboard layout plays no part; Backspace
// has to be a virtual key.
bool SendKey(WCHAR key) {
    INPUT inputs[2] = {};
    for (int i = 0; i < 2; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        if (key == L'\b') {
            inputs[i].ki.wVk = VK_BACK;
        } else {
            inputs[i].ki.wScan = key;
            inputs[i].ki.dwFlags = KEYEVENTF_UNICODE;
        }
        if (i == 1) inputs[i].ki.dwFlags |= KEYEVENTF_KEYUP;
    }
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

// The platform's fold of a whole name, as a plain loop would do it.
std::wstring PlatformFold(const std::wstring& text) {
    WCHAR lower[512], decomposed[1024];
    int length = LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, text.c_str(), static_cast<int>(text.size()),
                              lower, 512);
    length = FoldStringW(MAP_COMPOSITE, lower, length, decomposed, 1024);
    WORD types[1024];
    GetStringTypeW(CT_CTYPE3, decomposed, length, types);
    std::wstring folded;
    for (int i = 0; i < length; ++i)
        if (!((types[i] & C3_NONSPACING) && !(types[i] & C3_ALPHA))) folded += decomposed[i];
    return folded;
}

struct Figures {
    double p50, p90;
};

// Takes a copy, so sorting leaves the caller's times in key order. For 200 times it picks indexes
// 100 and 180, for 50 it picks 25 and 45; no times at all give zeros.
Figures Percentiles(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    if (times.empty()) return {0, 0};
    return {times[times.size() / 2], times[times.size() * 9 / 10]};
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void BenchSearch(int entries, int keyCount) {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"moskin-bench-search";
    // Entries left from a run that was cut short would otherwise add to this run's tree.
    RemoveFolderTree(WideUtf8(root));
    CreateDirectoryW(root.c_str(), nullptr);
    const std::wstring programs = root + L"\\Programs";
    std::vector<std::wstring> names = MakeTree(programs, entries);

    // The snapshot has to come before the deletion, while the user's own values are still there to
    // be read. The key then names only the made tree, and is set before the services start.
    RegistrySnapshot saved(HKEY_CURRENT_USER, kLaunchPath);
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, "Programs", WideUtf8(programs), false);
    Stage stage;
    if (!stage.StartServices(Stage::STAGE_LAUNCH | Stage::STAGE_DESKTOP)) {
        printf("search: could not set up\n");
        return;
    }
    ShellTree* tree = ShellTreeNamed("launch");
    WNDCLASSW cls = {};
    cls.lpfnWndProc = OwnerProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"MoskinBenchSearchOwner";
    // On the second run the class already exists and this call fails; the window below is then
    // made from the class registered by the first run.
    RegisterClassW(&cls);
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0,
                                 0, 400, 28, nullptr, nullptr, cls.hInstance, nullptr);
    RECT anchor;
    GetWindowRect(owner, &anchor);

    // The tree read whole first, as the shell reads it after its start.
    LaunchNode* read = nullptr;
    // Timed apart from the opening, so that firstShow does not include the first reading of the
    // tree from disk.
    double readTime = Now();
    tree->Find("Programs", &read);
    readTime = Now() - readTime;
    StartSearch search;
    const double opened = Now();
    if (!search.Show(owner, anchor, ABE_TOP, tree, L"", nullptr)) {
        printf("search: could not show\n");
        return;
    }
    const double firstShow = Now() - opened;
    const int indexed = search.Index().Count();
    const std::vector<WCHAR> keys = Keys(keyCount);
    std::vector<double> times;
    // Mirrors what the field should hold after each key; Backspace on an empty text changes
    // nothing. Each state is kept in queries, so the floor replays the same texts: for "calc" they
    // are c, ca, cal, calc, cal, ca, c and the empty text.
    std::wstring expected;
    std::vector<std::wstring> queries;
    for (WCHAR key : keys) {
        if (key == L'\b') {
            if (!expected.empty()) expected.pop_back();
        } else {
            expected += key;
        }
        queries.push_back(expected);
        // Started before the key is sent, so the time includes SendInput and the trip through the
        // input queue.
        const double began = Now();
        if (!SendKey(key)) break;
        // Until the field holds the key and the results are drawn.
        const double deadline = began + 5;
        // Both conditions are needed. The text alone would match before the results are painted,
        // and an empty update region alone would already hold before the key arrives. Messages are
        // pumped here because the field and the results are painted by this thread.
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            WCHAR text[512] = L"";
            GetWindowTextW(search.Field(), text, 512);
            if (expected == text && !GetUpdateRect(search.Results(), nullptr, FALSE)) break;
            // This break leaves only the wait. The key's time of about 5 s is still recorded, so a
            // lost key shows in the figures.
            if (Now() > deadline) {
                printf("search: no answer to a key\n");
                break;
            }
            // Wakes for new messages or after 1 ms, which avoids a busy loop and still lets the
            // deadline be checked.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
        // GDI may hold drawing calls back in a batch; flushing carries them out before the clock
        // is read.
        GdiFlush();
        times.push_back(Now() - began);
    }
    // Where a key's time goes: the command check, the query, the drawing.
    std::vector<double> commandTimes, queryTimes, drawTimes;
    PodArray<int> found;
    ProgramNames programNames;
    double namesTime = Now();
    programNames.Read();
    namesTime = Now() - namesTime;
    // Uses the first 50 texts, starting over if there are fewer. A text is stored before its key
    // is sent, so queries is not empty here even if the first send failed.
    for (int i = 0; i < 50; ++i) {
        const std::wstring& query = queries[i % queries.size()];
        double began = Now();
        IsCommandText(query.c_str(), programNames);
        commandTimes.push_back(Now() - began);
        began = Now();
        search.Index().Query(query.c_str(), &found);
        queryTimes.push_back(Now() - began);
        began = Now();
        InvalidateRect(search.Results(), nullptr, FALSE);
        // Paints at once instead of waiting for the message queue, so only the drawing is timed.
        UpdateWindow(search.Results());
        GdiFlush();
        drawTimes.push_back(Now() - began);
    }
    search.Close(false);
    DestroyWindow(owner);

    // The floor: the same names in one array, folded and compared per key.
    std::vector<double> floors, compares;
    std::vector<std::wstring> folded;
    for (const std::wstring& name : names) folded.push_back(PlatformFold(name));
    int matched = 0;
    // Each text is measured twice: first folding every name anew, then searching names folded
    // beforehand. The empty test comes first because an empty string is found in every name; a
    // fully erased text therefore matches nothing and folds no names.
    for (const std::wstring& query : queries) {
        const double began = Now();
        const std::wstring wanted = PlatformFold(query);
        int found = 0;
        for (const std::wstring& name : names)
            if (!wanted.empty() && PlatformFold(name).find(wanted) != std::wstring::npos) ++found;
        floors.push_back(Now() - began);
        const double compared = Now();
        int again = 0;
        for (const std::wstring& name : folded)
            if (!wanted.empty() && name.find(wanted) != std::wstring::npos) ++again;
        compares.push_back(Now() - compared);
        // The counts reach the printed output as 0 or 1, so the compiler cannot drop the loops as
        // work without a result.
        matched += found + again;
    }
    Figures search50 = Percentiles(times), floor50 = Percentiles(floors), compare50 = Percentiles(compares);
    printf("search in a %d-entry tree (%d indexed; the tree read in %.0f ms, then the first opening with the index built: %.1f ms), %zu keys:\n",
           entries, indexed, readTime * 1e3, firstShow * 1e3, times.size());
    printf("  from a key to the results drawn:         p50 %7.2f ms  p90 %7.2f ms (target: p90 within 16 ms)\n",
           search50.p50 * 1e3, search50.p90 * 1e3);
    printf("  floor (fold and compare every name):     p50 %7.2f ms  p90 %7.2f ms\n", floor50.p50 * 1e3,
           floor50.p90 * 1e3);
    // Without a floor above zero the ratio prints as 0 instead of dividing by zero.
    printf("  ratio of the p90s: %.2fx (target: within 1.5x)\n", floor50.p90 > 0 ? search50.p90 / floor50.p90 : 0.0);
    printf("  beside it, comparing names folded before: p50 %7.2f ms  p90 %7.2f ms (%d)\n", compare50.p50 * 1e3,
           compare50.p90 * 1e3, matched > 0 ? 1 : 0);
    Figures command = Percentiles(commandTimes), query = Percentiles(queryTimes), draw = Percentiles(drawTimes);
    printf("  of a key: the command check p50 %.2f ms, the query p50 %.2f ms, drawing the results p50 %.2f ms;\n"
           "  the names of the programs on the path read once per opening in %.2f ms\n",
           command.p50 * 1e3, query.p50 * 1e3, draw.p50 * 1e3, namesTime * 1e3);
    // The services stop while the tree they were pointed at still exists; only then is it removed.
    stage.Close();
    RemoveFolderTree(WideUtf8(root));
}

}  // namespace

// The targets are only printed: the exit code is 0 even when one is missed or the setup fails, so
// the output has to be read.
int main() {
    BenchSearch(1000, 200);
    BenchSearch(10000, 200);
    return 0;
}
