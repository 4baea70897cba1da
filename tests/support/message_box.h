// Finding, reading and answering a real message box from outside the thread
// it blocks (another thread of the test, or another process).
#ifndef CORVANE_SUPPORT_MESSAGE_BOX_H
#define CORVANE_SUPPORT_MESSAGE_BOX_H

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "core/scoped.h"

struct MessageBoxInfo {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    std::string textUtf8;  // the same text read wide, in UTF-8
    // Read back from the dialog: MB_OK, MB_YESNO, ... and MB_ICONWARNING,
    // MB_ICONERROR, MB_ICONQUESTION, MB_ICONINFORMATION or 0.
    UINT buttons = 0;
    UINT icon = 0;
    UINT Flags() const { return buttons | icon; }
};

// The first message box of process (0: any process) that appears within
// timeoutMs, or null.
HWND WaitForMessageBox(DWORD processId, DWORD timeoutMs);
MessageBoxInfo ReadMessageBox(HWND box);
// Presses the button with command id (IDOK, IDYES, IDNO, ...).
void PressMessageBoxButton(HWND box, int id);
// True when no message box of process shows within waitMs.
bool NoMessageBoxAppears(DWORD processId, DWORD waitMs);

// Answers every message box of a process on a thread of its own while the
// test's thread is blocked in the code under test; records what it saw.
class MessageBoxAnswerer {
public:
    // Each box in turn is answered with the next id of answers; once they are
    // used up, boxes are answered with the last one (or IDOK when empty).
    explicit MessageBoxAnswerer(std::vector<int> answers = {}, DWORD processId = GetCurrentProcessId());
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Stops watching and answers the boxes seen so far.
    std::vector<MessageBoxInfo> Stop();

private:
    void Run();
    std::vector<int> answers_;
    DWORD processId_;
    ScopedHandle stop_;
    std::vector<MessageBoxInfo> seen_;
    std::thread thread_;
};

#endif
