// The plugin manager under test in this process, on a configuration of the
// test's making in the prefix's real registry, with the test host library
// (bin/hosttest/Varnet.dll) and the test plugin libraries beside the test
// program, and their call log read back.
#ifndef CORVANE_PLUGINS_TEST_FIXTURE_H
#define CORVANE_PLUGINS_TEST_FIXTURE_H

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "plugins/plugin_manager.h"
#include "tests/support/child_process.h"
#include "tests/support/registry.h"

// A host key as the test writes it; a negative number leaves the value out.
struct HostConfig {
    HostConfig(std::string keyName, long autostartValue = 1, long topValue = -1,
               long leftValue = -1, std::vector<std::string> pluginNames = {})
        : key(keyName), autostart(autostartValue), top(topValue), left(leftValue),
          plugins(pluginNames) {}
    std::string key;
    long autostart;
    long top;
    long left;
    std::vector<std::string> plugins;
};

// The values of a host key as read back.
struct StoredHost {
    bool exists = false;
    bool hasAutostart = false, hasTop = false, hasLeft = false;
    DWORD autostart = 0, top = 0, left = 0;
    std::vector<std::string> plugins;  // "0", "1", ... in order
    size_t valueCount = 0;
};

// Removes the platform's trailing terminator from text read back.
std::string StoredText(const std::string& data);

// The path of the call log the test libraries write into.
std::string TestLogPath();
// Every line of the log so far; queries (GetWindow) are left out unless asked for.
std::vector<std::string> ReadTestLog(bool withQueries = false);
void ClearTestLog();
bool LogHas(const std::string& line);

// A top-level window of process with that class (and title, when given).
HWND WindowOfProcess(DWORD process, const char* className, const char* title = nullptr);

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void WriteHost(const HostConfig& host);
    void MapPlugin(const std::string& name, const std::string& reference);
    StoredHost ReadHost(const std::string& key);
    std::vector<std::string> HostKeys();

    // Starts a new manager in the plugin slot on the fixture's parent window.
    PluginManager* StartManager(HRESULT expected = S_OK);
    void StopManager();
    // Pumps messages until the unloaded plugins' libraries are released.
    bool WaitForReleases();

    // The log's text for a host's Create.
    std::string CreateLine(int host, long x, long y) const;
    static bool Loaded(const char* library) { return GetModuleHandleA(library) != nullptr; }

    RegistrySnapshot saved_{HKEY_CURRENT_USER, "Software\\Tesk\\Corvane"};
    HWND parent_ = nullptr;
    PluginManager* manager_ = nullptr;
};

// corvane.exe of bin/hosttest as a second process, on a first-run
// configuration whose bar "TeskBar (0)" the test writes itself.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // "TeskBar (0)" with Autostart 1, Top 100, Left 200 and these plugins;
    // without it the shell opens no bar.
    void WriteBar(const std::vector<std::string>& plugins);
    // Starts the shell and waits until it runs its message loop.
    bool StartShell();
    // Posts WM_HOTKEY with modifiers and key to the desktop window.
    void PostHotkey(UINT modifiers, UINT key, WPARAM id = 0);
    // Closes the desktop window; true with the exit code when the shell ended.
    bool CloseShell(DWORD* exitCode);

    RegistrySnapshot saved_{HKEY_CURRENT_USER, "Software\\Tesk\\Corvane"};
    ChildProcess shell_;
    HWND desktop_ = nullptr;
};

// The i-th plugin record of the i-th open host, or null.
PluginRecord* PluginAt(PluginManager* manager, int host, int plugin);
HostRecord* HostAt(PluginManager* manager, int host);
int HostCount(PluginManager* manager);
int PluginCount(HostRecord* record);

#endif
