// The bar's own menu: plugins to add (the plugin map's names, then the
// plugins of the map's libraries and of the libraries beside the shell, by
// their titles), this bar's plugins to remove, a new bar, and
// closing this bar after asking. It acts only through the functions
// corvane.exe exports, as a plugin would. Names, references and the
// libraries' folders are wide, so that they may be of any script; a shell
// without the wide exports is handed their ANSI forms.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include <initializer_list>
#include <new>

#include "core/config_map.h"
#include "core/load_error_box.h"
#include "core/registry_read.h"
#include "core/scoped.h"
#include "varnet/bar.h"
#include "varnet/varnet.h"

namespace {

// A library's plugins are looked for at these indices.
const LONG kPluginIndices = 16;
const int kMaxChoices = 256;

const UINT kNewBarCommand = 1;
const UINT kCloseBarCommand = 2;
const UINT kAutoHideCommand = 3;
const UINT kAddBase = 0x100;
const UINT kRemoveBase = kAddBase + kMaxChoices;
const UINT kLeftBase = kRemoveBase + kMaxChoices;
const UINT kRightBase = kLeftBase + kMaxChoices;
const UINT kBringBase = kRightBase + kMaxChoices;
// Bars whose plugins Bring Plugin Here offers, and their plugins.
const int kMostBars = 16;

const char kCloseCaption[] = "Close Bar";
const char kCloseQuestion[] =
    "Close this bar?\n\nIts plugins and its place on the screen are forgotten for good.";

constexpr int kTitleRoom = 160;
constexpr int kNameRoom = 264;

struct Choice {
    WCHAR text[kTitleRoom];  // what the menu shows
    WCHAR name[kNameRoom];   // what the shell loads: a plugin map name or a plugin reference
};

// A list that grows without throwing; a choice that finds no memory is left out.
class Choices {
public:
    Choices() = default;
    ~Choices() { delete[] items_; }
    Choices(const Choices&) = delete;
    Choices& operator=(const Choices&) = delete;

    Choice* Add() {
        if (count_ >= kMaxChoices) return nullptr;
        if (count_ == capacity_) {
            int capacity = capacity_ == 0 ? 16 : capacity_ * 2;
            Choice* items = new (std::nothrow) Choice[capacity];
            if (items == nullptr) return nullptr;
            if (count_ > 0) memcpy(items, items_, sizeof(Choice) * count_);
            delete[] items_;
            items_ = items;
            capacity_ = capacity;
        }
        Choice* choice = &items_[count_++];
        choice->text[0] = choice->name[0] = L'\0';
        return choice;
    }
    int Count() const { return count_; }
    const Choice& At(int index) const { return items_[index]; }
    Choice& At(int index) { return items_[index]; }
private:
    Choice* items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

// The number of characters of a WCHAR array.
template <size_t N>
constexpr int Room(const WCHAR (&)[N]) {
    return static_cast<int>(N);
}

void CopyText(WCHAR* buffer, int size, const WCHAR* text) {
    lstrcpynW(buffer, text != nullptr ? text : L"", size);
}

// Text of the code page widened as the platform reads it, cut to size
// characters with the terminator.
void Widen(WCHAR* buffer, int size, const char* text) {
    buffer[0] = L'\0';
    if (text == nullptr) return;
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, size) != 0) return;
    // Longer than the room: converted whole aside, then cut.
    const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    HANDLE heap = GetProcessHeap();
    WCHAR* whole = chars > 0 ? static_cast<WCHAR*>(HeapAlloc(heap, 0, chars * sizeof(WCHAR))) : nullptr;
    if (whole != nullptr && MultiByteToWideChar(CP_ACP, 0, text, -1, whole, chars) != 0)
        lstrcpynW(buffer, whole, size);
    else
        buffer[0] = L'\0';
    if (whole != nullptr) HeapFree(heap, 0, whole);
}

// The shell's checked load of a plugin library (corvane.exe's, for its own
// bar host library), by an ANSI or a wide name.
typedef HRESULT(WINAPI* ShellLoadPluginLibraryProc)(LPCSTR name, HMODULE* library);
typedef HRESULT(WINAPI* ShellLoadPluginLibraryWProc)(LPCWSTR name, HMODULE* library);

