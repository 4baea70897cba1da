// The bar's own menu: plugins to add (the plugin map's names, then the
// plugins of the map's libraries and of the libraries beside the shell, by
// their titles), this bar's plugins to remove, a new bar, and
// closing this bar after asking. It acts only through the functions
// corvane.exe exports, as a plugin would.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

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

const char kCloseCaption[] = "Close Bar";
const char kCloseQuestion[] =
    "Close this bar?\n\nIts plugins and its place on the screen are forgotten for good.";

struct Choice {
    char text[160];  // what the menu shows
    char name[264];  // what the shell loads: a plugin map name or a plugin reference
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
        choice->text[0] = choice->name[0] = '\0';
        return choice;
    }
    int Count() const { return count_; }
    const Choice& At(int index) const { return items_[index]; }
    Choice& At(int index) { return items_[index]; }
    bool HasReference(const char* reference) const {
        for (int i = 0; i < count_; ++i) {
            if (lstrcmpiA(items_[i].name, reference) == 0) return true;
        }
        return false;
    }

private:
    Choice* items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

void CopyText(char* buffer, size_t size, const char* text) {
    lstrcpynA(buffer, text != nullptr ? text : "", static_cast<int>(size));
}

// The shell's checked load of a plugin library (corvane.exe's, for its own
// bar host library).
typedef HRESULT(WINAPI* ShellLoadPluginLibraryProc)(LPCSTR name, HMODULE* library);

template <typename Proc>
Proc ShellExport(const char* name) {
    return reinterpret_cast<Proc>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name)));
}

// A menu item whose text shows every ampersand of text as itself.
void AppendItem(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    char shown[2 * sizeof(Choice::text)];
    size_t out = 0;
    for (const char* c = text; *c != '\0' && out + 2 < sizeof(shown); ++c) {
        if (*c == '&') shown[out++] = '&';
        shown[out++] = *c;
    }
    shown[out] = '\0';
    AppendMenuA(menu, flags | MF_STRING, id, shown);
}

// The plugin map's names, in the registry's order; the references they stand
// for go into references, so that the standard plugins they name are not
// offered twice.
void ReadPluginMap(Choices* names, Choices* references) {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kPluginMapPath) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        char name[260];
        char data[264];
        DWORD type = REG_NONE;
        LONG status =
            ReadValueAt(key, index, name, sizeof(name), data, sizeof(data) - 1, nullptr, &type);
        if (status == ERROR_MORE_DATA) continue;  // a name or reference too long to load
        if (status != ERROR_SUCCESS) break;
        if (type != REG_SZ || name[0] == '\0') continue;
        Choice* choice = names->Add();
        if (choice == nullptr) break;
        CopyText(choice->text, sizeof(choice->text), name);
        CopyText(choice->name, sizeof(choice->name), name);
        Choice* reference = references->Add();
        if (reference != nullptr)
            CopyText(reference->name, sizeof(reference->name), data);
    }
}

// A plugin library's name without its folder.
const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    }
    return name;
}

// The libraries whose plugins the menu offers: those the map's references
// name, then those in the shell's folder and in this library's; each file
// name once.
struct Library {
    char reference[264];  // what a plugin reference names it by
    char path[MAX_PATH];  // where to load it from, or empty for the shell's search
};

