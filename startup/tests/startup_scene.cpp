/*
 * Builds the surroundings in which startup programs can be run and watched. The constructor takes
 * registry snapshots, clears the Run and RunOnce keys, points Shell Folders at temporary folders,
 * puts the test process into a job and names the log in the environment. It stops at the first
 * step found to fail and keeps the reason for Ready, which callers should ask first. Tests then
 * fill the folders, let programs run and read the log those programs wrote. The job belongs to the
 * process, not to a scene, so its counts carry over from one scene to the next.
 */
#include "startup/tests/startup_scene.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "core/scoped.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"

const char kRunOnceKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

namespace {

// Set once by Join and kept open until the process ends, since each count is asked through it.
HANDLE g_job = nullptr;

// Without a job the result is all zeros, so waiting for children then succeeds at once.
JOBOBJECT_BASIC_ACCOUNTING_INFORMATION Accounting() {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info = {};
    if (g_job)
        QueryInformationJobObject(g_job, JobObjectBasicAccountingInformation, &info, sizeof(info),
                                  nullptr);
    return info;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    ScopedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return false;
    DWORD done = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
           done == text.size();
}

}  // namespace

// Processes started by a member of a job join it by default, which is how programs started later,
// and those they start, get counted. Further calls change nothing.
bool ProcessCounter::Join() {
    if (g_job) return true;
    // The session's desktop process may be started by this process's first
    // window; it must not count as one of its children, nor be held in the job.
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (probe) DestroyWindow(probe);
    ScopedHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job.Valid() || !AssignProcessToJobObject(job, GetCurrentProcess())) return false;
    // Stored after both steps have succeeded, so a failed Join leaves g_job null and the next
    // scene tries again.
    g_job = job.Release();
    return true;
}

// Includes ended processes and the test process itself, so it is useful as a difference between
// two moments.
DWORD ProcessCounter::Total() {
    return Accounting().TotalProcesses;
}
DWORD ProcessCounter::Active() {
    return Accounting().ActiveProcesses;
}

bool ProcessCounter::WaitUntilChildrenEnd(DWORD timeoutMs) {
    // The test process is always one of the active ones, hence 1 and not 0.
    return WaitUntil([] { return Active() <= 1; }, timeoutMs);
}

StartupScene::StartupScene() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // Each snapshot must be taken before its key is deleted or changed.
        for (const char* path : {kRunOnceKey, kRunKey, kShellFoldersKey})
            snapshots_.push_back(std::make_unique<RegistrySnapshot>(root, path));
        DeleteRegistryTree(root, kRunOnceKey);
        DeleteRegistryTree(root, kRunKey);
    }
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so none is added. The process id keeps test
    // programs running at the same time apart.
    root_ = std::string(temp, length) + "corvane-startup-" + std::to_string(GetCurrentProcessId());
    // Leftovers of an earlier process with the same id would make CreateDirectoryA fail.
    RemoveFolderTree(root_);
    common_ = root_ + "\\common";
    user_ = root_ + "\\user";
    log_ = root_ + "\\ran.log";
    if (!CreateDirectoryA(root_.c_str(), nullptr) || !CreateDirectoryA(common_.c_str(), nullptr) ||
        !CreateDirectoryA(user_.c_str(), nullptr)) {
        reason_ = "cannot make the Startup folders under " + root_;
        return;
    }
    if (!PointShellFolders()) {
        reason_ = "cannot point Shell Folders at the test's folders";
        return;
    }
    if (!ProcessCounter::Join()) {
        reason_ = "cannot join a job object to count started processes";
        return;
    }
    // A program gets its copy of the environment when it is created, so this must precede the
    // first start of a recorder.
    SetEnvironmentVariableA(kRecorderLogVariable, log_.c_str());
    ready_ = true;
}

StartupScene::~StartupScene() {
    // Windows does not delete the file of a running program, and copies of the recorder run from
    // under root_.
    ProcessCounter::WaitUntilChildrenEnd();
    snapshots_.clear();
    RemoveFolderTree(root_);
}

bool StartupScene::PointShellFolders() const {
    return SetRegistryString(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common Startup", common_) &&
           SetRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, "Startup", user_);
}

bool StartupScene::Ready(std::string* reason) const {
    if (reason) *reason = reason_;
    return ready_;
}

std::string StartupScene::RecorderPath() {
    return ProgramPath("startup_recorder.exe");
}

std::string StartupScene::RecorderCommand(const std::string& arguments) {
    std::string command = "\"";
    command.append(RecorderPath()).append("\"");
    if (!arguments.empty()) command.append(" ").append(arguments);
    return command;
}

bool StartupScene::CopyRecorder(const std::string& folder, const std::string& name) const {
    return CopyFileA(RecorderPath().c_str(), (folder + "\\" + name).c_str(), FALSE) != 0;
}

bool StartupScene::MakeShortcut(const std::string& folder, const std::string& name,
                                const std::string& arguments) const {
    bool saved;
    {
        ComScope com;
        // The leading :: picks the free function; without it the name would mean this method.
        saved = ::MakeShortcut(folder + "\\" + name, RecorderPath(), arguments);
    }
    // Saving starts Wine's menu builder, which writes the real folders back
    // into Shell Folders when it looks them up: once it has ended, the
    // test's folders are put back.
    ProcessCounter::WaitUntilChildrenEnd();
    // PointShellFolders stands first so that it is called even when saving failed.
    return PointShellFolders() && saved;
}

bool StartupScene::MakeBatch(const std::string& folder, const std::string& name,
                             const std::string& arguments) const {
    // The @ keeps the command interpreter from echoing the line.
    std::string line = "@";
    line.append(RecorderCommand(arguments)).append("\r\n");
    return WriteWholeFile(folder + "\\" + name, line);
}

bool StartupScene::MakeTextFile(const std::string& folder, const std::string& name) const {
    return WriteWholeFile(folder + "\\" + name, "not a program\r\n");
}

bool StartupScene::MakeFolder(const std::string& folder, const std::string& name) const {
    return CreateDirectoryA((folder + "\\" + name).c_str(), nullptr) != 0;
}

std::vector<RecorderEntry> StartupScene::WaitForEntries(size_t count) const {
    // A timeout is not reported: the list may then be shorter than count, so callers check its
    // size.
    WaitUntil([&] { return Log().size() >= count; });
    return Log();
}

std::vector<std::string> StartupScene::Arguments() const {
    std::vector<std::string> arguments;
    for (const RecorderEntry& entry : Log()) arguments.push_back(entry.arguments);
    return arguments;
}

size_t StartupScene::Count(const std::string& arguments) const {
    size_t count = 0;
    // Compares the whole text: "once" would not count a line with "once-hklm".
    for (const RecorderEntry& entry : Log()) count += entry.arguments == arguments;
    return count;
}
