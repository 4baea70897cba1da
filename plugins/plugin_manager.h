// The plugin host manager: the bars (PluginHost objects of the host library
// Varnet.dll) and the plugins loaded into them, their configuration under
// Services\Plugins, and the loading and unloading of plugins.
#ifndef CORVANE_PLUGIN_MANAGER_H
#define CORVANE_PLUGIN_MANAGER_H

#include <stddef.h>

#include "kit/shell_api.h"

// The host library, loaded at Start from the program's folder or the
// system's, never from the current folder.
inline constexpr char kHostLibraryName[] = "Varnet.dll";

// Where a bar opens when its key gives no position, and where new bars open.
inline constexpr LONG kHostDefaultPosition = 50;

// Buffers that receive a host key name hold at least this many bytes.
constexpr DWORD HOST_NAME_BUFFER = 264;

// A plugin's record as the manager makes every one: the record its bar is
// given, with its name whole in wide text after it, and the number of the
// plugin's own key below its bar's key ("Plugin <instance>"), which follows
// the plugin wherever it goes in its bar's list.
struct PluginEntry {
    PluginRecordW record;  // first: each PluginRecord* of the manager's is a PluginEntry*
    DWORD instance;        // 0 while it has none
};
static_assert(offsetof(PluginEntry, record) == 0, "a PluginEntry begins with its record");
static_assert(offsetof(PluginRecordW, record) == 0, "whose wide form begins with the record");

inline PluginEntry* EntryOf(PluginRecord* record) {
    return reinterpret_cast<PluginEntry*>(record);
}
// The record's name in wide text (AllocWideString), the truth its ANSI name
// is converted from; null where that is null.
inline WCHAR* WideNameOf(const PluginRecord* record) {
    return reinterpret_cast<const PluginEntry*>(record)->record.name;
}

// One open (or opening) bar.
struct HostRecord {
    PluginHost* host;       // owned: ended with its Destroy
    char* keyName;          // its key below Services\Plugins (AllocString), or null
    PluginRecord* plugins;  // in load order
    HostRecord* next;
    // Set while the manager itself is calling into the bar's plugins on the
    // record's behalf (opening it, attaching a plugin): a close asked for
    // from inside such a call waits until it returns.
    LONG busy;
    bool closeRequested;
    // Set from the start of its save and close: the record is no longer
    // found by its host object.
    bool closing;
};

class PluginManager final : public ShellService {
public:
    PluginManager();

    // Loads the host library and opens every configured bar. S_OK, or
    // E_INVALIDARG, or the platform's error when the host library or its
    // DllGetPluginHost cannot be found or Services\Plugins cannot be read.
    HRESULT Start(HINSTANCE instance, HWND parent) override;
    // Saves and closes every bar, releases the host library and the object.
    HRESULT Stop() override;

    // Writes every open bar back as Stop would, leaving them open: the
    // session ends and the process may be ended at once. A Stop after it
    // closes the bars without writing them again. S_OK; S_FALSE while the
    // manager is stopping (Stop saves them itself).
    HRESULT SaveForEndOfSession();

    // Opens a new empty bar with a reserved key and stores it where out
    // points. S_OK; E_OUTOFMEMORY when no bar could be made, and also when
    // out is null (the bar stays open then).
    HRESULT OpenNewHost(PluginHost** out);
    // Closes the bar for good (its key is deleted). S_FALSE in every case.
    HRESULT CloseHostByObject(PluginHost* host);
    // Loads the named plugin into the open bar host, or into a new bar when
    // host is null. S_OK, E_FAIL (no such bar, no name, no bar could be
    // made) or the load's failure; a bar made for the call stays open.
    HRESULT LoadPluginW(PluginHost* host, LPCWSTR name, LPCSTR ansiName = nullptr);
    // The same for a name of the code page, which the record keeps as given.
    HRESULT LoadPlugin(PluginHost* host, LPCSTR name);
    // Unloads the plugin wherever it is, and deletes its own key. S_FALSE
    // in every case.
    HRESULT UnloadPlugin(ShellPlugin* plugin);
    // Writes the path of the plugin's own key under HKEY_CURRENT_USER into
    // buffer, making the key when it is missing. S_OK; E_INVALIDARG for no
    // buffer; E_FAIL ("") for an object that is no loaded plugin;
    // E_NOT_SUFFICIENT_BUFFER ("") when the path does not fit.
    HRESULT GetPluginKey(ShellPlugin* plugin, LPSTR buffer, LONG size);
    // Puts the plugin at position of host's list (null: its own bar;
    // negative or past the end: last), tells the bar the new order and, for
    // another bar, makes the plugin anew there with its key moved along.
    // S_OK; S_FALSE when it was there already; E_INVALIDARG for no loaded
    // plugin or no open bar; E_FAIL while either bar is busy opening.
    HRESULT MovePlugin(ShellPlugin* plugin, PluginHost* host, LONG position);

    // True when a bar holds, in place of a plugin left out of this run, the
    // start button, the task buttons or the tray of the standard plugins:
    // what the user works the bar with.
    bool LeftOutEssentials() const;
    // Takes the standard plugins' library back in and opens again, from
    // their keys, every bar that holds a plugin that was not loaded, so that
    // what can be loaded now takes its place; other libraries left out stay
    // out. S_OK.
    HRESULT ReloadLeftOut();

