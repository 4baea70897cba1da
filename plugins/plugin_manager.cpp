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
#include "plugins/plugin_keys.h"
#include "plugins/plugin_library.h"
#include "plugins/plugin_reference.h"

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

// Stored with the text's length and no terminator, as every text Corvane
// writes; wide, so that a name of any script is kept whole (and read back as
// before by a reader of the code page).
void WriteText(HKEY key, LPCWSTR name, LPCWSTR text) {
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(lstrlenW(text) * sizeof(WCHAR)));
}

// The code page's form of text for a trace line, within size bytes.
const char* Shown(LPCWSTR text, char* buffer, int size) {
    if (text == nullptr ||
        WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, nullptr, nullptr) == 0)
        buffer[0] = '\0';
    return buffer;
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

// A number stored as REG_DWORD, or as decimal text (what "reg add" writes
// without /t); def when it is missing or holds no number.
DWORD ReadNumber(HKEY key, LPCSTR name, DWORD def) {
    char data[64];
    DWORD type = REG_NONE, size = sizeof(data) - 1;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return def;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD value;
        memcpy(&value, data, sizeof(value));
        return value;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return def;
    data[size < sizeof(data) ? size : sizeof(data) - 1] = '\0';
    const char* c = data;
    while (*c == ' ' || *c == '\t') ++c;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    if (*c < '0' || *c > '9') return def;
    unsigned long long value = 0;
    for (; *c >= '0' && *c <= '9'; ++c) {
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > 0xFFFFFFFFull) return def;
    }
    while (*c == ' ' || *c == '\t') ++c;
    if (*c != '\0') return def;
    const DWORD number = static_cast<DWORD>(value);
    return negative ? 0u - number : number;
}

// Longer texts in a bar's list are no plugin name anyone wrote.
constexpr DWORD kLongestListText = 32768;  // characters

enum class ListValue { End, Skip, Name };

// The value of a bar's plugin list called name, read whole and wide into
// *text (delete[]): End for a missing or empty one, which ends the list,
// Skip for one that holds no text, which the list steps over.
ListValue ReadListValue(HKEY key, LPCWSTR name, WCHAR** text) {
    *text = nullptr;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE, size = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return ListValue::End;
        if (type != REG_SZ && type != REG_EXPAND_SZ) return ListValue::Skip;
        if (size < sizeof(WCHAR)) return ListValue::End;
        if (size > kLongestListText * sizeof(WCHAR)) return ListValue::Skip;
        // Room for every byte stored, and a terminator after them.
        const DWORD chars = size / sizeof(WCHAR) + 1;
        WCHAR* buffer = new (std::nothrow) WCHAR[chars];
        if (buffer == nullptr) return ListValue::Skip;
        DWORD got = size;
        LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &got);
        if (status == ERROR_MORE_DATA) {  // it grew in between
            delete[] buffer;
            continue;
        }
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
            delete[] buffer;
            return status == ERROR_SUCCESS ? ListValue::Skip : ListValue::End;
        }
        got /= sizeof(WCHAR);
        buffer[got < chars ? got : chars - 1] = L'\0';
        if (buffer[0] == L'\0') {
            delete[] buffer;
            return ListValue::End;
        }
        *text = buffer;
        return ListValue::Name;
    }
    return ListValue::Skip;
}

// name in ASCII into buffer (size bytes); false for a name with any other
// character, which is no name the shell writes.
bool AsciiName(LPCWSTR name, char* buffer, size_t size) {
    size_t i = 0;
    for (; name[i] != L'\0'; ++i) {
        if (name[i] > 0x7F || i + 1 >= size) return false;
        buffer[i] = static_cast<char>(name[i]);
    }
    buffer[i] = '\0';
    return true;
}

// True for "0", "1", ... below count: the names of a list of count plugins.
bool IsListName(const char* name, int count) {
    if (name[0] < '0' || name[0] > '9' || (name[0] == '0' && name[1] != '\0')) return false;
    long long value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value >= count) return false;
    }
    return true;
}

// What stands in a bar's list for a configured plugin that did not load: it
// shows nothing and takes no room, and the bar's menu lists it by its name,
// marked, so that it can be removed.
class NotLoadedPlugin final : public ShellPlugin {
public:
    explicit NotLoadedPlugin(WCHAR* name) : name_(name) {}
    HWND GetWindow() override { return nullptr; }
    HRESULT GetSize(SIZE*) override { return E_NOTIMPL; }
    HRESULT SetBounds(const RECT*) override { return E_NOTIMPL; }
    // Its title in the name's own script.
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != PLUGIN_MSG_TITLEW || lParam == 0 || wParam == 0) return 0;
        WCHAR* buffer = reinterpret_cast<WCHAR*>(lParam);
        const int room = wParam < 0x7FFFFFFF ? static_cast<int>(wParam) : 0x7FFFFFFF;
        lstrcpynW(buffer, name_, room);
        const int used = lstrlenW(buffer);
        lstrcpynW(buffer + used, kMark, room - used);
        return 1;
    }
    HRESULT GetTitle(LPSTR buffer, LONG size) override {
        if (buffer == nullptr || size <= 0) return E_INVALIDARG;
        char* name = AllocAnsiString(name_);
        snprintf(buffer, static_cast<size_t>(size), "%s (not loaded)", name != nullptr ? name : "");
        FreeString(name);
        return S_OK;
    }
    HRESULT Attach(PluginHost*, LONG, LONG, LPCSTR) override { return S_OK; }
    HRESULT Release() override {
        FreeWideString(name_);
        delete this;
        return S_OK;
    }

