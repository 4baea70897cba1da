#include "tests/support/registry.h"

#include "core/scoped.h"
#include "tests/support/files.h"

bool DeleteRegistryTree(HKEY root, const std::string& path) {
    LONG status = RegDeleteTreeA(root, path.c_str());
    // A key that was never there counts as deleted. The second delete covers a root key left
    // behind by the first; its status is ignored because the existence check decides the answer.
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        RegDeleteKeyA(root, path.c_str());
        return !RegistryKeyExists(root, path);
    }
    return false;
}

bool RegistryKeyExists(HKEY root, const std::string& path) {
    return ScopedKey().Open(root, path.c_str()) == ERROR_SUCCESS;
}

bool SetRegistryRaw(HKEY root, const std::string& path, const std::string& name, DWORD type,
                    const void* data, DWORD size) {
    ScopedKey key;
    if (key.Create(root, path.c_str()) != ERROR_SUCCESS) return false;
    return RegSetValueExA(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool SetRegistryDword(HKEY root, const std::string& path, const std::string& name, DWORD value) {
    return SetRegistryRaw(root, path, name, REG_DWORD, &value, sizeof(value));
}

// The value "abc" is stored as 4 bytes with the terminator and as 3 without, which gives a REG_SZ
// that lacks its closing zero.
bool SetRegistryString(HKEY root, const std::string& path, const std::string& name,
                       const std::string& value, bool withTerminator) {
    return SetRegistryRaw(root, path, name, REG_SZ, value.c_str(),
                          static_cast<DWORD>(value.size() + (withTerminator ? 1 : 0)));
}

bool SetRegistryTextUtf8(HKEY root, const std::string& path, const std::string& name,
                         const std::string& value) {
    ScopedKey key;
    if (key.Create(root, path.c_str(), KEY_WRITE) != ERROR_SUCCESS) return false;
    const std::wstring text = Utf8Wide(value);
    return RegSetValueExW(key, Utf8Wide(name).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool ReadRegistryTextUtf8(HKEY root, const std::string& path, const std::string& name,
                          std::string* value) {
    ScopedKey key;
    if (key.Open(root, path.c_str()) != ERROR_SUCCESS) return false;
    const std::wstring wideName = Utf8Wide(name);
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::wstring text(size / sizeof(WCHAR) + 1, L'\0');
    DWORD got = size;
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&text[0]),
                         &got) != ERROR_SUCCESS)
        return false;
    text.resize(got / sizeof(WCHAR));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    *value = WideUtf8(text);
    return true;
}

std::vector<RegistryValue> ReadRegistryValues(HKEY root, const std::string& path) {
    std::vector<RegistryValue> values;
    ScopedKey key;
    if (key.Open(root, path.c_str()) != ERROR_SUCCESS) return values;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameLength = sizeof(name);
        DWORD type = 0, size = 0;
        // This first call passes no data buffer and only learns the name, type and size; the
        // second one fetches the bytes.
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        RegistryValue value;
        value.name.assign(name, nameLength);
        value.type = type;
        value.data.resize(size);
        // The first call replaced the capacity with the name's length. Left at 7 for "Managed", it
        // would have no room for the terminator and the second call would fail.
        nameLength = sizeof(name);
        RegEnumValueA(key, index, name, &nameLength, nullptr, &type,
                      size ? reinterpret_cast<BYTE*>(&value.data[0]) : nullptr, &size);
        value.data.resize(size);
        values.push_back(value);
    }
    return values;
}

std::vector<std::string> ReadRegistrySubkeys(HKEY root, const std::string& path) {
    std::vector<std::string> names;
    ScopedKey key;
    if (key.Open(root, path.c_str()) != ERROR_SUCCESS) return names;
    char name[512];
    for (DWORD index = 0; RegEnumKeyA(key, index, name, sizeof(name)) == ERROR_SUCCESS; ++index)
        names.push_back(name);
    return names;
}

bool ReadRegistryDword(HKEY root, const std::string& path, const std::string& name, DWORD* value) {
    ScopedKey key;
    if (key.Open(root, path.c_str()) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof(*value);
    LONG status = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    // Type and size must match too, so a four-byte REG_SZ is refused. *value may have been
    // overwritten even when the answer is false.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(*value);
}

RegistrySnapshot::RegistrySnapshot(HKEY root, const std::string& path)
    : root_(root), path_(path), existed_(RegistryKeyExists(root, path)) {
    // existed_ tells an empty key from an absent one: the first is created again on restore, the
    // second stays away.
    if (existed_) Capture(path);
}

void RegistrySnapshot::Capture(const std::string& path) {
    // A parent is stored before its children, so the restore runs from the top down: "A", then
    // "A\B".
    nodes_.push_back({path, ReadRegistryValues(root_, path)});
    for (const std::string& child : ReadRegistrySubkeys(root_, path)) Capture(path + "\\" + child);
}

RegistrySnapshot::~RegistrySnapshot() {
    // Deleting first removes values and subkeys added since the snapshot, which writing the old
    // ones back would leave in place.
    DeleteRegistryTree(root_, path_);
    if (!existed_) return;
    for (const Node& node : nodes_) {
        ScopedKey key;
        if (key.Create(root_, node.path.c_str()) != ERROR_SUCCESS) continue;
        for (const RegistryValue& value : node.values)
            RegSetValueExA(key, value.name.c_str(), 0, value.type,
                           reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
    }
}

namespace {

std::string WineSettingsKey(const std::string& program) {
    return "Software\\Wine\\AppDefaults\\" + program;
}

}  // namespace

// Wine reads this per-program key when the program starts; "N" keeps the window manager from
// managing its windows.
bool SetWineUnmanaged(const std::string& program) {
    return SetRegistryString(HKEY_CURRENT_USER, WineSettingsKey(program) + "\\X11 Driver",
                             "Managed", "N");
}

// The settings key is handed to saved_ here, before Apply can write below it.
WineUnmanaged::WineUnmanaged(const std::string& program)
    : program_(program), saved_(HKEY_CURRENT_USER, WineSettingsKey(program)) {}

bool WineUnmanaged::Apply() { return SetWineUnmanaged(program_); }
