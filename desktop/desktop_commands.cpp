// The desktop's commands: the Windows-key hotkeys (exit, new bar, Run, shut
// down, log off, the desktop, minimize all, the file manager), the hotkeys
// of the launch tree that arrive here, and the context menu.
#include "desktop/desktop_commands.h"

#include <shlobj.h>

#include "core/config_map.h"
#include "core/load_error_box.h"
#include "core/registry_read.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "desktop/desktop_calls.h"
#include "desktop/desktop_service.h"
#include "desktop/dialog_keys.h"
#include "desktop/run_handover.h"
#include "desktop/show_desktop.h"
#include "launch/launch_manager.h"
#include "plugins/plugin_manager.h"
#include "tasks/task_manager.h"

namespace {

FARPROC ShellOrdinal(WORD ordinal) {
    HMODULE shell = GetModuleHandleA("SHELL32.DLL");
    return shell ? GetProcAddress(shell, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

// Menu texts are read into this many characters.
constexpr int kMenuText = MAX_PATH;

void AppendSeparator(HMENU menu) {
    AppendMenuA(menu, MF_SEPARATOR | MF_DISABLED, 0, nullptr);
}

// "&TeskBar", then a separator and one item per value name of the plugin
// map; without names the menu holds the bar alone, not ending in a separator.
// The names are read and shown wide, in their own script.
HMENU MakeNewMenu() {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    AppendMenuA(menu, MF_STRING, DESKTOP_MENU_NEW_BAR, "&TeskBar");
    ScopedKey map;
    if (map.Open(HKEY_CURRENT_USER, kPluginMapPath) != ERROR_SUCCESS) return menu;
    // The walk ends at the first name that cannot be read whole.
    WCHAR name[kMenuText];
    for (DWORD index = 0;
         ReadValueAtW(map, index, name, kMenuText, nullptr, 0) == ERROR_SUCCESS; ++index) {
        if (index == 0) AppendSeparator(menu);
        AppendMenuW(menu, MF_STRING, DESKTOP_MENU_FIRST_PLUGIN + index, name);
    }
    return menu;
}

int ShowRun(HWND owner, void* proc) {
    RunDialogProc dialog = reinterpret_cast<RunDialogProc>(proc);
    return static_cast<int>(dialog(owner, nullptr, nullptr, nullptr, nullptr, 0));
}

int RunFromHotkey(HWND desktop, void* proc) {
    return RunWithHandover(desktop, ShowRun, proc);
}

int ShutDownFromHotkey(HWND desktop, void* proc) {
    reinterpret_cast<ShutdownDialogProc>(proc)(desktop);
    return 0;
}

int AskLogOff(HWND desktop, void*) {
    return MessageBoxA(desktop, kLogOffText, kLogOffCaption, kLogOffFlags);
}

}  // namespace

DesktopCalls g_desktopCalls = {ExitWindowsEx, ShellOrdinal, ShellExecuteA};

namespace {

void RegisterHotkey(HWND window, const char* atomName, UINT modifiers, UINT key) {
    ATOM id = GlobalAddAtomA(atomName);
    // Without its atom the hotkey has no identifier of its own.
    if (id == 0 || !RegisterHotKey(window, id, modifiers, key))
        Trace("hotkey %s not registered (error %lu)", atomName, GetLastError());
}

}  // namespace

void DesktopService::RegisterHotkeys() {
    for (const DesktopHotkey& hotkey : kDesktopHotkeys)
        RegisterHotkey(window_, hotkey.atomName, MOD_WIN, hotkey.key);
    RegisterHotkey(window_, kUndoMinimizeHotkey.atomName, kUndoMinimizeHotkey.modifiers,
                   kUndoMinimizeHotkey.key);
}

void DesktopService::UnregisterHotkeys() {
    for (const DesktopHotkey& hotkey : kDesktopHotkeys) {
        ATOM id = GlobalFindAtomA(hotkey.atomName);
        if (id != 0) UnregisterHotKey(window_, id);
    }
    ATOM undo = GlobalFindAtomA(kUndoMinimizeHotkey.atomName);
    if (undo != 0) UnregisterHotKey(window_, undo);
    for (const DesktopHotkey& hotkey : kDesktopHotkeys) {
        ATOM id = GlobalFindAtomA(hotkey.atomName);
        if (id != 0) GlobalDeleteAtom(id);
    }
    if (undo != 0) GlobalDeleteAtom(undo);
}

// Only lParam decides: MOD_WIN alone with one of the table's keys is that
// hotkey whatever its identifier, as is Win+Shift+M; everything else is the
// launch tree's.
LRESULT DesktopService::HandleHotkey(HWND window, WPARAM wParam, LPARAM lParam) {
    (void)window;
    UINT modifiers = LOWORD(lParam);
    UINT key = HIWORD(lParam);
    if (modifiers == kUndoMinimizeHotkey.modifiers && key == kUndoMinimizeHotkey.key) {
        UndoMinimizeAll(ShellTasks());
        return 0;
    }
    if (modifiers != MOD_WIN) {
        if (LaunchManager* launch = ShellLaunchManager())
            launch->ExecuteHotkey(static_cast<LONG>(wParam), WM_HOTKEY);
        return 0;
    }
    switch (key) {
        case 'X':
            Quit();
            return 0;
        case 'H':
            if (PluginManager* plugins = ShellPluginManager()) plugins->OpenNewHost(nullptr);
            return 0;
        case 'R': {
            auto run = reinterpret_cast<RunDialogProc>(
                reinterpret_cast<void*>(g_desktopCalls.shellOrdinal(SHELL_ORDINAL_RUN_DIALOG)));
            if (run == nullptr) return 0;
            const int answer = WithDialogKeys(window_, RunFromHotkey, reinterpret_cast<void*>(run));
            return answer >= 0 ? 1 : 0;
        }
        case 'Q': {
            auto shutdown = reinterpret_cast<ShutdownDialogProc>(reinterpret_cast<void*>(
                g_desktopCalls.shellOrdinal(SHELL_ORDINAL_SHUTDOWN_DIALOG)));
            if (shutdown != nullptr)
                WithDialogKeys(window_, ShutDownFromHotkey, reinterpret_cast<void*>(shutdown));
            return 0;
        }
        case 'D':
            ToggleDesktop(ShellTasks(), window_);
            return 0;
        case 'M':
            MinimizeAllTasks(ShellTasks(), window_);
            return 0;
        case 'E':
            OpenFileManager();
            return 0;
        case 'L':
            // The shell goes with the session once every program agreed (its
            // end of the session); a program that refuses keeps both.
            if (WithDialogKeys(window_, AskLogOff, nullptr) == IDYES &&
                !g_desktopCalls.exitWindows(EWX_LOGOFF, 0))
                Trace("log off not started (error %lu)", GetLastError());
            return 0;
        default:
            return 0;
    }
}

// The file manager at the user's documents (the system drive's root when
// they have none): explorer.exe given a folder opens a window on it, also
// Wine's own, which opens no namespace folder.
void DesktopService::OpenFileManager() {
    char folder[MAX_PATH] = "";
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder)) ||
        GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) {
        UINT length = GetWindowsDirectoryA(folder, sizeof(folder));
        if (length < 3 || length >= sizeof(folder)) return;
        folder[3] = '\0';
    }
    char arguments[MAX_PATH + 2];
    wsprintfA(arguments, "\"%s\"", folder);
    g_desktopCalls.shellExecute(window_, "open", "explorer.exe", arguments, nullptr, SW_SHOWNORMAL);
}