template <typename Proc>
Proc ShellExport(const char* name) {
    return reinterpret_cast<Proc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

// A menu item whose text shows every ampersand of text as itself.
void AppendItem(HMENU menu, UINT flags, UINT_PTR id, const WCHAR* text) {
    WCHAR shown[2 * kTitleRoom];
    int out = 0;
    for (const WCHAR* c = text; *c != L'\0' && out + 2 < Room(shown); ++c) {
        if (*c == L'&') shown[out++] = L'&';
        shown[out++] = *c;
    }
    shown[out] = L'\0';
    AppendMenuW(menu, flags | MF_STRING, id, shown);
}

// The plugin map's names, in the registry's order; the references they stand
// for go into references, so that the standard plugins they name are not
// offered twice.
void ReadPluginMap(Choices* names, Choices* references) {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kPluginMapPath) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        WCHAR name[260];
        WCHAR data[264];
        DWORD type = REG_NONE;
        LONG status = ReadValueAtW(key, index, name, Room(name), data, Room(data) - 1, nullptr, &type);
        if (status == ERROR_MORE_DATA) continue;  // a name or reference too long to load
        if (status != ERROR_SUCCESS) break;
        if (type != REG_SZ || name[0] == L'\0') continue;
        Choice* choice = names->Add();
        if (choice == nullptr) break;
        CopyText(choice->text, Room(choice->text), name);
        CopyText(choice->name, Room(choice->name), name);
        Choice* reference = references->Add();
        if (reference != nullptr) {
            CopyText(reference->text, Room(reference->text), name);
            CopyText(reference->name, Room(reference->name), data);
        }
    }
}

// A plugin library's name without its folder.
const WCHAR* FileNameOf(const WCHAR* path) {
    const WCHAR* name = path;
    for (const WCHAR* c = path; *c != L'\0'; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':') name = c + 1;
    }
    return name;
}

// The libraries whose plugins the menu offers: those the map's references
// name, then those in the shell's folder and in this library's; each file
// name once.
struct Library {
    WCHAR reference[264];  // what a plugin reference names it by
    WCHAR path[MAX_PATH];  // where to load it from, or empty for the shell's search
};

