#include "moskin/start_menu.h"

#include <shellapi.h>
#include <string.h>

#include "core/config_map.h"
#include "core/pointer_messages.h"
#include "core/registry_read.h"
#include "core/scoped.h"
#include "moskin/chrome.h"
#include "moskin/launch_merge.h"
#include "moskin/launch_run.h"
#include "moskin/paint.h"
#include "moskin/shell_icons.h"
#include "moskin/shell_link.h"

namespace {

// Item ids above those of the tree's items.
const UINT kRunCommand = 0xFF01;
const UINT kLogOffCommand = 0xFF02;
const UINT kShutDownCommand = 0xFF03;
const UINT kSearchCommand = 0xFF04;
// Tree commands get ids 1 to 0xFF00, so the last one still lies just below kRunCommand.
const int kMostItems = 0xFF00;

const char kEmpty[] = "(Empty)";

// The entries the menu shows in places of their own.
const char* const kPlacedEntries[] = {"Start", "Common Start", "Programs", "Common Programs",
                                      "Quick Launch"};

// The standard entries' texts and icons; others show their name and a folder.
struct Standard {
    const char* name;
    const char* text;
    ShellIcon icon;
};
// The letters marked with & differ from each other and from those of Programs, Run, Log Off and
// Shut Down; a new entry needs a free letter to keep one key for one item.
const Standard kStandard[] = {
    {"Documents", "&Documents", SHELL_ICON_DOCUMENTS},
    {"Favorites", "F&avorites", SHELL_ICON_FAVORITES},
    {"Settings", "&Settings", SHELL_ICON_SETTINGS},
    {"Drives", "Dri&ves", SHELL_ICON_COMPUTER},
};

// The space between an item's icon and its text, a quarter of the icon.
int IconTextGap() {
    return SmallIconSize() / 4;
}

bool SameName(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

// The value names of the configuration's Launch key, in its order, each
// visited; false when the key cannot be read.
template <typename Visit>
bool VisitConfiguredEntries(Visit visit) {
    ScopedKey key;
    if (key.Open(HKEY_CURRENT_USER, kLaunchPath) != ERROR_SUCCESS) return false;
    for (DWORD index = 0;; ++index) {
        char name[MAX_PATH];
        LONG status = ReadValueAt(key, index, name, sizeof(name), nullptr, 0);
        if (status == ERROR_MORE_DATA) continue;  // a name too long to be an entry's
        if (status != ERROR_SUCCESS) break;
        visit(name);
    }
    // A key that opens but has no values also gives true, so Build does not fall back to the
    // standard entries for it.
    return true;
}

}  // namespace

// A missing tree reads like a missing folder, so Build still gives a menu with the last three
// commands.
const LaunchNode* StartMenu::Find(LPCSTR name) const {
    LaunchNode* node = nullptr;
    if (tree_ == nullptr || FAILED(tree_->Find(name, &node))) return nullptr;
    return node;
}

namespace {

// A text of the code page, widened; cut to fit.
struct Widened {
    explicit Widened(LPCSTR ansi) {
        if (MultiByteToWideChar(CP_ACP, 0, ansi != nullptr ? ansi : "", -1, text, 2 * MAX_PATH + 2) == 0)
            text[0] = 0;
    }
    WCHAR text[2 * MAX_PATH + 2];
};

}  // namespace

bool StartMenu::InsertItem(HMENU menu, int at, LPCSTR text, UINT id, HMENU submenu, HICON icon) {
    return InsertItem(menu, at, Widened(text).text, id, submenu, icon);
}

HMENU StartMenu::AddFolder(HMENU menu, int at, LPCSTR text, const LaunchNode* first,
                           const LaunchNode* second, HICON icon) {
    return AddFolder(menu, at, Widened(text).text, first, second, icon);
}

bool StartMenu::InsertItem(HMENU menu, int at, LPCWSTR text, UINT id, HMENU submenu, HICON icon) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_STRING | MIIM_BITMAP | MIIM_DATA | (submenu != nullptr ? MIIM_SUBMENU : MIIM_ID);
    item.wID = id;
    item.hSubMenu = submenu;
    item.dwTypeData = const_cast<LPWSTR>(text);
    // The icon is drawn when the item shows (WM_DRAWITEM), not made now.
    item.hbmpItem = HBMMENU_CALLBACK;
    item.dwItemData = reinterpret_cast<ULONG_PTR>(icon);
    return InsertMenuItemW(menu, at < 0 ? GetMenuItemCount(menu) : at, TRUE, &item) != FALSE;
}

