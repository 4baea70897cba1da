// Each plugin's own key below its bar's key, and a bar's plugins put in
// another order or into another bar.
#include <stdio.h>
#include <string.h>

#include "core/config_map.h"
#include "core/scoped.h"
#include "core/trace.h"
#include "platform/brisel.h"
#include "plugins/plugin_keys.h"
#include "plugins/plugin_manager.h"

namespace {

bool NumberTaken(const HostRecord* record, const PluginRecord* except, DWORD instance) {
    for (const PluginRecord* plugin = record->plugins; plugin != nullptr; plugin = plugin->next) {
        if (plugin != except && EntryOf(const_cast<PluginRecord*>(plugin))->instance == instance)
            return true;
    }
    return false;
}

bool KeyExists(LPCSTR path) {
    ScopedKey key;
    return key.Open(HKEY_CURRENT_USER, path) == ERROR_SUCCESS;
}

}  // namespace

void PluginManager::AssignInstance(HostRecord* record, PluginRecord* plugin, DWORD wanted) {
    PluginEntry* entry = EntryOf(plugin);
    char path[MAX_PATH];
    // A number the bar's key gives is the plugin's unless an earlier plugin
    // of the list has it already (a list edited by hand).
    DWORD instance = wanted != 0 && !NumberTaken(record, plugin, wanted) ? wanted : 0;
    for (DWORD n = 1; instance == 0 && n < 0x10000; ++n) {
        // A key left from an earlier plugin is not handed to a new one.
        if (NumberTaken(record, plugin, n)) continue;
        if (FormatInstanceKeyPath(path, sizeof(path), record->keyName, n) && KeyExists(path)) continue;
        instance = n;
    }
    entry->instance = instance;
    if (!FormatInstanceKeyPath(path, sizeof(path), record->keyName, instance)) return;
    ScopedKey key;
    if (key.Create(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) Trace("plugin key %s not made", path);
}

bool PluginManager::InstanceKeyPath(const HostRecord* record, const PluginRecord* plugin,
                                    char* path, size_t size) const {
    return FormatInstanceKeyPath(path, size, record->keyName,
                                 EntryOf(const_cast<PluginRecord*>(plugin))->instance);
}

bool PluginManager::FindPlugin(ShellPlugin* plugin, HostRecord** host,
                               PluginRecord** found) const {
    if (plugin == nullptr) return false;
    for (HostRecord* record = hosts_; record != nullptr; record = record->next) {
        for (PluginRecord* loaded = record->plugins; loaded != nullptr; loaded = loaded->next) {
            if (loaded->plugin != plugin) continue;
            *host = record;
            *found = loaded;
            return true;
        }
    }
    return false;
}

HRESULT PluginManager::GetPluginKey(ShellPlugin* plugin, LPSTR buffer, LONG size) {
    if (buffer == nullptr || size < 1) return E_INVALIDARG;
    buffer[0] = '\0';
    HostRecord* record = nullptr;
    PluginRecord* loaded = nullptr;
    if (!FindPlugin(plugin, &record, &loaded)) return E_FAIL;
    char path[MAX_PATH];
    if (!InstanceKeyPath(record, loaded, path, sizeof(path))) return E_FAIL;
    if (lstrlenA(path) >= size) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    // The plugin may have been handed the path before and find its key
    // gone (a user's edit): it is there again for it.
    ScopedKey key;
    if (key.Create(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) Trace("plugin key %s not made", path);
    lstrcpynA(buffer, path, size);
    return S_OK;
}

bool PluginManager::PlaceInList(HostRecord* record, PluginRecord* plugin, LONG position) {
    PluginRecord** link = &record->plugins;
    LONG now = 0;
    while (*link != nullptr && *link != plugin) {
        link = &(*link)->next;
        ++now;
    }
    if (*link == nullptr) return false;
    *link = plugin->next;
    plugin->next = nullptr;
    LONG count = now;
    for (PluginRecord* other = *link; other != nullptr; other = other->next) ++count;
    // count is the number of the others now.
    if (position < 0 || position > count) position = count;
    PluginRecord** at = &record->plugins;
    for (LONG i = 0; i < position && *at != nullptr; ++i) at = &(*at)->next;
    plugin->next = *at;
    *at = plugin;
    return position != now;
}

HRESULT PluginManager::MovePlugin(ShellPlugin* plugin, PluginHost* host, LONG position) {
    HostRecord* from = nullptr;
    PluginRecord* loaded = nullptr;
    if (!FindPlugin(plugin, &from, &loaded)) return E_INVALIDARG;
    HostRecord* to = host != nullptr ? FindHost(host) : from;
    if (to == nullptr || from->closing) return E_INVALIDARG;
    // A bar still attaching its plugins walks its list itself.
    if (from->busy > 0 || to->busy > 0) return E_FAIL;
    if (to != from) return MoveToOtherBar(from, loaded, to, position);
    if (!PlaceInList(from, loaded, position)) return S_FALSE;
    ++from->busy;
    from->host->SendMessage(HOST_MSG_ORDER, 0, reinterpret_cast<LPARAM>(from->plugins));
    EndBusy(from);
    return S_OK;
}

// The plugin goes from its bar as a removal does, its key is moved below
// the other bar's, and the plugin is made there anew from its name.
HRESULT PluginManager::MoveToOtherBar(HostRecord* from, PluginRecord* plugin, HostRecord* to,
                                      LONG position) {
    WCHAR* name = AllocWideString(WideNameOf(plugin) != nullptr ? WideNameOf(plugin) : L"");
    if (name == nullptr) return E_OUTOFMEMORY;
    char oldKey[MAX_PATH];
    const bool keyed = InstanceKeyPath(from, plugin, oldKey, sizeof(oldKey));
    ++from->busy;
    ++to->busy;
    // Released first: what it writes into its key as it goes moves along.
    UnloadPluginRecord(from, plugin);
    PluginRecord* moved = nullptr;
    HRESULT result = LoadPluginRecord(to, name, &moved);
    if (result < 0) {
        char shown[MAX_PATH];
        if (WideCharToMultiByte(CP_ACP, 0, name, -1, shown, sizeof(shown), nullptr, nullptr) == 0)
            shown[0] = '\0';
        Trace("plugin %s not made again in bar %s (0x%08lX)", shown, to->keyName ? to->keyName : "",
              result);
        AppendNotLoaded(to, name, 0);
        for (moved = to->plugins; moved != nullptr && moved->next != nullptr;) moved = moved->next;
    }
    if (moved != nullptr && keyed) {
        char newKey[MAX_PATH];
        ScopedKey source, target;
        if (InstanceKeyPath(to, moved, newKey, sizeof(newKey)) &&
            source.Open(HKEY_CURRENT_USER, oldKey, KEY_READ) == ERROR_SUCCESS &&
            target.Create(HKEY_CURRENT_USER, newKey, KEY_READ | KEY_WRITE) == ERROR_SUCCESS &&
            !CopyKeyTree(source, target))
            Trace("plugin key %s not copied whole to %s", oldKey, newKey);
    }
    if (keyed && DeleteKeyTree(HKEY_CURRENT_USER, oldKey) != ERROR_SUCCESS)
        Trace("plugin key %s not deleted", oldKey);
    if (moved != nullptr) {
        PlaceInList(to, moved, position);
        if (result >= 0) AttachPlugin(to, moved, true);
        if (!to->closing)
            to->host->SendMessage(HOST_MSG_ORDER, 0, reinterpret_cast<LPARAM>(to->plugins));
    }
    FreeWideString(name);
    EndBusy(to);
    EndBusy(from);
    return S_OK;
}
