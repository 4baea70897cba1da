// What the launch tree's tests share: fixture folders and files made under
// the temp folder, shortcuts made through the platform's shell link, the
// Launch key set up for one test, and a started manager with its own window.
#ifndef CORVANE_LAUNCH_TESTS_FIXTURE_H
#define CORVANE_LAUNCH_TESTS_FIXTURE_H

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "launch/launch_manager.h"
#include "tests/support/registry.h"
#include "tests/support/files.h"

// A new empty folder under the temp folder, removed with all it holds.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // path_ + "\" + relative.
    std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }

private:
    std::string path_;
};

bool MakeFolder(const std::string& path);
bool MakeFile(const std::string& path, const std::string& content = "x");
bool MakeHidden(const std::string& path);

// The entry names of a folder in the order the file system gives them,
// dot names left out.
std::vector<std::string> FolderOrder(const std::string& path);

// Replaces the Launch key's values for one test and puts the key back after.
class LaunchValues {
public:
    LaunchValues();
    // Values are stored as REG_SZ without terminator, as the configuration
    // check writes them.
    void Set(const std::string& name, const std::string& data);

private:
    RegistrySnapshot snapshot_;
};

// A manager started with a window of the test's own; stopped at the end.
// WM_HOTKEY at that window goes to the manager's ExecuteHotkey, as the
// desktop passes it on.
class StartedManager {
public:
    StartedManager();
    ~StartedManager();
    StartedManager(const StartedManager&) = delete;
    StartedManager& operator=(const StartedManager&) = delete;

    // Starts the manager and reads the whole tree, as the shell's idle
    // loop goes on to.
    HRESULT Start();
    // Starts the manager only: the folders are still to be read.
    HRESULT StartOnly();
    // Stops the manager now, while the owner window lives on.
    HRESULT Stop();
    LaunchManager* operator->() const { return manager_; }
    LaunchManager* Get() const { return manager_; }
    HWND Owner() const { return owner_; }
    // The top-level node named name (exact), or null.
    LaunchNode* TopLevel(const std::string& name) const;
    // The answers ExecuteHotkey gave to WM_HOTKEY messages at Owner().
    const std::vector<HRESULT>& HotkeyAnswers() const;

private:
    LaunchManager* manager_;
    HWND owner_;
};

// A folder node of the test's own for ScanFolder, AddDrives and
// AddSettings, made as the tree makes its nodes (a LaunchNodeW): its path
// in both forms, or none.
class FolderNode {
public:
    FolderNode();
    explicit FolderNode(const std::string& ansiPath);
    explicit FolderNode(const std::wstring& path);
    FolderNode(const FolderNode&) = delete;
    FolderNode& operator=(const FolderNode&) = delete;
    LaunchNode* Get() { return &node_.node; }
    LaunchNode* operator->() { return &node_.node; }

private:
    LaunchNodeW node_;
    std::wstring wide_;
    std::string ansi_;
};

// The sibling list starting at first, as a vector.
std::vector<LaunchNode*> Siblings(LaunchNode* first);
// Every node of the lists below first, in tree order (each node before its
// children).
std::vector<LaunchNode*> TreeNodes(LaunchNode* first);
// A folder node's children's names, "name/" for folders.
std::vector<std::string> ChildNames(const LaunchNode* node);
// The child of node named name, or null.
LaunchNode* Child(const LaunchNode* node, const std::string& name);

// The record Execute handed to the platform, observed through the seam.
struct ExecuteRecord {
    SHELLEXECUTEINFOW info;
    // The texts as the code page reads them, and as they were handed over.
    std::string verb, file, parameters;
    std::wstring wideFile, wideParameters;
    bool hasParameters;
    bool hasDirectory;
};

// Puts a recorder in place of the platform's ShellExecuteExA for one test;
// each call is recorded and answered with instance (not run).
class ExecuteRecorder {
public:
    explicit ExecuteRecorder(INT_PTR instance = 42);
    ~ExecuteRecorder();
    const std::vector<ExecuteRecord>& Calls() const;
};

// The mark file a launched test program leaves, once it is there.
bool WaitForMark(const std::string& path, std::string* content);

// The path of the mark-leaving test program.
std::string MarkProgram();

#endif