HMENU StartMenu::AddFolder(HMENU menu, int at, LPCWSTR text, const LaunchNode* first,
                           const LaunchNode* second, HICON icon) {
    HMENU submenu = CreatePopupMenu();
    if (submenu == nullptr) return nullptr;
    if (!popups_.Append({submenu, first, second, false})) {
        DestroyMenu(submenu);
        return nullptr;
    }
    if (!InsertItem(menu, at, text, 0, submenu, icon)) {
        popups_.Remove(popups_.Count() - 1);
        DestroyMenu(submenu);
        return nullptr;
    }
    return submenu;
}

bool StartMenu::AddEntries(HMENU menu, const LaunchNode* first, const LaunchNode* second) {
    const LaunchNode* a = first != nullptr ? first->firstChild : nullptr;
    const LaunchNode* b = second != nullptr ? second->firstChild : nullptr;
    int added = 0;
    MergeSiblings(a, b, [&](const MergedEntry& entry) {
        // Each name as the tree holds it, in any script.
        WCHAR name[MAX_PATH];
        WideOrAnsi(LaunchNodeWide(entry.node)->name, entry.node->name, name, MAX_PATH);
        WCHAR text[2 * MAX_PATH + 2];
        MenuItemText(name, text, 2 * MAX_PATH + 2);
        if (entry.node->isFolder) {
            HICON icon = entry.node->smallIcon != nullptr ? entry.node->smallIcon
                                                         : SmallShellIcon(SHELL_ICON_FOLDER);
            if (AddFolder(menu, -1, text, entry.node, entry.other, icon) != nullptr) ++added;
            return true;
        }
        if (commands_.Count() >= kMostItems || !commands_.Append(entry.node)) return false;
        HICON icon = entry.node->smallIcon != nullptr ? entry.node->smallIcon
                                                     : SmallShellIcon(SHELL_ICON_DOCUMENT);
        if (InsertItem(menu, -1, text, static_cast<UINT>(commands_.Count()), nullptr, icon))
            ++added;
        return true;
    });
    return added > 0;
}

HMENU StartMenu::Build(ShellTree* tree) {
    Discard();
    tree_ = tree;
    top_ = CreatePopupMenu();
    if (top_ == nullptr) return nullptr;
    // The user's and all users' start menu files, then the entries.
    if (AddEntries(top_, Find("Start"), Find("Common Start")))
        AppendMenuA(top_, MF_SEPARATOR, 0, nullptr);
    bool programs = false;
    const int entriesAt = GetMenuItemCount(top_);
    auto addEntry = [&](const char* name) {
        for (const char* placed : kPlacedEntries) {
            if (!SameName(name, placed)) continue;
            programs = programs || SameName(name, "Programs") || SameName(name, "Common Programs");
            return;
        }
        char text[2 * MAX_PATH + 2];
        MenuItemText(name, text, sizeof(text));
        HICON icon = SmallShellIcon(SHELL_ICON_FOLDER);
        for (const Standard& standard : kStandard) {
            if (!SameName(name, standard.name)) continue;
            lstrcpynA(text, standard.text, sizeof(text));
            icon = SmallShellIcon(standard.icon);
        }
        AddFolder(top_, -1, text, Find(name), nullptr, icon);
    };
    if (!VisitConfiguredEntries(addEntry)) {
        // Without a readable configuration: the standard entries the tree has.
        for (const Standard& standard : kStandard)
            if (Find(standard.name) != nullptr) addEntry(standard.name);
        programs = Find("Programs") != nullptr || Find("Common Programs") != nullptr;
    }
    // Programs first among the entries, as users know it.
    if (programs)
        programs_ = AddFolder(top_, entriesAt, "&Programs", Find("Programs"),
                              Find("Common Programs"), SmallShellIcon(SHELL_ICON_PROGRAMS));
    if (GetMenuItemCount(top_) > 0) AppendMenuA(top_, MF_SEPARATOR, 0, nullptr);
    // No letter of its own: every key that no item takes opens the search.
    InsertItem(top_, -1, "Search...", kSearchCommand, nullptr, SmallShellIcon(SHELL_ICON_SEARCH));
    InsertItem(top_, -1, "&Run...", kRunCommand, nullptr, SmallShellIcon(SHELL_ICON_RUN));
    AppendMenuA(top_, MF_SEPARATOR, 0, nullptr);
    InsertItem(top_, -1, "&Log Off...", kLogOffCommand, nullptr, SmallShellIcon(SHELL_ICON_LOG_OFF));
    InsertItem(top_, -1, "Sh&ut Down...", kShutDownCommand, nullptr,
               SmallShellIcon(SHELL_ICON_SHUT_DOWN));
    return top_;
}