class Libraries {
public:
    ~Libraries() { delete[] items_; }
    int Count() const { return count_; }
    const Library& At(int index) const { return items_[index]; }
    void Add(const WCHAR* reference, const WCHAR* path) {
        if (reference[0] == L'\0') return;
        for (int i = 0; i < count_; ++i) {
            if (lstrcmpiW(FileNameOf(items_[i].reference), FileNameOf(reference)) == 0) return;
        }
        if (count_ == capacity_) {
            int capacity = capacity_ == 0 ? 16 : capacity_ * 2;
            if (capacity > kMaxChoices) return;
            Library* items = new (std::nothrow) Library[capacity];
            if (items == nullptr) return;
            if (count_ > 0) memcpy(items, items_, sizeof(Library) * count_);
            delete[] items_;
            items_ = items;
            capacity_ = capacity;
        }
        CopyText(items_[count_].reference, Room(items_[count_].reference), reference);
        CopyText(items_[count_].path, Room(items_[count_].path), path);
        ++count_;
    }

private:
    Library* items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

// The library part of each of the map's references.
void AddMappedLibraries(const Choices& references, Libraries* libraries) {
    for (int i = 0; i < references.Count(); ++i) {
        WCHAR library[264];
        CopyText(library, Room(library), references.At(i).name);
        WCHAR* comma = wcschr(library, L',');
        if (comma != nullptr) *comma = L'\0';
        libraries->Add(library, L"");
    }
}

// Every library in the folder of module, in the order of their names; the
// folder is read wide, so that it may be named in any script.
void AddLibrariesBeside(HMODULE module, Libraries* libraries) {
    WCHAR folder[MAX_PATH];
    DWORD length = GetModuleFileNameW(module, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    WCHAR* slash = wcsrchr(folder, L'\\');
    if (slash == nullptr) return;
    slash[1] = L'\0';
    WCHAR pattern[MAX_PATH];
    if (lstrlenW(folder) + 6 > Room(pattern)) return;
    lstrcpyW(pattern, folder);
    lstrcatW(pattern, L"*.dll");
    Choices names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        Choice* name = names.Add();
        if (name == nullptr) break;
        CopyText(name->name, Room(name->name), found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // In the order of their names, each taken once (marked in text): a
    // folder holds few libraries.
    for (int done = 0; done < names.Count(); ++done) {
        int least = -1;
        for (int i = 0; i < names.Count(); ++i) {
            if (names.At(i).text[0] != L'\0') continue;  // taken already
            if (least < 0 || lstrcmpiW(names.At(i).name, names.At(least).name) < 0) least = i;
        }
        if (least < 0) break;
        names.At(least).text[0] = L'+';
        WCHAR path[MAX_PATH];
        if (lstrlenW(folder) + lstrlenW(names.At(least).name) >= Room(path)) continue;
        lstrcpyW(path, folder);
        lstrcatW(path, names.At(least).name);
        libraries->Add(names.At(least).name, path);
    }
}

// While the menu lists the libraries' plugins, their code runs inside the
// bar's window procedure, which the platform may call from a place where it
// swallows a fault (Wine does, for a window procedure it calls back from
// its own code): the listing would stop halfway at every right-click, with
// the bar's menu never shown. A fault of the platform's kinds there is the
// shell's end instead, as anywhere else: its fault note blames the library
// and the shell comes back without it, also in the listing.
DWORD g_listingThread = 0;

bool IsFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return true;
    default:
        return false;
    }
}

LONG CALLBACK ListingFault(EXCEPTION_POINTERS* info) {
    if (info == nullptr || info->ExceptionRecord == nullptr || g_listingThread == 0 ||
        g_listingThread != GetCurrentThreadId() || !IsFault(info->ExceptionRecord->ExceptionCode))
        return EXCEPTION_CONTINUE_SEARCH;
    g_listingThread = 0;
    // The shell's own handling first: it notes the fault for its watcher.
    if (UnhandledExceptionFilter(info) == EXCEPTION_EXECUTE_HANDLER)
        TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

class ListingWatch {
public:
    ListingWatch() : handler_(AddVectoredExceptionHandler(1, ListingFault)) {
        g_listingThread = GetCurrentThreadId();
    }
    ~ListingWatch() {
        g_listingThread = 0;
        if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
    }
    ListingWatch(const ListingWatch&) = delete;
    ListingWatch& operator=(const ListingWatch&) = delete;

private:
    void* handler_;
};

// True when the plugin map offers this library's plugin already, under a
// name that is its very title: a mapped library's plugins are listed by
// their titles like any others, but the same text twice is no choice.
bool MappedUnderItsTitle(const Choices& mapped, const WCHAR* reference, const WCHAR* title) {
    for (int i = 0; i < mapped.Count(); ++i) {
        if (lstrcmpiW(mapped.At(i).name, reference) == 0 && lstrcmpiW(mapped.At(i).text, title) == 0)
            return true;
    }
    return false;
}

// Each library asked for its plugins: every index below kPluginIndices that
// DllGetObject makes an object for is offered by the object's title. The
// objects are released again at once, never attached; a plugin the map
// offers under that very title is not offered twice.
void ReadLibraryPlugins(const Libraries& libraries, const Choices& mapped, Choices* choices) {
    // Loaded only as the shell loads a plugin's library: its folders, its
    // refusals, and never one it left out after a fault. A shell without
    // the export lists no library's plugins.
    ShellLoadPluginLibraryWProc loadWide =
        ShellExport<ShellLoadPluginLibraryWProc>("ShellLoadPluginLibraryW");
    ShellLoadPluginLibraryProc load =
        ShellExport<ShellLoadPluginLibraryProc>("ShellLoadPluginLibrary");
    if (loadWide == nullptr && load == nullptr) return;
    ListingWatch watch;
    for (int l = 0; l < libraries.Count(); ++l) {
        const Library& entry = libraries.At(l);
        const WCHAR* name = entry.path[0] != L'\0' ? entry.path : entry.reference;
        HMODULE library = nullptr;
        HRESULT loaded = E_FAIL;
        if (loadWide != nullptr) {
            loaded = loadWide(name, &library);
        } else {
            char ansi[2 * MAX_PATH];
            if (WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, sizeof(ansi), nullptr, nullptr) != 0)
                loaded = load(ansi, &library);
        }
        if (FAILED(loaded) || library == nullptr) continue;
        DllGetObjectProc getObject = reinterpret_cast<DllGetObjectProc>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllGetObject")));
        for (LONG index = 0; getObject != nullptr && index < kPluginIndices; ++index) {
            ShellPlugin* plugin = nullptr;
            if (FAILED(getObject(index, &plugin)) || plugin == nullptr) continue;
            char ansiTitle[kTitleRoom] = "";
            if (FAILED(plugin->GetTitle(ansiTitle, sizeof(ansiTitle)))) ansiTitle[0] = '\0';
            ansiTitle[sizeof(ansiTitle) - 1] = '\0';
            plugin->Release();
            WCHAR title[kTitleRoom];
            Widen(title, Room(title), ansiTitle);
            WCHAR reference[kNameRoom];
            if (lstrlenW(entry.reference) + 12 >= Room(reference)) break;
            wsprintfW(reference, L"%s,%ld", entry.reference, static_cast<long>(index));
            if (MappedUnderItsTitle(mapped, reference, title[0] != L'\0' ? title : reference))
                continue;
            Choice* choice = choices->Add();
            if (choice == nullptr) break;
            CopyText(choice->text, Room(choice->text), title[0] != L'\0' ? title : reference);
            CopyText(choice->name, Room(choice->name), reference);
        }
        FreeLibrary(library);
    }
}

void GiveFrontBack(HWND previous) {
    if (previous != nullptr && IsWindow(previous) && previous != GetForegroundWindow())
        SetForegroundWindow(previous);
}

// Titles made apart: where several plugins share one, each gets its place
// among them, left to right ("Label (1)", "Label (2)").
void NamesApart(WCHAR (*titles)[kTitleRoom], int count) {
    for (int i = 0; i < count; ++i) {
        int same = 0, place = 0;
        for (int j = 0; j < count; ++j) {
            if (lstrcmpiW(titles[j], titles[i]) != 0) continue;
            ++same;
            if (j < i) ++place;
        }
        if (same < 2) continue;
        // Told apart only once all are counted: marked afterwards.
        titles[i][kTitleRoom - 1] = static_cast<WCHAR>(place + 1);
    }
    for (int i = 0; i < count; ++i) {
        int place = titles[i][kTitleRoom - 1];
        titles[i][kTitleRoom - 1] = L'\0';
        if (place == 0) continue;
        WCHAR suffix[16];
        wsprintfW(suffix, L" (%d)", place);
        int room = kTitleRoom - lstrlenW(suffix) - 1;
        if (lstrlenW(titles[i]) > room) titles[i][room] = L'\0';
        lstrcatW(titles[i], suffix);
    }
}

// The edge a bar is at, as its menu names it.
const WCHAR* EdgeName(UINT edge) {
    return edge == ABE_BOTTOM ? L"bottom" : L"top";
}

// True when the shell's records carry their wide forms.
bool ShellHasWideRecords() {
    ShellGetVersionProc version = ShellExport<ShellGetVersionProc>("ShellGetVersion");
    DWORD revision = 1;
    return version != nullptr && SUCCEEDED(version(nullptr, &revision)) &&
           revision >= CORVANE_WIDE_TEXT_REVISION;
}

}  // namespace