LRESULT DesktopService::ShowDesktopMenuFromKeys() {
    RECT area = {0, 0, 0, 0};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) area = {0, 0, 0, 0};
    return ShowDesktopMenu(area.left, area.top);
}

LRESULT DesktopService::ShowDesktopMenu(int x, int y) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return 0;
    AppendMenuA(menu, MF_STRING, DESKTOP_MENU_ABOUT, "&About Corvane");
    AppendSeparator(menu);
    AppendMenuA(menu, MF_STRING, DESKTOP_MENU_REFRESH, "Re&fresh");
    AppendSeparator(menu);
    if (HMENU newMenu = MakeNewMenu())
        AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(newMenu), "&New");
    AppendSeparator(menu);
    AppendMenuA(menu, MF_STRING, DESKTOP_MENU_PROPERTIES, "P&roperties");
    AppendSeparator(menu);
    AppendMenuA(menu, MF_STRING, DESKTOP_MENU_LOG_OFF, "&Log Off");
    AppendMenuA(menu, MF_STRING, DESKTOP_MENU_SHUT_DOWN, "Sh&ut Down");

    UINT flags = TPM_RETURNCMD;
    if (x > GetSystemMetrics(SM_CXSCREEN) / 2) flags |= TPM_RIGHTALIGN;
    if (y > GetSystemMetrics(SM_CYSCREEN) / 2) flags |= TPM_BOTTOMALIGN;
    // The owner in front, so that a click anywhere else closes the menu.
    SetForegroundWindow(window_);
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, flags, x, y, 0, window_, nullptr));
    ::PostMessageA(window_, WM_NULL, 0, 0);
    WCHAR text[kMenuText] = L"";
    if (chosen >= DESKTOP_MENU_FIRST_PLUGIN &&
        GetMenuStringW(menu, chosen, text, kMenuText, MF_BYCOMMAND) <= 0)
        chosen = 0;
    DestroyMenu(menu);

    switch (chosen) {
        case DESKTOP_MENU_PROPERTIES: {
            char system[MAX_PATH];
            UINT length = GetSystemDirectoryA(system, sizeof(system));
            if (length == 0 || length >= sizeof(system)) system[0] = '\0';
            g_desktopCalls.shellExecute(window_, "open", "rundll32.exe",
                                        "shell32.dll,Control_RunDLL desk.cpl",
                                        system[0] ? system : nullptr, SW_SHOWNORMAL);
            break;
        }
        case DESKTOP_MENU_NEW_BAR:
            SendMessage(WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'H'));
            break;
        case DESKTOP_MENU_LOG_OFF:
            SendMessage(WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'L'));
            break;
        case DESKTOP_MENU_SHUT_DOWN:
            SendMessage(WM_HOTKEY, 0, MAKELPARAM(MOD_WIN, 'Q'));
            break;
        case DESKTOP_MENU_REFRESH:
            InvalidateRect(window_, nullptr, TRUE);
            break;
        case DESKTOP_MENU_ABOUT:
            MessageBoxA(window_, kAboutText, kAboutCaption, MB_ICONINFORMATION);
            break;
        default:
            if (chosen >= DESKTOP_MENU_FIRST_PLUGIN) {
                PluginManager* plugins = ShellPluginManager();
                // The new bar made for it does not stay when it did not load.
                HRESULT loaded = plugins != nullptr ? plugins->LoadPluginW(nullptr, text) : E_NOTIMPL;
                if (loaded < 0) ShowLoadError(window_, text, loaded);
            }
            break;
    }
    return 0;
}