// True also for a submenu filled before; false for a menu not in popups_, such as the top one,
// whose message is then left to the owner.
bool StartMenu::Fill(HMENU submenu) {
    for (int i = 0; i < popups_.Count(); ++i) {
        if (popups_[i].menu != submenu) continue;
        if (popups_[i].filled) return true;
        // Marked first, so opening the submenu again does not add its items twice.
        popups_[i].filled = true;
        // AddEntries may grow popups_: copy what it needs first.
        const LaunchNode* first = popups_[i].first;
        const LaunchNode* second = popups_[i].second;
        if (!AddEntries(submenu, first, second))
            AppendMenuA(submenu, MF_STRING | MF_GRAYED, 0, kEmpty);
        return true;
    }
    return false;
}

void StartMenu::Discard() {
    // Destroying the top menu destroys its submenus with it.
    if (top_ != nullptr) DestroyMenu(top_);
    top_ = nullptr;
    programs_ = nullptr;
    // The handles noted here died with the top menu, and the ids belong to that build alone.
    popups_.Clear();
    commands_.Clear();
}

void StartMenu::Open(HWND owner, const RECT& anchor, UINT edge, HWND before) {
    if (open_) return;
    // Asked for again while searching: the search closes, as the menu would.
    if (search_.IsShown()) {
        search_.Close(true);
        return;
    }
    if (Build(ShellTreeNamed("launch")) == nullptr) return;
    open_ = true;
    typed_[0] = 0;
    owner_ = owner;
    anchor_ = anchor;
    edge_ = edge;
    if (before != nullptr && !IsWindow(before)) before = nullptr;
    front_ = before != nullptr ? before : GetForegroundWindow();
    HWND front = nullptr;
    UINT chosen = TrackMenuBesideBar(top_, owner, anchor.left, edge, false, &front);
    if (before != nullptr && IsWindow(before)) front = before;
    open_ = false;
    if (search_.IsShown()) {
        // A key began a search while the menu closed.
        Discard();
        return;
    }
    if (chosen == kSearchCommand || typed_[0] != 0) {
        // The bar keeps the front until the search has it, so that no key
        // typed meanwhile goes elsewhere.
        Discard();
        if (!search_.Show(owner, anchor, edge, ShellTreeNamed("launch"), typed_, front) && front != nullptr)
            SetForegroundWindow(front);
        return;
    }
    if (front != nullptr && GetForegroundWindow() == GetAncestor(owner, GA_ROOT)) SetForegroundWindow(front);
    Act(chosen, owner);
    Discard();
}

void StartMenu::OpenSearch(HWND owner, const RECT& anchor, UINT edge) {
    if (open_) return;
    if (search_.IsShown()) {
        search_.Close(true);
        return;
    }
    HWND front = GetForegroundWindow();
    if (front == GetAncestor(owner, GA_ROOT)) front = DesktopWindowOfShell();
    search_.Show(owner, anchor, edge, ShellTreeNamed("launch"), L"", front);
}

