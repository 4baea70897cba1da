// The stage for a startup test: the Run and RunOnce keys of both roots and
// the Shell Folders values saved and emptied, two Startup folders of the
// test's own, the recorder's log, and a count of the processes started.
#ifndef CORVANE_STARTUP_TESTS_STARTUP_SCENE_H
#define CORVANE_STARTUP_TESTS_STARTUP_SCENE_H

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "startup/tests/recorder_log.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"

extern const char kRunOnceKey[];
extern const char kRunKey[];
extern const char kShellFoldersKey[];

// Counts the processes started by this one and by those it started: the
// test process joins a job object, which every child inherits.
class ProcessCounter {
public:
    // Joins the job on first use; false when the platform refused.
    static bool Join();
    // Processes ever in the job, this one included.
    static DWORD Total();
    // Processes in the job now, this one included.
    static DWORD Active();
    // Waits until every process this one started has ended.
    static bool WaitUntilChildrenEnd(DWORD timeoutMs = 30000);
};

class StartupScene {
public:
    StartupScene();
    ~StartupScene();
    StartupScene(const StartupScene&) = delete;
    StartupScene& operator=(const StartupScene&) = delete;

    // False, with a reason, when the stage could not be set.
    bool Ready(std::string* reason) const;

    const std::string& CommonFolder() const { return common_; }
    const std::string& UserFolder() const { return user_; }
    const std::string& Root() const { return root_; }

    // The recorder's command line with the given arguments.
    static std::string RecorderCommand(const std::string& arguments);
    static std::string RecorderPath();

    // A copy of the recorder named name in folder.
    bool CopyRecorder(const std::string& folder, const std::string& name) const;
    // A shortcut to the recorder, which passes it arguments.
    bool MakeShortcut(const std::string& folder, const std::string& name,
                      const std::string& arguments) const;
    // A batch file that runs the recorder with arguments.
    bool MakeBatch(const std::string& folder, const std::string& name,
                   const std::string& arguments) const;
    bool MakeTextFile(const std::string& folder, const std::string& name) const;
    bool MakeFolder(const std::string& folder, const std::string& name) const;

    // The recorder's log so far.
    std::vector<RecorderEntry> Log() const { return ReadRecorderLog(log_); }
    // Waits until the log has at least count entries; answers the log.
    std::vector<RecorderEntry> WaitForEntries(size_t count) const;
    // The arguments of each entry, in log order.
    std::vector<std::string> Arguments() const;
    // How many log entries have exactly these arguments.
    size_t Count(const std::string& arguments) const;

private:
    bool PointShellFolders() const;
    std::vector<std::unique_ptr<RegistrySnapshot>> snapshots_;
    std::string root_, common_, user_, log_;
    bool ready_ = false;
    std::string reason_;
};


#endif
