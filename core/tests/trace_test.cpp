// The trace reaches a debug-output monitor as one prefixed line: the test is
// the monitor, through the platform's shared buffer for debug strings.
#include "core/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "core/scoped.h"

namespace {

// Plays the receiving side of OutputDebugString: the sender waits for the buffer-ready event,
// fills the shared buffer and sets the data-ready event. Both events reset themselves when a wait
// ends, so each string needs a new signal.
class DebugMonitor {
public:
    DebugMonitor()
        : bufferReady_(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_BUFFER_READY")),
          dataReady_(CreateEventA(nullptr, FALSE, FALSE, "DBWIN_DATA_READY")),
          mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                      "DBWIN_BUFFER")),
          view_(mapping_.Valid() ? MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 4096) : nullptr) {}
    ~DebugMonitor() {
        // The view goes before its mapping, whose owner closes only after this body has run.
        if (view_ != nullptr) UnmapViewOfFile(view_);
    }
    bool Ready() const { return bufferReady_.Valid() && dataReady_.Valid() && view_ != nullptr; }

    // The next string of this process that the platform hands over.
    std::string Next(void (*emit)()) {
        // Strings of other processes land in the same buffer. When one takes the turn, the string
        // is emitted again, up to 50 times.
        for (int attempt = 0; attempt < 50; ++attempt) {
            SetEvent(bufferReady_);
            emit();
            if (WaitForSingleObject(dataReady_, 2000) != WAIT_OBJECT_0) return "(nothing)";
            const char* bytes = static_cast<const char*>(view_);
            DWORD process = 0;
            // The buffer starts with the sender's process id in 4 bytes, and the text follows in
            // the remaining 4092.
            memcpy(&process, bytes, sizeof(process));
            if (process == GetCurrentProcessId())
                return std::string(bytes + sizeof(DWORD), strnlen(bytes + sizeof(DWORD), 4096 - 4));
        }
        return "(only other processes)";
    }

private:
    ScopedHandle bufferReady_;
    ScopedHandle dataReady_;
    ScopedHandle mapping_;
    void* view_;
};

TEST(Trace, IsOnePrefixedLineWithItsArguments) {
    DebugMonitor monitor;
    ASSERT_TRUE(monitor.Ready());
    EXPECT_EQ("Corvane: tray: timer 1 not started (error 1400)\n",
              monitor.Next([] { Trace("tray: timer %d not started (error %lu)", 1, 1400ul); }));
}

// Global because Next() takes a plain function pointer, so the lambda cannot capture a local.
DWORD g_errorAfterTrace = 0;

TEST(Trace, CutsALongLineAndKeepsTheLastError) {
    DebugMonitor monitor;
    ASSERT_TRUE(monitor.Ready());
    std::string line = monitor.Next([] {
        // Set inside the callback, right before the trace, so that the monitor's own calls cannot
        // change it first.
        SetLastError(1409);
        Trace("%s", std::string(2000, 'x').c_str());
        g_errorAfterTrace = GetLastError();
    });
    ASSERT_EQ(0u, line.rfind(kTracePrefix, 0));
    EXPECT_LT(line.size(), 512u);
    EXPECT_GT(line.size(), 400u);
    EXPECT_EQ('\n', line.back());
    EXPECT_EQ(1409u, g_errorAfterTrace);
}

}  // namespace
