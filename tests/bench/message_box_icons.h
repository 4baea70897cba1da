// Reading a message box's icon where the platform puts it: Windows gives the
// icon control the id 0x14, Wine the id 1088. ReadMessageBox looks only at
// the first; these read both.
#ifndef CORVANE_BENCH_MESSAGE_BOX_ICONS_H
#define CORVANE_BENCH_MESSAGE_BOX_ICONS_H

#include <windows.h>

#include <thread>
#include <vector>

#include "tests/bench/message_box.h"

// MB_ICONWARNING, MB_ICONERROR, MB_ICONQUESTION, MB_ICONINFORMATION or 0.
UINT ReadMessageBoxIcon(HWND box);

// MessageBoxAnswerer's work, with each box's icon read by ReadMessageBoxIcon.
class IconReadingAnswerer {
public:
    explicit IconReadingAnswerer(std::vector<int> answers = {},
                                 DWORD processId = GetCurrentProcessId());
    ~IconReadingAnswerer();
    IconReadingAnswerer(const IconReadingAnswerer&) = delete;
    IconReadingAnswerer& operator=(const IconReadingAnswerer&) = delete;

    // Stops watching and answers the boxes seen so far.
    std::vector<MessageBoxInfo> Stop();

private:
    void Run();
    std::vector<int> answers_;
    DWORD processId_;
    HANDLE stop_;
    std::vector<MessageBoxInfo> seen_;
    std::thread thread_;
};

#endif