void StartMenu::Act(UINT chosen, HWND owner) {
    UINT key = 0;
    if (chosen == kRunCommand) key = 'R';
    if (chosen == kLogOffCommand) key = 'L';
    if (chosen == kShutDownCommand) key = 'Q';
    if (key != 0) {
        // The desktop's own commands, as its hotkeys and its menu reach them.
        HWND desktop = DesktopWindowOfShell();
        if (desktop != nullptr) PostMessageA(desktop, WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, key));
        return;
    }
    // 0 means the menu was closed without a choice. Otherwise id 3, for example, is commands_[2].
    if (chosen == 0 || chosen > static_cast<UINT>(commands_.Count()) || tree_ == nullptr) return;
    RunOrTell(tree_, commands_[static_cast<int>(chosen) - 1], WM_COMMAND, owner);
}

LRESULT StartMenu::MenuChar(HMENU menu, WCHAR key) {
    // The first item after the highlighted one whose text starts with key;
    // the only one opens or runs at once.
    const int count = GetMenuItemCount(menu);
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (GetMenuState(menu, i, MF_BYPOSITION) & MF_HILITE) current = i;
    WCHAR wanted[2] = {key, 0};
    CharUpperBuffW(wanted, 1);
    int pick = -1, matches = 0;
    for (int step = 1; step <= count; ++step) {
        int i = (current + step + count) % count;
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        // A submenu's item count fills the high byte, over MF_SEPARATOR's bit.
        if (GetSubMenu(menu, i) != nullptr) state &= 0xFF;
        if (state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) continue;
        if (GetMenuItemID(menu, i) == kSearchCommand) continue;
        WCHAR text[4] = L"";
        GetMenuStringW(menu, i, text, 4, MF_BYPOSITION);
        WCHAR first[2] = {text[0] == L'&' ? text[1] : text[0], 0};
        CharUpperBuffW(first, 1);
        if (first[0] == 0 || first[0] != wanted[0]) continue;
        if (pick < 0) pick = i;
        ++matches;
    }
    if (pick < 0) {
        // A key no item of the start menu itself takes begins a search.
        if (menu != top_ || key < L' ') return MAKELRESULT(0, MNC_IGNORE);
        typed_[0] = key;
        typed_[1] = 0;
        // Shown now, while the shell has the keyboard: the keys typed on
        // come to the field, none to the window that was in front.
        HWND bar = GetAncestor(owner_, GA_ROOT);
        HWND front = front_;
        if (front == nullptr || front == bar || !IsWindow(front)) front = DesktopWindowOfShell();
        search_.Show(owner_, anchor_, edge_, ShellTreeNamed("launch"), typed_, front, true);
        return MAKELRESULT(0, MNC_CLOSE);
    }
    return MAKELRESULT(pick, matches == 1 ? MNC_EXECUTE : MNC_SELECT);
}

bool StartMenu::HandleMenuMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* answer) {
    switch (message) {
    case WM_INITMENUPOPUP:
        if (!Fill(reinterpret_cast<HMENU>(wParam))) return false;
        *answer = 0;
        return true;
    case WM_MEASUREITEM: {
        if (!SentFromOwnThread(window, message, lParam)) return false;
        MEASUREITEMSTRUCT* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure == nullptr || measure->CtlType != ODT_MENU) return false;
        // Room beside the icon, so that the text does not touch it.
        measure->itemWidth = static_cast<UINT>(SmallIconSize() + IconTextGap());
        measure->itemHeight = static_cast<UINT>(SmallIconSize() + 2);
        *answer = TRUE;
        return true;
    }
    case WM_DRAWITEM: {
        if (!SentFromOwnThread(window, message, lParam)) return false;
        const DRAWITEMSTRUCT* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw == nullptr || draw->CtlType != ODT_MENU) return false;
        HICON icon = reinterpret_cast<HICON>(draw->itemData);
        const int size = SmallIconSize();
        const RECT& area = draw->rcItem;
        DrawIconEx(draw->hDC, area.left, area.top + (area.bottom - area.top - size) / 2,
                   icon != nullptr ? icon : GenericIcon(), size, size, 0, nullptr, DI_NORMAL);
        *answer = TRUE;
        return true;
    }
    case WM_MENUCHAR:
        if ((HIWORD(wParam) & MF_SYSMENU) != 0) return false;
        // The owner is a Unicode window: the key comes as a wide character.
        *answer = MenuChar(reinterpret_cast<HMENU>(lParam), static_cast<WCHAR>(LOWORD(wParam)));
        return true;
    default:
        return false;
    }
}