class Libraries {
public:
    ~Libraries() { delete[] items_; }
    int Count() const { return count_; }
    const Library& At(int index) const { return items_[index]; }
    void Add(const char* reference, const char* path) {
        if (reference[0] == '\0') return;
        for (int i = 0; i < count_; ++i) {
            if (lstrcmpiA(FileNameOf(items_[i].reference), FileNameOf(reference)) == 0) return;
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
        CopyText(items_[count_].reference, sizeof(Library::reference), reference);
        CopyText(items_[count_].path, sizeof(Library::path), path);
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
        char library[264];
        CopyText(library, sizeof(library), references.At(i).name);
        char* comma = strchr(library, ',');
        if (comma != nullptr) *comma = '\0';
        libraries->Add(library, "");
    }
}

// Every library in the folder of module, in the order of their names.
void AddLibrariesBeside(HMODULE module, Libraries* libraries) {
    char folder[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, folder, sizeof(folder));
    if (length == 0 || length >= sizeof(folder)) return;
    char* slash = strrchr(folder, '\\');
    if (slash == nullptr) return;
    slash[1] = '\0';
    char pattern[MAX_PATH];
    if (lstrlenA(folder) + 6 > static_cast<int>(sizeof(pattern))) return;
    wsprintfA(pattern, "%s*.dll", folder);
    Choices names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        Choice* name = names.Add();
        if (name == nullptr) break;
        CopyText(name->name, sizeof(name->name), found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // In the order of their names, each taken once (marked in text): a
    // folder holds few libraries.
    for (int done = 0; done < names.Count(); ++done) {
        int least = -1;
        for (int i = 0; i < names.Count(); ++i) {
            if (names.At(i).text[0] != '\0') continue;  // taken already
            if (least < 0 || lstrcmpiA(names.At(i).name, names.At(least).name) < 0) least = i;
        }
        if (least < 0) break;
        names.At(least).text[0] = '+';
        char path[MAX_PATH];
        if (lstrlenA(folder) + lstrlenA(names.At(least).name) >= static_cast<int>(sizeof(path)))
            continue;
        wsprintfA(path, "%s%s", folder, names.At(least).name);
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

// Each library asked for its plugins: every index below kPluginIndices that
// DllGetObject makes an object for is offered by the object's title. The
// objects are released again at once, never attached; a reference the map
// names already is not offered twice.
void ReadLibraryPlugins(const Libraries& libraries, const Choices& mapped, Choices* choices) {
    // Loaded only as the shell loads a plugin's library: its folders, its
    // refusals, and never one it left out after a fault. A shell without
    // the export lists no library's plugins.
    ShellLoadPluginLibraryProc load =
        ShellExport<ShellLoadPluginLibraryProc>("ShellLoadPluginLibrary");
    if (load == nullptr) return;
    ListingWatch watch;
    for (int l = 0; l < libraries.Count(); ++l) {
        const Library& entry = libraries.At(l);
        HMODULE library = nullptr;
        if (FAILED(load(entry.path[0] != '\0' ? entry.path : entry.reference, &library)) ||
            library == nullptr)
            continue;
        DllGetObjectProc getObject = reinterpret_cast<DllGetObjectProc>(
            reinterpret_cast<void*>(GetProcAddress(library, "DllGetObject")));
        for (LONG index = 0; getObject != nullptr && index < kPluginIndices; ++index) {
            ShellPlugin* plugin = nullptr;
            if (FAILED(getObject(index, &plugin)) || plugin == nullptr) continue;
            char title[sizeof(Choice::text)] = "";
            if (FAILED(plugin->GetTitle(title, sizeof(title)))) title[0] = '\0';
            title[sizeof(title) - 1] = '\0';
            plugin->Release();
            char reference[sizeof(Choice::name)];
            if (lstrlenA(entry.reference) + 12 >= static_cast<int>(sizeof(reference))) break;
            wsprintfA(reference, "%s,%ld", entry.reference, static_cast<long>(index));
            if (mapped.HasReference(reference)) continue;
            Choice* choice = choices->Add();
            if (choice == nullptr) break;
            CopyText(choice->text, sizeof(choice->text), title[0] != '\0' ? title : reference);
            CopyText(choice->name, sizeof(choice->name), reference);
        }
        FreeLibrary(library);
    }
}

void GiveFrontBack(HWND previous) {
    if (previous != nullptr && IsWindow(previous) && previous != GetForegroundWindow())
        SetForegroundWindow(previous);
}

}  // namespace

void Bar::ShowMenu(POINT at) {
    HWND previous = GetForegroundWindow();
    {
        Hold hold(this);
        ShellLoadPluginProc loadPlugin = ShellExport<ShellLoadPluginProc>("ShellLoadPlugin");
        ShellUnloadPluginProc unloadPlugin =
            ShellExport<ShellUnloadPluginProc>("ShellUnloadPlugin");
        ShellOpenHostProc openHost = ShellExport<ShellOpenHostProc>("ShellOpenHost");

        Choices adds, references;
        ReadPluginMap(&adds, &references);
        int mappedCount = adds.Count();
        Libraries libraries;
        AddMappedLibraries(references, &libraries);
        AddLibrariesBeside(GetModuleHandleA(nullptr), &libraries);
        AddLibrariesBeside(VarnetModule(), &libraries);
        ReadLibraryPlugins(libraries, references, &adds);

        // This bar's plugins as they are now; the choice is checked against
        // the bar again afterwards, since the menu runs a message loop.
        int removable = count_ < kMaxChoices ? count_ : kMaxChoices;
        PluginRecord** records = new (std::nothrow) PluginRecord*[removable > 0 ? removable : 1];
        if (records == nullptr) removable = 0;
        for (int i = 0; i < removable; ++i) records[i] = entries_[i].record;

        HMENU menu = CreatePopupMenu();
        HMENU addMenu = CreatePopupMenu();
        HMENU removeMenu = CreatePopupMenu();
        if (menu != nullptr && addMenu != nullptr && removeMenu != nullptr) {
            UINT addFlags = loadPlugin != nullptr ? 0 : MF_GRAYED;
            for (int i = 0; i < adds.Count(); ++i) {
                if (i == mappedCount && i > 0) AppendMenuA(addMenu, MF_SEPARATOR, 0, nullptr);
                AppendItem(addMenu, addFlags, kAddBase + i, adds.At(i).text);
            }
            UINT removeFlags = unloadPlugin != nullptr ? 0 : MF_GRAYED;
            for (int i = 0; i < removable; ++i) {
                char title[sizeof(Choice::text)] = "";
                PluginRecord* record = records[i];
                if (record == nullptr || dead_) continue;
                if (FAILED(record->plugin->GetTitle(title, sizeof(title)))) title[0] = '\0';
                if (dead_) break;
                title[sizeof(title) - 1] = '\0';
                if (title[0] == '\0') CopyText(title, sizeof(title), record->name);
                AppendItem(removeMenu, removeFlags, kRemoveBase + i, title);
            }
            AppendMenuA(menu, MF_POPUP | (adds.Count() > 0 ? 0 : MF_GRAYED),
                        reinterpret_cast<UINT_PTR>(addMenu), "&Add Plugin");
            addMenu = nullptr;  // the menu owns it now
            AppendMenuA(menu, MF_POPUP | (GetMenuItemCount(removeMenu) > 0 ? 0 : MF_GRAYED),
                        reinterpret_cast<UINT_PTR>(removeMenu), "&Remove Plugin");
            removeMenu = nullptr;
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
                HRESULT loaded = loadPlugin(this, chosen.name, 0);
                if (FAILED(loaded) && !dead_) ShowLoadError(window_, chosen.name, loaded);
            } else if (command >= kRemoveBase &&
                       command < kRemoveBase + static_cast<UINT>(removable)) {
                PluginRecord* record = records[command - kRemoveBase];
                if (FindEntry(record) >= 0) unloadPlugin(record->plugin);
            }
        }
        if (menu != nullptr) DestroyMenu(menu);
        if (addMenu != nullptr) DestroyMenu(addMenu);
        if (removeMenu != nullptr) DestroyMenu(removeMenu);
        delete[] records;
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
    if (autoHide_) {
        autoHide_ = false;
        SaveSettings();
        autoHide_ = true;
    }
    closeHost(this);
}
