/*
 * Gives tests a known starting state in the registry, a fresh call log and the means to read both
 * back. PluginFixture runs the plugin manager inside the test process under a window of its own,
 * while ShellFixture starts the shell as a child process and drives it by messages to its desktop
 * window. In both, SetUp empties the configuration and names the log in an environment variable
 * before anything is started. A test then writes its hosts, starts the manager or the shell, and
 * compares log lines, records or stored values.
 */
#include "plugins/tests/plugin_fixture.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

#include "core/config_map.h"
#include "shell/configuration.h"
#include "core/scoped.h"
#include "core/service_slots.h"
#include "tests/support/crash_report.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

// A plugin's fault (its library gone under its code) fails the test at once.
static const bool g_crashesEndTheProgram = EndProcessOnCrash();

// Strips every trailing null, not just one, so a value stored with two still compares equal to the
// plain text. Nulls inside the text stay.
std::string StoredText(const std::string& data) {
    std::string text = data;
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// The name holds the id of the calling process, so a child process could not work it out for
// itself and gets the path through the environment. GetTempPathA returns the needed size when the
// buffer is too small, hence the check against both 0 and sizeof(folder); either case falls back
// to the current folder.
std::string TestLogPath() {
    char folder[MAX_PATH];
    DWORD length = GetTempPathA(sizeof(folder), folder);
    std::string path = length > 0 && length < sizeof(folder) ? std::string(folder, length) : ".\\";
    return path + "corvane_plugins_" + std::to_string(GetCurrentProcessId()) + ".log";
}

std::vector<std::string> ReadTestLog(bool withQueries) {
    std::vector<std::string> lines;
    std::ifstream file(TestLogPath());
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Drops a line with " GetWindow" anywhere in it, so LogHas, which reads with the default,
        // can never find such a query.
        if (!withQueries && line.find(" GetWindow") != std::string::npos) continue;
        lines.push_back(line);
    }
    return lines;
}

void ClearTestLog() {
    DeleteFileA(TestLogPath().c_str());
}

// Compares whole lines: "H1 Create 300 120" does not match a line that goes on with the parent.
bool LogHas(const std::string& wanted) {
    for (const std::string& line : ReadTestLog())
        if (line == wanted) return true;
    return false;
}

HWND WindowOfProcess(DWORD processId, const char* wantedClass, const char* title) {
    return FindTopLevelWindow([&](HWND window, DWORD process, const std::string& className) {
        if (process != processId || className != wantedClass) return false;
        if (title == nullptr) return true;
        // Holds 63 characters and the terminator, so a longer wanted title never matches.
        char text[64] = {};
        GetWindowTextA(window, text, sizeof(text));
        return std::string(text) == title;
    });
}

void PluginFixture::SetUp() {
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kConfigRootPath, kVersionValue, CONFIG_VERSION));
    for (const char* path : {kHostsPath, kPluginMapPath}) {
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, path));
    }
    SetEnvironmentVariableA("CORVANE_TEST_LOG", TestLogPath().c_str());
    ClearTestLog();
    parent_ = MakeTestWindow("CorvanePluginTestParent", DefWindowProcA);
    ASSERT_NE(nullptr, parent_);
}

// Runs even after a failed assertion in SetUp, so either pointer may still be null. The manager
// stops before the window it was started on is destroyed.
void PluginFixture::TearDown() {
    if (manager_ != nullptr) StopManager();
    if (parent_ != nullptr) DestroyWindow(parent_);
    ClearTestLog();
}

void PluginFixture::WriteHost(const HostConfig& host) {
    std::string path = std::string(kHostsPath) + "\\" + host.key;
    {
        // Created first, so that a host with all numbers negative and no plugins still exists as
        // an empty key.
        ScopedKey key;
        ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, path.c_str()));
    }
    if (host.autostart >= 0) {
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, path, kHostAutostartValue, host.autostart));
    }
    if (host.top >= 0) {
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, path, kHostTopValue, host.top));
    }
    if (host.left >= 0) {
        ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, path, kHostLeftValue, host.left));
    }
    for (size_t i = 0; i < host.plugins.size(); ++i)
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, path, std::to_string(i), host.plugins[i]));
}