    // A new bar from the host library in a new record at the tail, or null.
    HostRecord* CreateHostRecord();
    // Writes the first free "TeskBar (N)" into buffer (HOST_NAME_BUFFER
    // bytes) and creates that key, so the name stays taken.
    void ReserveHostName(char* buffer);
    // Opens the configured bar of key keyName: the result of its Create, or
    // S_FALSE when it is not to be opened.
    HRESULT OpenHost(HostRecord* record, LPCSTR keyName);
    // Rewrites (keep non-zero) or deletes the bar's key, then hides the bar,
    // unloads its plugins and destroys it. S_OK.
    HRESULT SaveAndCloseHost(HostRecord* record, DWORD keep);
    // Unlinks and frees the record; nothing when it is not in the list.
    void FreeHostRecord(HostRecord* record);

    // Resolves name through the plugin map, loads the plugin and appends its
    // record to the bar's list, unattached. S_OK, the platform's error,
    // E_NOTIMPL (DllGetObject failed) or E_OUTOFMEMORY. out, when given,
    // receives the record, or null on failure.
    // instance: the number of its key when the bar's key names one, else 0
    // for the first free number. The record's ANSI name is ansiName when
    // given (the name as a caller of the code page wrote it), else the
    // conversion of name.
    HRESULT LoadPluginRecord(HostRecord* record, LPCWSTR name, PluginRecord** out,
                             DWORD instance = 0, LPCSTR ansiName = nullptr);
    // Takes the plugin out of the bar: the bar's RemovePlugin, the plugin's
    // Release; its library is released once the calls that may come from it
    // have returned. S_OK.
    HRESULT UnloadPluginRecord(HostRecord* record, PluginRecord* plugin);

    // The first record, for walks; null when no bar is open.
    HostRecord* FirstHost() const { return hosts_; }
    // The first open record of host, or null.
    HostRecord* FindHost(PluginHost* host) const;
    // Plugin libraries of unloaded plugins still waiting to be released.
    LONG PendingReleases() const;
    // Releases them now. Called from the message loop, and by Stop.
    void ReleaseUnloadedLibraries();
    // Run by the shell's loop between two messages.
    static void AfterDispatch(void* context);

private:
    // The plugin's Attach, then the bar's AddPlugin. A plugin whose Attach
    // fails is released and never reaches the bar: its record is left out
    // of the list, or kept in its place as not loaded (keepName). Answers
    // Attach's result.
    HRESULT AttachPlugin(HostRecord* record, PluginRecord* plugin, bool keepName = false);
    // A configured name that did not load, kept in its place in the bar's
    // list by a stand-in that shows nothing, so the bar's key keeps it and
    // the bar's menu can remove it. False when there was no memory for it.
    bool AppendNotLoaded(HostRecord* record, LPCWSTR name, DWORD instance);
    // Gives the plugin its key: wanted when no other plugin of the bar has
    // that number, else the first number free in the bar and the registry;
    // the key is made.
    void AssignInstance(HostRecord* record, PluginRecord* plugin, DWORD wanted);
    // The path of the plugin's own key under HKEY_CURRENT_USER; false when
    // it has none or it does not fit.
    bool InstanceKeyPath(const HostRecord* record, const PluginRecord* plugin, char* path,
                         size_t size) const;
    // The bar and the record of a loaded plugin object; false when none.
    bool FindPlugin(ShellPlugin* plugin, HostRecord** host, PluginRecord** record) const;
    // Unlinks plugin from the bar's list and links it in again at position.
    // False when it was there already.
    bool PlaceInList(HostRecord* record, PluginRecord* plugin, LONG position);
    HRESULT MoveToOtherBar(HostRecord* from, PluginRecord* plugin, HostRecord* to,
                           LONG position);
    // Takes a plugin whose Attach failed out of the list (or turns it into
    // a stand-in of its name in place) and lets its object and library go.
    void DropUnattached(HostRecord* record, PluginRecord* plugin, bool keepName);
    // Rewrites the bar's key: its position, Autostart 1 and its plugins'
    // names, then deletes every other value of the key; subkeys stay.
    void WriteHostKey(HostRecord* record);
    // Deletes the bar's key with everything below it; where that cannot be
    // done, the key is left with Autostart 0, so the bar stays closed.
    void ForgetHostKey(HostRecord* record);
    void EndBusy(HostRecord* record);
    void OpenReleaseWindow();
    void ScheduleRelease();
    void CloseReleaseWindow();
    static LRESULT CALLBACK ReleaseWindowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam);

    HINSTANCE instance_;
    HWND parent_;
    HostRecord* hosts_;
    HMODULE hostLibrary_;
    DllGetPluginHostProc getPluginHost_;
    // Records of unloaded plugins whose libraries are still held, linked
    // through next: released from the message loop, never inside a call
    // that a plugin made.
    PluginRecord* unloaded_;
    HWND releaseWindow_;
    bool releasePosted_;
    // Set once the bars were written at the end of the session.
    bool sessionSaved_;
    bool stopping_;
};

// The reference a plugin name stands for, in wide text (FreeWideString):
// its plugin map value (cut to MAX_PATH - 1 characters), else the name
// itself, uncut; null when memory ran out.
WCHAR* ReadPluginReference(LPCWSTR name);

// A new service object's ShellService face, or null.
ShellService* NewPluginManager();

// The shell's PluginManager from its slot, or null.
PluginManager* ShellPluginManager();

#endif
