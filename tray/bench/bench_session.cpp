/*
 * Sets up and tears down what the tray benchmarks measure, in two ways. One runs the tray inside
 * this process, on the calling thread's windows, with a client in another process; AskServing
 * carries each command while those windows stay answered, and the ending uses it too. The other
 * starts the shell as a process of its own and finds its windows by class name. Each start must
 * succeed before its session is used.
 */
#include "tray/bench/bench_session.h"

#include <stdio.h>

#include <thread>

#include "core/service_slots.h"
#include "notify/notification_manager.h"
#include "tests/support/wait.h"
#include "tests/support/wine_tray.h"
#include "tests/support/windows.h"
#include "tray/system_tray.h"

namespace {

const UINT kReplyArrived = WM_APP + 9;

}  // namespace

bool StartBenchSession(const char* bench, const char* prefix, WNDPROC floorProc,
                       const char* clientProgram, BenchSession* session) {
    if (!VacateWineTray()) {
        printf("%s: another tray window is in the way\n", bench);
        return false;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    session->desktop = MakeTestWindow((std::string(prefix) + "Desktop").c_str(), DefWindowProcA);
    session->floor = MakeTestWindow((std::string(prefix) + "Floor").c_str(), floorProc);
    session->notifications = new NotificationManager;
    session->notifications->Start(instance, session->desktop);
    SetServiceSlot(SLOT_NOTIFICATIONS, session->notifications);
    session->tray = new SystemTray;
    SetServiceSlot(SLOT_TRAY, session->tray);
    if (session->tray->Start(instance, session->desktop) != S_OK) {
        printf("%s: the tray did not start\n", bench);
        return false;
    }
    if (!session->client.Start(clientProgram)) {
        printf("%s: %s did not start\n", bench, clientProgram);
        return false;
    }
    return true;
}

// The command blocks until the client replies, and the client may meanwhile be sending messages to
// this thread's windows, so a second thread waits while this one pumps.
std::string AskServing(ChildProcess& client, const std::string& line) {
    std::string reply;
    DWORD self = GetCurrentThreadId();
    std::thread waiter([&] {
        reply = client.Command(line, 3600000);
        PostThreadMessageA(self, kReplyArrived, 0, 0);
    });
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // A message posted to a thread has no window, so a window's own message with the same
        // number is not taken for the reply.
        if (message.hwnd == nullptr && message.message == kReplyArrived) break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // After the join the other thread has finished writing reply, so it can be read.
    waiter.join();
    return reply;
}

void EndBenchSession(BenchSession* session) {
    AskServing(session->client, "exit");
    session->client.Wait(10000);
    session->tray->Stop();
    session->notifications->Stop();
}

bool StartWholeShell(const char* bench, WholeShell* whole) {
    // The poll below finds the tray by class alone, so another one would be taken for the shell's.
    if (!VacateWineTray()) {
        printf("%s: another tray window is in the way\n", bench);
        return false;
    }
    if (!whole->shell.Start(ProgramPath("corvane.exe"), "-noauto", false)) {
        printf("%s: the shell did not start\n", bench);
        return false;
    }
    const bool up = WaitUntil(
        [&] {
            HWND bar = FindWindowA("VarnetBar", nullptr);
            whole->tray = FindWindowA("Shell_TrayWnd", nullptr);
            return whole->tray != nullptr && bar != nullptr &&
                   FindWindowExA(bar, nullptr, "MoskinTray", nullptr) != nullptr;
        },
        30000);
    if (!up) {
        printf("%s: the shell showed no notification area\n", bench);
        // The shell is already running here, so a caller that gets false has nothing to end.
        EndWholeShell(whole);
        return false;
    }
    // Its start done: the launch tree read, the first paints over.
    PumpMessagesFor(2000);
    return true;
}

void EndWholeShell(WholeShell* whole) {
    HWND desktop = FindWindowA("DesktopBackgroundClass", nullptr);
    if (desktop != nullptr) PostMessageA(desktop, WM_CLOSE, 0, 0);
    // Without a desktop window nothing was posted, and a shell still running after the wait is
    // killed.
    if (!whole->shell.Wait(20000)) whole->shell.Kill();
}
