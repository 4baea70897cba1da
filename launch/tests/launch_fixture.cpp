#include "launch/tests/launch_fixture.h"

#include <shlobj.h>

#include <fstream>
#include <sstream>

#include "core/config_map.h"
#include "core/scoped.h"
#include "launch/shell_execute_seam.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "tests/support/windows.h"

namespace {

// Shortcuts are made before any manager exists.
const ComScope g_com;

HWND g_owner = nullptr;
LaunchManager* g_manager = nullptr;
std::vector<HRESULT> g_hotkeyAnswers;

// Messages sent while MakeTestWindow runs fall through to DefWindowProcA, because g_owner is set
// only afterwards. After Stop, g_manager is null, so WM_HOTKEY goes the same way and adds no
// answer.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HOTKEY && window == g_owner && g_manager != nullptr) {
        g_hotkeyAnswers.push_back(g_manager->ExecuteHotkey(static_cast<LONG>(wParam), WM_HOTKEY));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<ExecuteRecord> g_calls;
INT_PTR g_instance = 42;

BOOL WINAPI RecordExecute(SHELLEXECUTEINFOW* info) {
    ExecuteRecord record = {};
    record.info = *info;
    record.verb = AnsiText(info->lpVerb ? info->lpVerb : L"");
    record.wideFile = info->lpFile ? info->lpFile : L"";
    record.file = AnsiText(record.wideFile);
    record.hasParameters = info->lpParameters != nullptr;
    record.wideParameters = info->lpParameters ? info->lpParameters : L"";
    record.parameters = AnsiText(record.wideParameters);
    record.hasDirectory = info->lpDirectory != nullptr;
    g_calls.push_back(record);
    info->hInstApp = reinterpret_cast<HINSTANCE>(g_instance);
    return g_instance > 32;
}

}  // namespace

TempFolder::TempFolder() {
    static int counter = 0;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = temp;
    if (!base.empty() && base.back() == '\\') base.pop_back();
    std::ostringstream name;
    name << base << "\\launch-" << GetCurrentProcessId() << "-" << ++counter;
    path_ = name.str();
    // Process ids get reused, so a folder left by an earlier run may bear this name; clearing it
    // first lets the test start empty.
    RemoveFolderTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
    RemoveFolderTree(path_);
}

bool MakeFolder(const std::string& path) {
    return CreateDirectoryW((L"\\\\?\\" + WideText(path)).c_str(), nullptr) != 0;
}

bool MakeFile(const std::string& path, const std::string& content) {
    ScopedHandle file(CreateFileW((L"\\\\?\\" + WideText(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    return written == content.size();
}

bool MakeHidden(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
}

std::vector<std::string> FolderOrder(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    ScopedFind search(FindFirstFileA((path + "\\*").c_str(), &entry));
    if (!search.Valid()) return names;
    do {
        if (entry.cFileName[0] != '.') names.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    return names;
}

// snapshot_ is built before the body runs, so it is taken before the key is deleted.
LaunchValues::LaunchValues() : snapshot_(HKEY_CURRENT_USER, kLaunchPath) {
    DeleteRegistryTree(HKEY_CURRENT_USER, kLaunchPath);
    ScopedKey().Create(HKEY_CURRENT_USER, kLaunchPath);
}

void LaunchValues::Set(const std::string& name, const std::string& data) {
    SetRegistryString(HKEY_CURRENT_USER, kLaunchPath, name, data, false);
}

StartedManager::StartedManager() : manager_(new LaunchManager), owner_(nullptr) {
    owner_ = MakeTestWindow("LaunchTestOwner", OwnerProc);
    g_owner = owner_;
    g_manager = manager_;
    g_hotkeyAnswers.clear();
}

StartedManager::~StartedManager() {
    // The manager was given this window, so it is stopped while the window still exists.
    Stop();
    DestroyWindow(owner_);
    g_owner = nullptr;
}

HRESULT StartedManager::Start() {
    HRESULT result = StartOnly();
    manager_->ReadAll();
    return result;
}

HRESULT StartedManager::StartOnly() {
    return manager_->Start(GetModuleHandleA(nullptr), owner_);
}

HRESULT StartedManager::Stop() {
    // A second call, such as the destructor's after an explicit Stop, ends here.
    if (manager_ == nullptr) return S_FALSE;
    // Cleared before the manager stops, so a WM_HOTKEY dispatched meanwhile no longer reaches it.
    g_manager = nullptr;
    HRESULT result = manager_->Stop();
    manager_ = nullptr;
    return result;
}

LaunchNode* StartedManager::TopLevel(const std::string& name) const {
    for (LaunchNode* node : Siblings(manager_->TopLevel()))
        if (name == node->name) return node;
    return nullptr;
}

const std::vector<HRESULT>& StartedManager::HotkeyAnswers() const {
    return g_hotkeyAnswers;
}

std::vector<LaunchNode*> Siblings(LaunchNode* first) {
    std::vector<LaunchNode*> nodes;
    for (LaunchNode* node = first; node != nullptr; node = node->next) nodes.push_back(node);
    return nodes;
}

static void CollectNodes(LaunchNode* first, std::vector<LaunchNode*>* nodes) {
    for (LaunchNode* node : Siblings(first)) {
        nodes->push_back(node);
        CollectNodes(node->firstChild, nodes);
    }
}

std::vector<LaunchNode*> TreeNodes(LaunchNode* first) {
    std::vector<LaunchNode*> nodes;
    CollectNodes(first, &nodes);
    return nodes;
}

std::vector<std::string> ChildNames(const LaunchNode* node) {
    std::vector<std::string> names;
    for (LaunchNode* child : Siblings(node->firstChild))
        names.push_back(std::string(child->name) + (child->isFolder ? "/" : ""));
    return names;
}

LaunchNode* Child(const LaunchNode* node, const std::string& name) {
    for (LaunchNode* child : Siblings(node->firstChild))
        if (name == child->name) return child;
    return nullptr;
}

FolderNode::FolderNode() : node_() {}

FolderNode::FolderNode(const std::string& ansiPath) : FolderNode(WideText(ansiPath)) {}

FolderNode::FolderNode(const std::wstring& path) : node_(), wide_(path), ansi_(AnsiText(path)) {
    node_.path = &wide_[0];
    node_.node.path = &ansi_[0];
}

ExecuteRecorder::ExecuteRecorder(INT_PTR instance) {
    g_calls.clear();
    g_instance = instance;
    g_launchShellExecute = RecordExecute;
}

ExecuteRecorder::~ExecuteRecorder() {
    g_launchShellExecute = ShellExecuteExW;
}

const std::vector<ExecuteRecord>& ExecuteRecorder::Calls() const {
    return g_calls;
}

bool WaitForMark(const std::string& path, std::string* content) {
    bool there =
        WaitUntil([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; });
    // On a timeout content is left untouched. Otherwise existence is enough to start reading,
    // since launch_mark renames its finished file into place.
    if (!there) return false;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    *content = text.str();
    return true;
}

std::string MarkProgram() {
    return ProgramPath("launch_mark.exe");
}
