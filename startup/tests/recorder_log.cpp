/*
 * Writes and reads a text log through which separate processes report that they ran.
 * AppendRecorderEntry finds the log by an environment variable and adds one line of four fields
 * parted by tabs; ReadRecorderLog splits such lines back into entries. Both must agree on the
 * order of the fields: path, arguments, created, parent.
 */
#include "startup/tests/recorder_log.h"

#include <stdlib.h>

#include "core/scoped.h"
const char kRecorderLogVariable[] = "CORVANE_STARTUP_LOG";
const char kRecorderReleaseEvent[] = "CorvaneStartupRecorderRelease";

namespace {
// A named mutex is shared between processes, so programs started together take turns writing.
const char kLogMutex[] = "CorvaneStartupRecorderLog";
}

std::string RecorderEntry::FileName() const {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AppendRecorderEntry(const RecorderEntry& entry) {
    char logPath[1024];
    DWORD length = GetEnvironmentVariableA(kRecorderLogVariable, logPath, sizeof(logPath));
    // Zero means not set or empty; a length of the buffer's size or more means the path did not
    // fit.
    if (length == 0 || length >= sizeof(logPath)) return false;
    std::string line = entry.path + "\t" + entry.arguments + "\t" + std::to_string(entry.created) +
                       "\t" + std::to_string(entry.parent) + "\n";
    ScopedHandle mutex(CreateMutexA(nullptr, FALSE, kLogMutex));
    if (mutex.Valid()) WaitForSingleObject(mutex, 30000);
    bool written = false;
    {
        // Append access puts the data at the end of the file, and OPEN_ALWAYS creates the log for
        // the first entry.
        ScopedHandle file(CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD done = 0;
        written = file.Valid() &&
                  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr) &&
                  done == line.size();
    }
    // Comes after the block above has closed the file, so the next writer finds the entry
    // complete.
    if (mutex.Valid()) ReleaseMutex(mutex);
    return written;
}

std::vector<RecorderEntry> ReadRecorderLog(const std::string& path) {
    std::vector<RecorderEntry> entries;
    std::string text;
    {
        ScopedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // No log yet means that nothing has reported: an empty result, not an error.
        if (!file.Valid()) return entries;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
            text.append(buffer, got);
    }
    size_t start = 0;
    // Text after the last newline is not taken; a later read gets it once its line is complete.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        size_t a = line.find('\t');
        // A missing tab carries npos on to c, so one test below covers all three. For "p\ta\t5\t7"
        // the tabs are at 1, 3 and 5.
        size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
        size_t c = b == std::string::npos ? b : line.find('\t', b + 1);
        if (c == std::string::npos) continue;  // a line still being written
        RecorderEntry entry;
        entry.path = line.substr(0, a);
        entry.arguments = line.substr(a + 1, b - a - 1);
        entry.created = strtoull(line.substr(b + 1, c - b - 1).c_str(), nullptr, 10);
        entry.parent = strtoul(line.substr(c + 1).c_str(), nullptr, 10);
        entries.push_back(entry);
    }
    return entries;
}