private:
    static constexpr WCHAR kMark[] = L" (not loaded)";
    WCHAR* name_;
};

ShellPlugin* NewNotLoadedPlugin(LPCWSTR name) {
    WCHAR* copy = AllocWideString(name != nullptr ? name : L"");
    if (copy == nullptr) return nullptr;
    NotLoadedPlugin* plugin = new (std::nothrow) NotLoadedPlugin(copy);
    if (plugin == nullptr) FreeWideString(copy);
    return plugin;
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
      releasePosted_(false),
      sessionSaved_(false),
      stopping_(false) {}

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
        if (status == ERROR_FILE_NOT_FOUND) {
            // Deleted to reset the bars: the shell starts with none, and new
            // bars have their key to go in.
            ScopedKey made;
            if (made.Create(HKEY_CURRENT_USER, kHostsPath) != ERROR_SUCCESS)
                Trace("no key for bars: %s", kHostsPath);
            return S_OK;
        }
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
    // Every bar is written before the first plugin's Release: a plugin that
    // faults there costs nothing of the others.
    SaveForEndOfSession();
    stopping_ = true;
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

HRESULT PluginManager::SaveForEndOfSession() {
    if (stopping_) return S_FALSE;
    if (sessionSaved_) return S_OK;
    bool whole = true;
    for (HostRecord* record = hosts_; record != nullptr; record = record->next) {
        if (record->closing) continue;
        // A bar still being opened has not its whole list yet: its key keeps
        // what it held, and Stop writes it should the process live so long.
        if (record->busy > 0) {
            whole = false;
            continue;
        }
        WriteHostKey(record);
    }
    sessionSaved_ = whole;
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
        if (ReadNumber(hostKey, kHostAutostartValue, 0) == 0) return S_FALSE;
        top = static_cast<LONG>(ReadNumber(hostKey, kHostTopValue, kHostDefaultPosition));
        left = static_cast<LONG>(ReadNumber(hostKey, kHostLeftValue, kHostDefaultPosition));
        for (int i = 0;; ++i) {
            WCHAR valueName[16];
            wsprintfW(valueName, L"%d", i);
            WCHAR* pluginName = nullptr;
            ListValue value = ReadListValue(hostKey, valueName, &pluginName);
            if (value == ListValue::End) break;
            if (value == ListValue::Skip) continue;
            // One that does not load keeps its place: a library being
            // updated, a folder not there yet, a typo in the map.
            const DWORD instance = ReadInstanceNumber(hostKey, i);
            HRESULT loaded = LoadPluginRecord(record, pluginName, nullptr, instance);
            if (loaded < 0) {
                char shown[MAX_PATH];
                Trace("plugin %s of %s not loaded (0x%08lX)", Shown(pluginName, shown, MAX_PATH),
                      keyName, loaded);
                if (!AppendNotLoaded(record, pluginName, instance))
                    Trace("plugin %s of %s dropped: no memory", shown, keyName);
            }
            delete[] pluginName;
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
        AttachPlugin(record, plugin, true);
    }
    record->host->SendMessage(HOST_MSG_LAYOUT, 0, 0);
    return created;
}

HRESULT PluginManager::SaveAndCloseHost(HostRecord* record, DWORD keep) {
    record->closing = true;
    // Written once only when the session ended: the keys hold this already.
    if (keep == 0)
        ForgetHostKey(record);
    else if (!sessionSaved_)
        WriteHostKey(record);
    HWND window = record->host->GetWindow();
    if (window != nullptr) ShowWindow(window, SW_HIDE);
    while (record->plugins != nullptr) UnloadPluginRecord(record, record->plugins);
    // What the plugins wrote into their keys as they went is forgotten too.
    if (keep == 0) ForgetHostKey(record);
    record->host->Destroy();
    return S_OK;
}

// Written over, never deleted first: a process ended halfway leaves the
// bar's key whole, and the subkeys that tools keep in it stay.
void PluginManager::WriteHostKey(HostRecord* record) {
    // Without a key name (its copy could not be made) there is no key to
    // rewrite; a null name would mean Services\Plugins itself.
    if (record->keyName == nullptr) return;
    ScopedKey hostsKey, hostKey;
    if (hostsKey.Create(HKEY_CURRENT_USER, kHostsPath, KEY_READ | KEY_WRITE) != ERROR_SUCCESS ||
        hostKey.Create(hostsKey, record->keyName, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) {
        Trace("bar %s not saved", record->keyName);
        return;
    }
    HWND window = record->host->GetWindow();
    RECT rect;
    const bool placed = window != nullptr && GetWindowRect(window, &rect);
    if (placed) {
        WriteDword(hostKey, kHostTopValue, static_cast<DWORD>(rect.top));
        WriteDword(hostKey, kHostLeftValue, static_cast<DWORD>(rect.left));
    }
    WriteDword(hostKey, kHostAutostartValue, 1);
    int count = 0;
    for (PluginRecord* plugin = record->plugins; plugin != nullptr; plugin = plugin->next) {
        WCHAR valueName[16];
        wsprintfW(valueName, L"%d", count++);
        const WCHAR* name = WideNameOf(plugin);
        WriteText(hostKey, valueName, name != nullptr ? name : L"");
    }
    // Which of the keys below is whose, wherever each plugin stands now.
    int position = 0;
    for (PluginRecord* plugin = record->plugins; plugin != nullptr; plugin = plugin->next) {
        if (EntryOf(plugin)->instance != 0)
            WriteInstanceNumber(hostKey, position, EntryOf(plugin)->instance);
        ++position;
    }
    // Whatever else the key holds is of an earlier save or of no one.
    // Read wide: a value named in a script the code page lacks is deleted
    // by its own name.
    const DWORD nameRoom = 16384;  // the longest value name and its terminator
    WCHAR* name = new (std::nothrow) WCHAR[nameRoom];
    if (name == nullptr) return;
    for (DWORD index = 0;;) {
        DWORD length = nameRoom;
        if (RegEnumValueW(hostKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        char ascii[64];
        const bool written = AsciiName(name, ascii, sizeof(ascii)) &&
                             (lstrcmpiA(ascii, kHostAutostartValue) == 0 ||
                              (placed && (lstrcmpiA(ascii, kHostTopValue) == 0 ||
                                          lstrcmpiA(ascii, kHostLeftValue) == 0)) ||
                              IsListName(ascii, count) || IsInstanceValueName(ascii, count));
        if (written || RegDeleteValueW(hostKey, name) != ERROR_SUCCESS) ++index;
    }
    delete[] name;
}

void PluginManager::ForgetHostKey(HostRecord* record) {
    if (record->keyName == nullptr) return;
    ScopedKey hostsKey;
    if (hostsKey.Open(HKEY_CURRENT_USER, kHostsPath, KEY_READ | KEY_WRITE) != ERROR_SUCCESS) return;
    if (DeleteKeyTree(hostsKey, record->keyName, 0) == ERROR_SUCCESS) return;
    ScopedKey hostKey;
    if (hostKey.Open(hostsKey, record->keyName, KEY_WRITE) == ERROR_SUCCESS)
        WriteDword(hostKey, kHostAutostartValue, 0);
    Trace("bar key %s not deleted", record->keyName);
}

bool PluginManager::AppendNotLoaded(HostRecord* record, LPCWSTR name, DWORD instance) {
    ShellPlugin* standIn = NewNotLoadedPlugin(name);
    char* nameCopy = AllocAnsiString(name);
    WCHAR* wideName = AllocWideString(name);
    PluginEntry* entry = new (std::nothrow) PluginEntry;
    if (standIn == nullptr || nameCopy == nullptr || wideName == nullptr || entry == nullptr) {
        if (standIn != nullptr) standIn->Release();
        FreeString(nameCopy);
        FreeWideString(wideName);
        delete entry;
        return false;
    }
    *entry = PluginEntry{
        PluginRecordW{PluginRecord{nullptr, standIn, nameCopy, nullptr, nullptr, 0}, wideName}, 0};
    PluginRecord** tail = &record->plugins;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = &entry->record.record;
    // Its settings wait for it with its place.
    AssignInstance(record, &entry->record.record, instance);
    return true;
}

void PluginManager::DropUnattached(HostRecord* record, PluginRecord* plugin, bool keepName) {
    ShellPlugin* failed = plugin->plugin;
    HMODULE library = plugin->library;
    ShellPlugin* standIn = keepName ? NewNotLoadedPlugin(WideNameOf(plugin)) : nullptr;
    // The library is held until the loop has the thread back, as for any
    // unloaded plugin: by the record itself, or by one of its own.
    PluginRecord* holder = plugin;
    if (standIn != nullptr) {
        // The record keeps its place, now for the stand-in; the bar has
        // never seen it.
        PluginEntry* made = new (std::nothrow) PluginEntry{
            PluginRecordW{PluginRecord{library, nullptr, nullptr, nullptr, nullptr, 0}, nullptr}, 0};
        holder = made != nullptr ? &made->record.record : nullptr;
        plugin->plugin = standIn;
        plugin->library = nullptr;
        FreeString(plugin->arguments);
        plugin->arguments = nullptr;
    } else {
        PluginRecord** link = &record->plugins;
        while (*link != nullptr && *link != plugin) link = &(*link)->next;
        if (*link != nullptr) *link = plugin->next;
        FreeString(plugin->name);
        FreeWideString(WideNameOf(plugin));
        FreeString(plugin->arguments);
        plugin->name = plugin->arguments = nullptr;
        EntryOf(plugin)->record.name = nullptr;
        plugin->plugin = nullptr;
    }
    failed->Release();
    if (holder == nullptr) {
        // No memory to hold it: its object is gone, and no call of its own
        // is under way (it answered its Attach), so it goes now.
        FreeLibrary(library);
        return;
    }
    holder->next = unloaded_;
    unloaded_ = holder;
    ScheduleRelease();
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
            // releases them once this message's dispatch has returned. In
            // the shell's run outside it (a plugin's box while the bars
            // open) a modal loop is dispatching it from inside a plugin's
            // code; the loop or the stop releases them then.
            if (!InMessageLoop() && !InShellRun()) self->ReleaseUnloadedLibraries();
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
        // Stand-ins of plugins that did not load have none.
        if (record->library != nullptr) FreeLibrary(record->library);
        delete EntryOf(record);
    }
}

namespace {

// The standard plugins the user works a bar with: the start button, the
// task buttons, the notification area and the tray icons.
const WCHAR kStandardLibrary[] = L"Moskin.dll";
const LONG kEssentialIndices[] = {5, 2, 3, 1};

LPCWSTR BaseName(LPCWSTR path) {
    LPCWSTR base = path;
    for (LPCWSTR c = path; *c != 0; ++c)
        if (*c == L'\\' || *c == L'/' || *c == L':') base = c + 1;
    return base;
}

}  // namespace

bool PluginManager::LeftOutEssentials() const {
    for (const HostRecord* record = hosts_; record != nullptr; record = record->next) {
        for (const PluginRecord* plugin = record->plugins; plugin != nullptr; plugin = plugin->next) {
            if (plugin->library != nullptr || WideNameOf(plugin) == nullptr) continue;
            // The plugin reference its name stands for, through the map.
            WCHAR* reference = ReadPluginReference(WideNameOf(plugin));
            if (reference == nullptr) continue;
            PluginReferenceW parts = SplitPluginReference(reference);
            bool essential = false;
            if (IsLeftOutW(parts.library) && lstrcmpiW(BaseName(parts.library), kStandardLibrary) == 0)
                for (LONG index : kEssentialIndices) essential = essential || parts.index == index;
            FreeWideString(reference);
            if (essential) return true;
        }
    }
    return false;
}

HRESULT PluginManager::ReloadLeftOut() {
    if (stopping_) return S_OK;
    TakeBackLibraryW(kStandardLibrary);
    // The keys of the bars to open again, taken first: closing and opening
    // changes the list.
    char* keys[64];
    int count = 0;
    for (HostRecord* record = hosts_; record != nullptr && count < 64; record = record->next) {
        if (record->closing || record->busy > 0 || record->keyName == nullptr) continue;
        bool standIn = false;
        for (PluginRecord* plugin = record->plugins; plugin != nullptr; plugin = plugin->next)
            standIn = standIn || plugin->library == nullptr;
        if (!standIn) continue;
        keys[count] = AllocString(record->keyName);
        if (keys[count] != nullptr) ++count;
    }
    for (int i = 0; i < count; ++i) {
        for (HostRecord* record = hosts_; record != nullptr; record = record->next) {
            if (record->closing || record->keyName == nullptr ||
                lstrcmpiA(record->keyName, keys[i]) != 0)
                continue;
            // Written and closed as at the end of a run, then opened as at
            // the start of one.
            SaveAndCloseHost(record, 1);
            FreeHostRecord(record);
            break;
        }
        HostRecord* fresh = CreateHostRecord();
        if (fresh != nullptr) {
            ++fresh->busy;
            HRESULT opened = OpenHost(fresh, keys[i]);
            --fresh->busy;
            // One that cannot open keeps its record, and its key as written.
            if (opened != S_OK) Trace("bar %s not opened again (0x%08lX)", keys[i], opened);
        }
        FreeString(keys[i]);
    }
    return S_OK;
}

ShellService* NewPluginManager() {
    return new (std::nothrow) PluginManager;
}

PluginManager* ShellPluginManager() {
    return static_cast<PluginManager*>(GetServiceSlot(SLOT_PLUGINS));
}
