// The plugin manager's bars: opened from Services\Plugins at start, made new
// on request under the first free "TeskBar (N)", saved back and closed at
// stop or closed for good on request.
#include "plugins/plugin_manager.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "core/config_map.h"
#include "core/message_loop.h"
#include "core/result.h"
#include "core/scoped.h"
#include "core/service_slots.h"
#include "core/trace.h"
#include "core/window_object.h"
#include "platform/brisel.h"
#include "plugins/plugin_library.h"

namespace {

// Subkey names are read into this many bytes with their terminator.
constexpr DWORD kKeyNameBuffer = MAX_PATH;

// Posted to the manager's own window: release the libraries of unloaded
// plugins, now that the calls they made have returned.
constexpr UINT kReleaseMessage = WM_APP;
constexpr char kReleaseWindowClass[] = "CorvanePluginRelease";

// The host subkeys as they were when the start's pass began.
struct KeyName {
    KeyName* next;
    char name[kKeyNameBuffer];
};

void WriteDword(HKEY key, LPCSTR name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Stored with the text's length and no terminator, as every text Corvane writes.
void WriteText(HKEY key, LPCSTR name, LPCSTR text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(strlen(text)));
}

// Every subkey name of key, in enumeration order; the walk ends at the first
// index the platform refuses (also a name too long for the buffer) or when
// memory runs out.
KeyName* ReadKeyNames(HKEY key) {
    KeyName* first = nullptr;
    KeyName** tail = &first;
    for (DWORD index = 0;; ++index) {
        KeyName* entry = new (std::nothrow) KeyName;
        if (entry == nullptr) break;
        entry->next = nullptr;
        if (RegEnumKeyA(key, index, entry->name, kKeyNameBuffer) != ERROR_SUCCESS) {
            delete entry;
            break;
        }
        *tail = entry;
        tail = &entry->next;
    }
    return first;
}

}  // namespace

PluginManager::PluginManager()
    : instance_(nullptr),
      parent_(nullptr),
      hosts_(nullptr),
      hostLibrary_(nullptr),
      getPluginHost_(nullptr),
      unloaded_(nullptr),
      releaseWindow_(nullptr),
      releasePosted_(false) {}

HRESULT PluginManager::Start(HINSTANCE instance, HWND parent) {
    if (instance == nullptr || parent == nullptr) return E_INVALIDARG;
    instance_ = instance;
    parent_ = parent;
    OpenReleaseWindow();
    SetAfterDispatch(&PluginManager::AfterDispatch, this);

    hostLibrary_ = LoadConfiguredLibrary(kHostLibraryName);
    if (hostLibrary_ == nullptr) return LastErrorResult();
    getPluginHost_ = reinterpret_cast<DllGetPluginHostProc>(
        reinterpret_cast<void*>(GetProcAddress(hostLibrary_, "DllGetPluginHost")));
    if (getPluginHost_ == nullptr) {
        HRESULT result = LastErrorResult();
        FreeLibrary(hostLibrary_);
        hostLibrary_ = nullptr;
        return result;
    }

    KeyName* names = nullptr;
    {
        ScopedKey hostsKey;
        LONG status = hostsKey.Open(HKEY_CURRENT_USER, kHostsPath);
        if (status != ERROR_SUCCESS) return ToResult(status);
        // The names are taken first, so that each subkey present now is
        // visited once: one deleted by a discarded bar does not shift the
        // next out of the walk, and one a plugin makes for a new bar is not
        // taken for a configured one.
        names = ReadKeyNames(hostsKey);
    }

    while (names != nullptr) {
        KeyName* entry = names;
        names = entry->next;
        HostRecord* record = CreateHostRecord();
        if (record != nullptr) {
            ++record->busy;
            HRESULT opened = OpenHost(record, entry->name);
            --record->busy;
            if (opened != S_OK || record->closeRequested) {
                SaveAndCloseHost(record, 0);
                FreeHostRecord(record);
            }
        }
        delete entry;
    }
    return S_OK;
}

HRESULT PluginManager::Stop() {
    while (hosts_ != nullptr) {
        HostRecord* record = hosts_;
        SaveAndCloseHost(record, 1);
        FreeHostRecord(record);
    }
    // Nothing of a plugin runs any more: every library goes now.
    SetAfterDispatch(nullptr, nullptr);
    ReleaseUnloadedLibraries();
    CloseReleaseWindow();
    if (hostLibrary_ != nullptr) FreeLibrary(hostLibrary_);
    hostLibrary_ = nullptr;
    delete this;
    return S_OK;
}

HostRecord* PluginManager::CreateHostRecord() {
    if (getPluginHost_ == nullptr) return nullptr;
    PluginHost* host = nullptr;
    if (getPluginHost_(&host) < 0 || host == nullptr) return nullptr;
    HostRecord* record = new (std::nothrow) HostRecord;
    if (record == nullptr) {
        // No record will ever own it.
        host->Destroy();
        return nullptr;
    }
    *record = HostRecord{host, nullptr, nullptr, nullptr, 0, false, false};
    HostRecord** tail = &hosts_;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = record;
    return record;
}