void PluginFixture::MapPlugin(const std::string& name, const std::string& reference) {
    ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kPluginMapPath, name, reference));
}

StoredHost PluginFixture::ReadHost(const std::string& key) {
    StoredHost stored;
    std::string path = std::string(kHostsPath) + "\\" + key;
    stored.exists = RegistryKeyExists(HKEY_CURRENT_USER, path);
    std::vector<RegistryValue> values = ReadRegistryValues(HKEY_CURRENT_USER, path);
    stored.valueCount = values.size();
    // Gives 0 for anything but a four-byte REG_DWORD. The has flags tell only that the name is
    // present, so a Top stored as text reads as hasTop with top 0.
    auto dword = [](const RegistryValue& value) {
        DWORD number = 0;
        if (value.type == REG_DWORD && value.data.size() == sizeof(number))
            memcpy(&number, value.data.data(), sizeof(number));
        return number;
    };
    for (const RegistryValue& value : values) {
        if (value.name == kHostAutostartValue) {
            stored.hasAutostart = true;
            stored.autostart = dword(value);
        } else if (value.name == kHostTopValue) {
            stored.hasTop = true;
            stored.top = dword(value);
        } else if (value.name == kHostLeftValue) {
            stored.hasLeft = true;
            stored.left = dword(value);
        }
    }
    // Looks up each number by name, as the values come in no fixed order, and ends at the first
    // gap or non-text value: "0", "1" and "3" give two plugins, though valueCount counts all
    // three.
    for (size_t i = 0;; ++i) {
        bool found = false;
        for (const RegistryValue& value : values) {
            if (value.name == std::to_string(i) && value.type == REG_SZ) {
                stored.plugins.push_back(StoredText(value.data));
                found = true;
            }
        }
        if (!found) break;
    }
    return stored;
}

std::vector<std::string> PluginFixture::HostKeys() {
    return ReadRegistrySubkeys(HKEY_CURRENT_USER, kHostsPath);
}

PluginManager* PluginFixture::StartManager(HRESULT expected) {
    ShellService* service = NewPluginManager();
    EXPECT_NE(nullptr, service);
    if (service == nullptr) return nullptr;
    manager_ = static_cast<PluginManager*>(service);
    // The slot is filled before Start and emptied only after Stop, so the service can be found
    // there during both calls. manager_ is kept even when Start returns something unexpected,
    // which lets TearDown stop it.
    SetServiceSlot(SLOT_PLUGINS, service);
    EXPECT_EQ(expected, manager_->Start(GetModuleHandleA(nullptr), parent_));
    return manager_;
}

void PluginFixture::StopManager() {
    if (manager_ == nullptr) return;
    EXPECT_EQ(S_OK, manager_->Stop());
    manager_ = nullptr;
    SetServiceSlot(SLOT_PLUGINS, nullptr);
}

bool PluginFixture::WaitForReleases() {
    // True at once when there is no manager, so call it before StopManager if the releases matter.
    return WaitUntil([&] { return manager_ == nullptr || manager_->PendingReleases() == 0; });
}

// Takes x (Left) before y (Top), the reverse of HostConfig: top 100 and left 200 on host 1 give
// "H1 Create 200 100 parent=" and the window handle in hex.
std::string PluginFixture::CreateLine(int host, long x, long y) const {
    char line[96];
    snprintf(line, sizeof(line), "H%d Create %ld %ld parent=%lx", host, x, y,
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(parent_)));
    return line;
}

// Counts from 0. Index 2 in a list of two steps past the second record and returns null; a
// negative index returns the first.
HostRecord* HostAt(PluginManager* manager, int host) {
    HostRecord* record = manager ? manager->FirstHost() : nullptr;
    while (record != nullptr && host-- > 0) record = record->next;
    return record;
}

