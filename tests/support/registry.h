// Setting up and reading back the real registry of the test prefix.
#ifndef CORVANE_SUPPORT_REGISTRY_H
#define CORVANE_SUPPORT_REGISTRY_H

#include <windows.h>

#include <string>
#include <vector>

// Deletes a key with all its subkeys; true when it is gone.
bool DeleteRegistryTree(HKEY root, const std::string& path);
bool RegistryKeyExists(HKEY root, const std::string& path);
bool SetRegistryDword(HKEY root, const std::string& path, const std::string& name, DWORD value);
// Stores text with its terminator unless withTerminator is false.
bool SetRegistryString(HKEY root, const std::string& path, const std::string& name,
                       const std::string& value, bool withTerminator = true);
// A text value whose name and text are given in UTF-8 (names of any
// script), written and read with the wide functions; stored as the shell
// stores texts, without a terminator.
bool SetRegistryTextUtf8(HKEY root, const std::string& path, const std::string& name,
                         const std::string& value);
// False when the value is missing or no text.
bool ReadRegistryTextUtf8(HKEY root, const std::string& path, const std::string& name,
                          std::string* value);
bool SetRegistryRaw(HKEY root, const std::string& path, const std::string& name, DWORD type,
                    const void* data, DWORD size);

struct RegistryValue {
    std::string name;
    DWORD type = 0;
    std::string data;  // raw bytes
};
// Every value of a key in enumeration order; empty when the key is absent.
std::vector<RegistryValue> ReadRegistryValues(HKEY root, const std::string& path);
// The subkey names of a key in enumeration order.
std::vector<std::string> ReadRegistrySubkeys(HKEY root, const std::string& path);
bool ReadRegistryDword(HKEY root, const std::string& path, const std::string& name, DWORD* value);

// Saves a key tree at construction and puts it back at destruction, so a
// test leaves the prefix's configuration as it found it.
class RegistrySnapshot {
public:
    RegistrySnapshot(HKEY root, const std::string& path);
    ~RegistrySnapshot();
    RegistrySnapshot(const RegistrySnapshot&) = delete;
    RegistrySnapshot& operator=(const RegistrySnapshot&) = delete;

private:
    struct Node {
        std::string path;
        std::vector<RegistryValue> values;
    };
    void Capture(const std::string& path);
    HKEY root_;
    std::string path_;
    bool existed_;
    std::vector<Node> nodes_;
};

// Has Wine leave the windows of program (an .exe name) unmanaged by the X
// server: Xvfb has no window manager, for which Wine waits whenever a managed
// window goes, and unmanaged minimized windows stay where they are put.
// Wine reads it when the program's display driver starts.
bool SetWineUnmanaged(const std::string& program);

// The same, with the program's Wine settings put back at destruction.
class WineUnmanaged {
public:
    explicit WineUnmanaged(const std::string& program);
    WineUnmanaged(const WineUnmanaged&) = delete;
    WineUnmanaged& operator=(const WineUnmanaged&) = delete;
    // Writes the setting; true when it is there.
    bool Apply();

private:
    std::string program_;
    RegistrySnapshot saved_;
};

#endif