HostRecord* PluginManager::FindHost(PluginHost* host) const {
    for (HostRecord* record = hosts_; record != nullptr; record = record->next) {
        if (record->host == host && !record->closing) return record;
    }
    return nullptr;
}

void PluginManager::FreeHostRecord(HostRecord* record) {
    for (HostRecord** link = &hosts_; *link != nullptr; link = &(*link)->next) {
        if (*link != record) continue;
        *link = record->next;
        FreeString(record->keyName);
        delete record;
        return;
    }
}

void PluginManager::ReserveHostName(char* buffer) {
    ScopedKey hostsKey;
    // The key is there whenever Start succeeded; should it have gone since,
    // it is made again so that the new bar can be saved. The new bar's key is
    // made through this handle, which Windows allows only with
    // KEY_CREATE_SUB_KEY.
    const REGSAM access = KEY_READ | KEY_CREATE_SUB_KEY;
    if (hostsKey.Open(HKEY_CURRENT_USER, kHostsPath, access) != ERROR_SUCCESS &&
        hostsKey.Create(HKEY_CURRENT_USER, kHostsPath, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
        Trace("no key for bars: %s", kHostsPath);
    for (int n = 0;; ++n) {
        snprintf(buffer, HOST_NAME_BUFFER, kHostKeyFormat, n);
        if (!hostsKey.Valid()) return;
        ScopedKey existing;
        if (existing.Open(hostsKey, buffer) != ERROR_SUCCESS) break;
    }
    ScopedKey reserved;
    if (reserved.Create(hostsKey, buffer) != ERROR_SUCCESS) Trace("bar key %s not made", buffer);
}

HRESULT PluginManager::OpenHost(HostRecord* record, LPCSTR keyName) {
    FreeString(record->keyName);
    record->keyName = AllocString(keyName);

    LONG top, left;
    {
        ScopedKey hostsKey, hostKey;
        if (hostsKey.Open(HKEY_CURRENT_USER, kHostsPath) != ERROR_SUCCESS ||
            hostKey.Open(hostsKey, keyName) != ERROR_SUCCESS)
            return S_FALSE;
        if (RegGetValueDW(hostKey, kHostAutostartValue, 0) == 0) return S_FALSE;
        top = static_cast<LONG>(RegGetValueDW(hostKey, kHostTopValue, kHostDefaultPosition));
        left = static_cast<LONG>(RegGetValueDW(hostKey, kHostLeftValue, kHostDefaultPosition));
        for (int i = 0;; ++i) {
            char valueName[16];
            char pluginName[MAX_PATH];
            snprintf(valueName, sizeof(valueName), "%d", i);
            RegGetValueSZ(hostKey, valueName, pluginName, sizeof(pluginName), "");
            if (pluginName[0] == '\0') break;
            // One that does not load is missing from the bar, and from its
            // key after the next save.
            HRESULT loaded = LoadPluginRecord(record, pluginName, nullptr);
            if (loaded < 0) Trace("plugin %s of %s not loaded (0x%08lX)", pluginName, keyName, loaded);
        }
    }

    HRESULT created = record->host->Create(parent_, left, top);
    if (created == S_OK)
        record->host->SendMessage(HOST_MSG_CONFIG_KEY, 0,
                                  reinterpret_cast<LPARAM>(record->keyName));
    // Attached one at a time from a list of their own, so that a plugin
    // loaded or unloaded by another's Attach is neither attached twice nor
    // attached after it has gone.
    PluginRecord* waiting = record->plugins;
    record->plugins = nullptr;
    while (waiting != nullptr) {
        PluginRecord* plugin = waiting;
        waiting = plugin->next;
        plugin->next = nullptr;
        PluginRecord** tail = &record->plugins;
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = plugin;
        AttachPlugin(record, plugin);
    }
    record->host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    return created;
}

HRESULT PluginManager::SaveAndCloseHost(HostRecord* record, DWORD keep) {
    record->closing = true;
    ScopedKey hostsKey, hostKey;
    // Without a key name (its copy could not be made) there is no key to
    // rewrite; a null name would mean Services\Plugins itself.
    if (record->keyName != nullptr &&
        hostsKey.Open(HKEY_CURRENT_USER, kHostsPath, KEY_WRITE) == ERROR_SUCCESS) {
        RegDeleteKeyA(hostsKey, record->keyName);
        if (keep != 0 && hostKey.Create(hostsKey, record->keyName) == ERROR_SUCCESS) {
            HWND window = record->host->GetWindow();
            RECT rect;
            if (window != nullptr && GetWindowRect(window, &rect)) {
                WriteDword(hostKey, kHostTopValue, static_cast<DWORD>(rect.top));
                WriteDword(hostKey, kHostLeftValue, static_cast<DWORD>(rect.left));
            }
            WriteDword(hostKey, kHostAutostartValue, keep);
            int i = 0;
            for (PluginRecord* plugin = record->plugins; plugin != nullptr; plugin = plugin->next) {
                char valueName[16];
                snprintf(valueName, sizeof(valueName), "%d", i++);
                WriteText(hostKey, valueName, plugin->name);
            }
        }
    }
    hostKey.Reset();
    hostsKey.Reset();
    HWND window = record->host->GetWindow();
    if (window != nullptr) ShowWindow(window, SW_HIDE);
    while (record->plugins != nullptr) UnloadPluginRecord(record, record->plugins);
    record->host->Destroy();
    return S_OK;
}

HRESULT PluginManager::OpenNewHost(PluginHost** out) {
    HostRecord* record = CreateHostRecord();
    if (record == nullptr) return E_OUTOFMEMORY;
    char name[HOST_NAME_BUFFER];
    ReserveHostName(name);
    record->keyName = AllocString(name);
    if (record->host->Create(parent_, kHostDefaultPosition, kHostDefaultPosition) == S_OK)
        record->host->SendMessage(HOST_MSG_CONFIG_KEY, 0,
                                  reinterpret_cast<LPARAM>(record->keyName));
    record->host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    if (out == nullptr) return E_OUTOFMEMORY;
    *out = record->host;
    return S_OK;
}

HRESULT PluginManager::CloseHostByObject(PluginHost* host) {
    HostRecord* record = FindHost(host);
    if (record == nullptr) return S_FALSE;
    if (record->busy > 0) {
        // The manager is inside a call to one of this bar's plugins; the bar
        // closes once that call has returned.
        record->closeRequested = true;
        return S_FALSE;
    }
    SaveAndCloseHost(record, 0);
    FreeHostRecord(record);
    return S_FALSE;
}

void PluginManager::EndBusy(HostRecord* record) {
    if (--record->busy > 0 || !record->closeRequested) return;
    SaveAndCloseHost(record, 0);
    FreeHostRecord(record);
}

// ---------------------------------------------------------------------------
// Releasing the libraries of unloaded plugins.

LRESULT CALLBACK PluginManager::ReleaseWindowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    PluginManager* self = WindowObject<PluginManager>(window, message, lParam);
    if (message == kReleaseMessage) {
        if (self != nullptr) {
            self->releasePosted_ = false;
            // Under the shell's loop the message only wakes it: the loop
            // releases them once this message's dispatch has returned. Here a
            // modal loop may be dispatching it from inside a plugin's code.
            if (!InMessageLoop()) self->ReleaseUnloadedLibraries();
        }
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void PluginManager::OpenReleaseWindow() {
    if (releaseWindow_ != nullptr) return;
    HINSTANCE module = GetModuleHandleA(nullptr);
    WNDCLASSA cls = {};
    cls.lpfnWndProc = ReleaseWindowProc;
    cls.hInstance = module;
    cls.lpszClassName = kReleaseWindowClass;
    RegisterClassA(&cls);
    // Should it not be made, the libraries are released at Stop instead.
    releaseWindow_ = CreateWindowExA(0, kReleaseWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, module, this);
    if (releaseWindow_ == nullptr)
        Trace("plugin libraries are released at stop only (error %lu)", GetLastError());
}

void PluginManager::CloseReleaseWindow() {
    if (releaseWindow_ == nullptr) return;
    DestroyWindow(releaseWindow_);
    releaseWindow_ = nullptr;
    UnregisterClassA(kReleaseWindowClass, GetModuleHandleA(nullptr));
}

void PluginManager::ScheduleRelease() {
    if (releaseWindow_ == nullptr || releasePosted_) return;
    releasePosted_ = PostMessageA(releaseWindow_, kReleaseMessage, 0, 0) != FALSE;
}

LONG PluginManager::PendingReleases() const {
    LONG count = 0;
    for (PluginRecord* record = unloaded_; record != nullptr; record = record->next) ++count;
    return count;
}

void PluginManager::AfterDispatch(void* context) {
    PluginManager* self = static_cast<PluginManager*>(context);
    if (self->unloaded_ != nullptr) self->ReleaseUnloadedLibraries();
}

void PluginManager::ReleaseUnloadedLibraries() {
    while (unloaded_ != nullptr) {
        PluginRecord* record = unloaded_;
        unloaded_ = record->next;
        FreeLibrary(record->library);
        delete record;
    }
}

ShellService* NewPluginManager() {
    return new (std::nothrow) PluginManager;
}

PluginManager* ShellPluginManager() {
    return static_cast<PluginManager*>(GetServiceSlot(SLOT_PLUGINS));
}