void Bar::NameOf(int index, WCHAR* buffer, int size) {
    buffer[0] = L'\0';
    if (index < 0 || index >= count_ || entries_[index].record == nullptr) return;
    PluginRecord* record = entries_[index].record;
    // Its title in any script, else the one of the code page.
    WCHAR title[kTitleRoom] = L"";
    if (record->plugin->HandleMessage(PLUGIN_MSG_TITLEW, kTitleRoom,
                                      reinterpret_cast<LPARAM>(title)) == 0)
        title[0] = L'\0';
    title[kTitleRoom - 1] = L'\0';
    if (title[0] == L'\0') {
        char ansi[kTitleRoom] = "";
        if (FAILED(record->plugin->GetTitle(ansi, sizeof(ansi)))) ansi[0] = '\0';
        ansi[sizeof(ansi) - 1] = '\0';
        Widen(title, kTitleRoom, ansi);
    }
    if (title[0] == L'\0') {
        const WCHAR* wide = ShellHasWideRecords() ? PluginRecordWide(record)->name : nullptr;
        if (wide != nullptr)
            CopyText(title, kTitleRoom, wide);
        else
            Widen(title, kTitleRoom, record->name);
    }
    CopyText(buffer, size, title);
}

namespace {

// A plugin of this bar or another, as the menu found it: checked again
// before it is acted on, since the menu runs a message loop.
struct Listed {
    Bar* bar;
    PluginRecord* record;
    WCHAR text[kTitleRoom + 32];
};

}  // namespace

