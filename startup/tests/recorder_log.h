// The file in which the startup tests' recorder program says that it ran.
// One line per run: path, arguments, creation time and parent process id,
// separated by tabs.
#ifndef CORVANE_STARTUP_TESTS_RECORDER_LOG_H
#define CORVANE_STARTUP_TESTS_RECORDER_LOG_H

#include <windows.h>

#include <string>
#include <vector>

// The environment variable that names the log file; started programs inherit it.
extern const char kRecorderLogVariable[];
// Set by a test to let the held recorders end.
extern const char kRecorderReleaseEvent[];

struct RecorderEntry {
    std::string path;                // the recorder's own file, as started (UTF-8)
    std::string arguments;           // its command line after its own name (UTF-8)
    unsigned long long created = 0;  // process creation time, FILETIME units
    DWORD parent = 0;
    // The file name part of path.
    std::string FileName() const;
};

// Appends entry to the log named by the environment; several recorders may
// do so at once.
bool AppendRecorderEntry(const RecorderEntry& entry);
// Every entry of the log file at path, in the order written.
std::vector<RecorderEntry> ReadRecorderLog(const std::string& path);

#endif
