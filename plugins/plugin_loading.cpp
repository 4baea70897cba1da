// Loading plugins into bars and unloading them: plugin names resolved
// through the plugin map, one library load and one PluginRecord for each
// plugin, attached to its bar, and taken out again.
#include <new>

#include "core/config_map.h"
#include "core/result.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "platform/brisel.h"
#include "plugins/plugin_library.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_reference.h"
#include "plugins/plugin_keys.h"

namespace {

bool InList(const PluginRecord* first, const PluginRecord* wanted) {
    for (const PluginRecord* record = first; record != nullptr; record = record->next) {
        if (record == wanted) return true;
    }
    return false;
}

}  // namespace

WCHAR* ReadPluginReference(LPCWSTR name) {
    // Working copies from the process heap, as Brisel's texts are.
    HANDLE heap = GetProcessHeap();
    WCHAR* wideName = AllocWideString(name);
    if (wideName == nullptr) return nullptr;
    ScopedKey map;
    DWORD type = REG_NONE, bytes = 0;
    if (map.Open(HKEY_CURRENT_USER, kPluginMapPath) == ERROR_SUCCESS &&
        RegQueryValueExW(map, wideName, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        // Read whole (it may hold no terminator), then cut to fit.
        DWORD chars = bytes / sizeof(WCHAR) + 1;
        WCHAR* whole = static_cast<WCHAR*>(HeapAlloc(heap, 0, chars * sizeof(WCHAR)));
        if (whole == nullptr) {
            HeapFree(heap, 0, wideName);
            return nullptr;
        }
        DWORD got = (chars - 1) * sizeof(WCHAR);
        if (RegQueryValueExW(map, wideName, nullptr, &type, reinterpret_cast<BYTE*>(whole), &got) ==
            ERROR_SUCCESS) {
            got /= sizeof(WCHAR);
            whole[got < chars ? got : chars - 1] = L'\0';
            if (chars > MAX_PATH) whole[MAX_PATH - 1] = L'\0';
            HeapFree(heap, 0, wideName);
            return whole;
        }
        HeapFree(heap, 0, whole);
    }
    return wideName;
}

HRESULT PluginManager::LoadPluginRecord(HostRecord* record, LPCWSTR name, PluginRecord** out,
                                        DWORD instance, LPCSTR ansiName) {
    if (out != nullptr) *out = nullptr;
    if (record == nullptr || name == nullptr) return E_INVALIDARG;

    // A name the map does not hold is its own reference, uncut. Names and
    // the map's values are wide: a name may be of any script, and a library
    // may lie in a folder of any script.
    WCHAR* text = ReadPluginReference(name);
    if (text == nullptr) return E_OUTOFMEMORY;
    PluginReferenceW parts = SplitPluginReference(text);

    // It brought the shell down last time: not in this run.
    if (IsLeftOutLibraryW(parts.library)) {
        char shown[MAX_PATH];
        if (WideCharToMultiByte(CP_ACP, 0, name, -1, shown, sizeof(shown), nullptr, nullptr) == 0)
            shown[0] = '\0';
        Trace("plugin \"%s\" left out: its library faulted in the last run", shown);
        FreeWideString(text);
        return ToResult(ERROR_ACCESS_DISABLED_BY_POLICY);
    }
    HMODULE library = LoadConfiguredLibrary(parts.library);
    if (library == nullptr) {
        HRESULT result = LastErrorResult();
        FreeWideString(text);
        return result;
    }
    DllGetObjectProc getObject = reinterpret_cast<DllGetObjectProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllGetObject")));
    if (getObject == nullptr) {
        HRESULT result = LastErrorResult();
        FreeLibrary(library);
        FreeWideString(text);
        return result;
    }
    ShellPlugin* plugin = nullptr;
    // A success without an object is no plugin either.
    if (getObject(parts.index, &plugin) < 0 || plugin == nullptr) {
        FreeLibrary(library);
        FreeWideString(text);
        return E_NOTIMPL;
    }

    PluginEntry* made = new (std::nothrow) PluginEntry;
    PluginRecord* loaded = made != nullptr ? &made->record.record : nullptr;
    char* nameCopy = ansiName != nullptr ? AllocString(ansiName) : AllocAnsiString(name);
    WCHAR* wideName = AllocWideString(name);
    char* arguments = parts.arguments != nullptr ? AllocAnsiString(parts.arguments) : nullptr;
    FreeWideString(text);
    if (loaded == nullptr || nameCopy == nullptr || wideName == nullptr ||
        (parts.arguments != nullptr && arguments == nullptr)) {
        // Nothing of it is linked anywhere yet; the plugin ends before its code goes.
        delete made;
        FreeString(nameCopy);
        FreeWideString(wideName);
        FreeString(arguments);
        plugin->Release();
        FreeLibrary(library);
        return E_OUTOFMEMORY;
    }
    *made = PluginEntry{
        PluginRecordW{PluginRecord{library, plugin, nameCopy, arguments, nullptr, 0}, wideName}, 0};
    PluginRecord** tail = &record->plugins;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = loaded;
    AssignInstance(record, loaded, instance);
    if (out != nullptr) *out = loaded;
    return S_OK;
}

HRESULT PluginManager::AttachPlugin(HostRecord* record, PluginRecord* plugin, bool keepName) {
    HRESULT attached = plugin->plugin->Attach(record->host, 0, 0, plugin->arguments);
    // A plugin may have unloaded itself from inside its Attach; the bar
    // never hears of it then.
    if (!InList(record->plugins, plugin)) return attached;
    // Nor of one that could not attach: it is not left half-made in the bar.
    if (attached < 0) {
        DropUnattached(record, plugin, keepName);
        if (!InList(record->plugins, plugin)) return attached;
    }
    record->host->AddPlugin(plugin);
    return attached;
}

HRESULT PluginManager::LoadPlugin(PluginHost* host, LPCSTR name) {
    if (name == nullptr) return LoadPluginW(host, nullptr);
    // Read as the code page reads it; the record keeps the name as given.
    // A working copy from the process heap, as Brisel's texts are.
    const int chars = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    HANDLE heap = GetProcessHeap();
    WCHAR* wide =
        chars > 0 ? static_cast<WCHAR*>(HeapAlloc(heap, 0, chars * sizeof(WCHAR))) : nullptr;
    if (wide == nullptr) return E_OUTOFMEMORY;
    MultiByteToWideChar(CP_ACP, 0, name, -1, wide, chars);
    HRESULT result = LoadPluginW(host, wide, name);
    HeapFree(heap, 0, wide);
    return result;
}

HRESULT PluginManager::LoadPluginW(PluginHost* host, LPCWSTR name, LPCSTR ansiName) {
    HostRecord* record;
    if (host == nullptr) {
        record = CreateHostRecord();
        if (record == nullptr) return E_FAIL;
        char keyName[HOST_NAME_BUFFER];
        ReserveHostName(keyName);
        record->keyName = AllocString(keyName);
        record->host->Create(parent_, kHostDefaultPosition, kHostDefaultPosition);
    } else {
        record = FindHost(host);
        if (record == nullptr) return E_FAIL;
    }
    if (name == nullptr) return E_FAIL;

    PluginRecord* plugin = nullptr;
    ++record->busy;
    HRESULT result = LoadPluginRecord(record, name, &plugin, 0, ansiName);
    if (result >= 0) result = AttachPlugin(record, plugin);
    // A bar made only for a plugin that did not load is not kept, empty.
    if (result < 0 && host == nullptr && record->plugins == nullptr) record->closeRequested = true;
    EndBusy(record);
    return result < 0 ? result : S_OK;
}

HRESULT PluginManager::UnloadPlugin(ShellPlugin* plugin) {
    HostRecord* record = nullptr;
    PluginRecord* loaded = nullptr;
    if (!FindPlugin(plugin, &record, &loaded)) return S_FALSE;
    // Removed for good: its own key goes too, after its Release, which may
    // still have written its settings there.
    char key[MAX_PATH];
    const bool keyed = InstanceKeyPath(record, loaded, key, sizeof(key));
    UnloadPluginRecord(record, loaded);
    if (keyed && DeleteKeyTree(HKEY_CURRENT_USER, key) != ERROR_SUCCESS)
        Trace("plugin key %s not deleted", key);
    return S_FALSE;
}

HRESULT PluginManager::UnloadPluginRecord(HostRecord* record, PluginRecord* plugin) {
    PluginRecord** link = &record->plugins;
    while (*link != nullptr && *link != plugin) link = &(*link)->next;
    if (*link == nullptr) return S_OK;
    *link = plugin->next;
    plugin->next = nullptr;

    record->host->RemovePlugin(plugin);
    plugin->plugin->Release();
    FreeString(plugin->name);
    FreeWideString(EntryOf(plugin)->record.name);
    FreeString(plugin->arguments);
    plugin->name = nullptr;
    EntryOf(plugin)->record.name = nullptr;
    plugin->arguments = nullptr;
    plugin->plugin = nullptr;
    // The call that brought us here may have come from the plugin's own
    // code, which must still be there when the call returns: its library
    // goes from the message loop.
    plugin->next = unloaded_;
    unloaded_ = plugin;
    ScheduleRelease();
    return S_OK;
}