void Bar::ShowMenu(POINT at) {
    HWND previous = GetForegroundWindow();
    {
        Hold hold(this);
        ShellLoadPluginProc loadPlugin = ShellExport<ShellLoadPluginProc>("ShellLoadPlugin");
        ShellLoadPluginWProc loadPluginW = ShellExport<ShellLoadPluginWProc>("ShellLoadPluginW");
        ShellUnloadPluginProc unloadPlugin =
            ShellExport<ShellUnloadPluginProc>("ShellUnloadPlugin");
        ShellOpenHostProc openHost = ShellExport<ShellOpenHostProc>("ShellOpenHost");
        ShellMovePluginProc movePlugin = ShellExport<ShellMovePluginProc>("ShellMovePlugin");

        Choices adds, references;
        ReadPluginMap(&adds, &references);
        int mappedCount = adds.Count();
        Libraries libraries;
        AddMappedLibraries(references, &libraries);
        AddLibrariesBeside(GetModuleHandleA(nullptr), &libraries);
        AddLibrariesBeside(VarnetModule(), &libraries);
        ReadLibraryPlugins(libraries, references, &adds);

        // This bar's plugins as they are now, named apart; and those of the
        // other bars, which can be brought here.
        int own = count_ < kMaxChoices ? count_ : kMaxChoices;
        Bar* others[kMostBars];
        int otherCount = 0;
        if (movePlugin != nullptr) ListBars(this, others, &otherCount, kMostBars);
        Listed* listed = new (std::nothrow) Listed[kMaxChoices];
        int listedCount = 0;
        WCHAR(*titles)[kTitleRoom] = new (std::nothrow) WCHAR[kMaxChoices][kTitleRoom];
        if (listed == nullptr || titles == nullptr) own = otherCount = 0;
        for (int i = 0; i < own && !dead_; ++i) NameOf(i, titles[i], kTitleRoom);
        if (own > 0) NamesApart(titles, own);
        for (int i = 0; i < own && !dead_; ++i) {
            listed[listedCount].bar = this;
            listed[listedCount].record = entries_[i].record;
            CopyText(listed[listedCount].text, Room(listed[listedCount].text), titles[i]);
            ++listedCount;
        }
        const int ownCount = listedCount;
        for (int b = 0; b < otherCount && !dead_; ++b) {
            Bar* other = others[b];
            int shown = other->count_ < kMaxChoices - listedCount ? other->count_
                                                                   : kMaxChoices - listedCount;
            for (int i = 0; i < shown && i < other->count_; ++i)
                other->NameOf(i, titles[i], kTitleRoom);
            if (shown > 0) NamesApart(titles, shown);
            // Bars at one edge are told apart by their place in the list.
            int sameEdge = 0, before = 0;
            for (int k = 0; k < otherCount; ++k) {
                if (others[k]->dock_.edge != other->dock_.edge) continue;
                ++sameEdge;
                if (k < b) ++before;
            }
            for (int i = 0; i < shown && i < other->count_; ++i) {
                Listed& item = listed[listedCount++];
                item.bar = other;
                item.record = other->entries_[i].record;
                if (sameEdge > 1)
                    wsprintfW(item.text, L"%s (%s bar %d)", titles[i], EdgeName(other->dock_.edge),
                              before + 1);
                else
                    wsprintfW(item.text, L"%s (%s bar)", titles[i], EdgeName(other->dock_.edge));
            }
        }
        delete[] titles;

        HMENU menu = CreatePopupMenu();
        HMENU addMenu = CreatePopupMenu();
        HMENU removeMenu = CreatePopupMenu();
        HMENU leftMenu = CreatePopupMenu();
        HMENU rightMenu = CreatePopupMenu();
        HMENU bringMenu = CreatePopupMenu();
        if (menu != nullptr && addMenu != nullptr && removeMenu != nullptr && leftMenu != nullptr &&
            rightMenu != nullptr && bringMenu != nullptr) {
            UINT addFlags = loadPlugin != nullptr || loadPluginW != nullptr ? 0 : MF_GRAYED;
            for (int i = 0; i < adds.Count(); ++i) {
                if (i == mappedCount && i > 0) AppendMenuA(addMenu, MF_SEPARATOR, 0, nullptr);
                AppendItem(addMenu, addFlags, kAddBase + i, adds.At(i).text);
            }
            UINT removeFlags = unloadPlugin != nullptr ? 0 : MF_GRAYED;
            UINT moveFlags = movePlugin != nullptr ? 0 : MF_GRAYED;
            for (int i = 0; i < ownCount; ++i) {
                if (listed[i].record == nullptr) continue;
                AppendItem(removeMenu, removeFlags, kRemoveBase + i, listed[i].text);
                if (i > 0) AppendItem(leftMenu, moveFlags, kLeftBase + i, listed[i].text);
                if (i + 1 < ownCount) AppendItem(rightMenu, moveFlags, kRightBase + i, listed[i].text);
            }
            for (int i = ownCount; i < listedCount; ++i) {
                if (listed[i].record == nullptr) continue;
                AppendItem(bringMenu, moveFlags, kBringBase + i, listed[i].text);
            }
            // A shell without an export the submenu needs grays it.
            auto appendSubmenu = [&](HMENU* sub, const char* text, bool usable) {
                AppendMenuA(menu,
                            MF_POPUP | (usable && GetMenuItemCount(*sub) > 0 ? 0 : MF_GRAYED),
                            reinterpret_cast<UINT_PTR>(*sub), text);
                *sub = nullptr;  // the menu owns it now
            };
            AppendMenuA(menu, MF_POPUP | (adds.Count() > 0 ? 0 : MF_GRAYED),
                        reinterpret_cast<UINT_PTR>(addMenu), "&Add Plugin");
            addMenu = nullptr;
            appendSubmenu(&removeMenu, "&Remove Plugin", true);
            appendSubmenu(&leftMenu, "Move Plugin &Left", movePlugin != nullptr);
            appendSubmenu(&rightMenu, "Move Plugin Ri&ght", movePlugin != nullptr);
            appendSubmenu(&bringMenu, "Bring Plugin &Here", movePlugin != nullptr);
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING | (openHost != nullptr ? 0 : MF_GRAYED), kNewBarCommand,
                        "New &Bar");
            AppendMenuA(menu,
                        MF_STRING | (ShellExport<ShellCloseHostProc>("ShellCloseHost") != nullptr
                                         ? 0
                                         : MF_GRAYED),
                        kCloseBarCommand, "&Close Bar...");
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING | (autoHide_ ? MF_CHECKED : 0), kAutoHideCommand,
                        "A&uto-hide");

            UINT command = 0;
            if (!dead_) {
                // The menu closes on a click elsewhere only when its owner
                // is in front; the window that was is given the front back.
                SetForegroundWindow(window_);
                UINT align = dock_.edge == ABE_TOP ? TPM_TOPALIGN : TPM_BOTTOMALIGN;
                // A bar that hides stays in sight while its menu is open.
                ++menus_;
                RevealNow();
                command = static_cast<UINT>(TrackPopupMenu(
                    menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY | TPM_LEFTALIGN | align,
                    at.x, at.y, 0, window_, nullptr));
                if (menus_ > 0) --menus_;
                if (window_ != nullptr) ::PostMessageA(window_, WM_NULL, 0, 0);
                // The front goes back before the choice is acted on, so that
                // what it opens or closes finds the user's window in front.
                GiveFrontBack(previous);
            }

            // The plugin chosen, if it is still where the menu found it.
            auto chosenPlugin = [&](UINT base) -> PluginRecord* {
                if (command < base || command >= base + static_cast<UINT>(listedCount)) return nullptr;
                const Listed& item = listed[command - base];
                Bar* bars[kMostBars + 1];
                int live = 0;
                ListBars(nullptr, bars, &live, kMostBars + 1);
                for (int i = 0; i < live; ++i) {
                    if (bars[i] == item.bar && item.bar->FindEntry(item.record) >= 0)
                        return item.record;
                }
                return nullptr;
            };
            // The next plugin in that direction that shows, or the next one.
            auto neighbour = [&](int from, int step) {
                for (int i = from + step; i >= 0 && i < count_; i += step) {
                    if (entries_[i].bounds.right > entries_[i].bounds.left) return i;
                }
                return from + step;
            };

            if (dead_) {
                command = 0;
            } else if (command == kNewBarCommand) {
                PluginHost* made = nullptr;
                openHost(&made);
            } else if (command == kCloseBarCommand) {
                AskToClose();
            } else if (command == kAutoHideCommand) {
                SetAutoHide(!autoHide_, true);
            } else if (command >= kAddBase && command < kAddBase + static_cast<UINT>(adds.Count())) {
                const Choice& chosen = adds.At(static_cast<int>(command - kAddBase));
                HRESULT loaded = E_FAIL;
                if (loadPluginW != nullptr) {
                    loaded = loadPluginW(this, chosen.name, 0);
                } else {
                    // A shell of an older revision reads names of the code page.
                    char name[2 * kNameRoom];
                    if (WideCharToMultiByte(CP_ACP, 0, chosen.name, -1, name, sizeof(name), nullptr,
                                            nullptr) != 0)
                        loaded = loadPlugin(this, name, 0);
                }
                if (FAILED(loaded) && !dead_) ShowLoadError(window_, chosen.name, loaded);
            } else if (PluginRecord* record = chosenPlugin(kRemoveBase)) {
                unloadPlugin(record->plugin);
            } else if (PluginRecord* record = chosenPlugin(kLeftBase)) {
                int from = FindEntry(record);
                if (from > 0) movePlugin(record->plugin, this, neighbour(from, -1));
            } else if (PluginRecord* record = chosenPlugin(kRightBase)) {
                int from = FindEntry(record);
                if (from >= 0 && from + 1 < count_)
                    movePlugin(record->plugin, this, neighbour(from, 1));
            } else if (PluginRecord* record = chosenPlugin(kBringBase)) {
                movePlugin(record->plugin, this, -1);
            }
        }
        for (HMENU left : {menu, addMenu, removeMenu, leftMenu, rightMenu, bringMenu})
            if (left != nullptr) DestroyMenu(left);
        delete[] listed;
    }
}

void Bar::AskToClose() {
    ShellCloseHostProc closeHost = ShellExport<ShellCloseHostProc>("ShellCloseHost");
    if (closeHost == nullptr) return;
    int answer = MessageBoxA(window_, kCloseQuestion, kCloseCaption,
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer != IDYES || dead_) return;
    // Forgotten for good: its own settings go first, so that the shell can
    // delete the whole key.
    if (autoHide_ || rows_ > 1) {
        const bool hides = autoHide_;
        const LONG rows = rows_;
        autoHide_ = false;
        rows_ = 1;
        SaveSettings();
        autoHide_ = hides;
        rows_ = rows;
    }
    closeHost(this);
}