PluginRecord* PluginAt(PluginManager* manager, int host, int plugin) {
    HostRecord* record = HostAt(manager, host);
    PluginRecord* loaded = record ? record->plugins : nullptr;
    while (loaded != nullptr && plugin-- > 0) loaded = loaded->next;
    return loaded;
}

int HostCount(PluginManager* manager) {
    int count = 0;
    for (HostRecord* record = manager ? manager->FirstHost() : nullptr; record; record = record->next)
        ++count;
    return count;
}

int PluginCount(HostRecord* record) {
    int count = 0;
    for (PluginRecord* loaded = record ? record->plugins : nullptr; loaded; loaded = loaded->next)
        ++count;
    return count;
}

void ShellFixture::SetUp() {
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kConfigRootPath));
    // The configuration check by its own name: "DllRegisterServer" is also in
    // the import libraries of shell32 and ole32, and a link may take theirs.
    ASSERT_EQ(S_OK, CheckConfiguration());
    // Clears the default bar after the check, so that no value from it mixes with those of
    // WriteBar, which replaces only the names it writes.
    ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, kDefaultHostPath));
    SetEnvironmentVariableA("CORVANE_TEST_LOG", TestLogPath().c_str());
    ClearTestLog();
}

// Asks a shell that is still running to close and kills it only if that fails. The log is deleted
// last, once the process can no longer write to it.
void ShellFixture::TearDown() {
    if (shell_.Handle() != nullptr && !shell_.Wait(0)) {
        DWORD exitCode = 0;
        if (!CloseShell(&exitCode)) shell_.Kill();
    }
    ClearTestLog();
}

void ShellFixture::WriteBar(const std::vector<std::string>& plugins) {
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostAutostartValue, 1));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostTopValue, 100));
    ASSERT_TRUE(SetRegistryDword(HKEY_CURRENT_USER, kDefaultHostPath, kHostLeftValue, 200));
    for (size_t i = 0; i < plugins.size(); ++i)
        ASSERT_TRUE(SetRegistryString(HKEY_CURRENT_USER, kDefaultHostPath, std::to_string(i),
                                      plugins[i]));
}

bool ShellFixture::StartShell() {
    if (!shell_.Start("corvane.exe", "-noauto", false)) return false;
    // Also ends when the process has exited, so a failed start need not use up the whole wait;
    // desktop_ is then still null and the start counts as failed.
    if (!WaitUntil([&] {
            desktop_ = WindowOfProcess(shell_.Id(), "DesktopBackgroundClass");
            return desktop_ != nullptr || shell_.Wait(0);
        }) ||
        desktop_ == nullptr)
        return false;
    // The desktop window answers once the shell's message loop runs: every
    // service, the plugin manager with its bars, has started by then. Not
    // SMTO_ABORTIFHUNG: Wine counts a thread that has not asked for messages
    // for 5 s as hung, and gives up at once on a start that long.
    DWORD_PTR answer = 0;
    // The return value decides, not answer: it is 0 on a timeout, while WM_NULL itself is answered
    // with 0.
    return SendMessageTimeoutA(desktop_, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &answer) != 0;
}

void ShellFixture::PostHotkey(UINT modifiers, UINT key, WPARAM id) {
    // Modifiers go in the low word and the key in the high word: MOD_WIN (8) with 'H' (0x48) gives
    // 0x00480008. Posting returns before the shell has acted, so tests wait for a log line
    // afterwards.
    PostMessageA(desktop_, WM_HOTKEY, id, MAKELPARAM(modifiers, key));
}

bool ShellFixture::CloseShell(DWORD* exitCode) {
    DWORD_PTR answer = 0;
    // The result is ignored, as only the end of the process counts. With the wait below, a call
    // can take about 50 seconds.
    SendMessageTimeoutA(desktop_, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 20000, &answer);
    return shell_.Wait(30000, exitCode);
}
