#include "core/message_loop.h"

namespace {

void (*g_afterDispatch)(void*) = nullptr;
void* g_afterDispatchContext = nullptr;
bool g_inLoop = false;
bool g_shellRun = false;

struct IdleWorker {
    bool (*work)(void*);
    void* context;
};
IdleWorker g_idle[kIdleWorkers] = {};
UINT g_idleCount = 0;
UINT g_idleTurn = 0;  // the worker whose step runs next

// Set by QuitMessageLoop until the loop has ended on it.
bool g_quitAsked = false;
void (*g_quitNote)() = nullptr;
int g_quitCode = 0;

int FindIdleWork(bool (*work)(void*), void* context) {
    for (UINT i = 0; i < g_idleCount; ++i) {
        if (g_idle[i].work == work && g_idle[i].context == context) return static_cast<int>(i);
    }
    return -1;
}

// The next message into *message: at once while idle work is waiting, which
// runs a step of one worker, in turn, each time the queue is empty. Answers
// as GetMessage does. A quit asked for ends the loop once the queue is empty
// even when its message is gone: a loop run inside a window procedure may
// have taken it. Wine's menu loop does: it removes a timer or pointer
// message of its own with a filtered PeekMessage, and Wine answers such a
// peek with the quit message when one waits, whatever the range.
BOOL NextMessage(MSG* message) {
    for (;;) {
        if (PeekMessageW(message, nullptr, 0, 0, PM_REMOVE))
            return message->message == WM_QUIT ? FALSE : TRUE;
        if (g_quitAsked) {
            *message = MSG{};
            message->message = WM_QUIT;
            message->wParam = static_cast<WPARAM>(g_quitCode);
            return FALSE;
        }
        if (g_idleCount == 0) {
            // Woken by anything new, a sent message too: one that a window
            // procedure takes in the peek above may ask for the quit.
            if (MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_FAILED)
                return -1;
            continue;
        }
        if (g_idleTurn >= g_idleCount) g_idleTurn = 0;
        // A step may add or remove workers, itself included.
        const IdleWorker worker = g_idle[g_idleTurn++];
        if (!worker.work(worker.context)) RemoveIdleWork(worker.work, worker.context);
    }
}

}  // namespace

HRESULT RunMessageLoop() {
    g_inLoop = true;
    MSG message;
    // GetMessage answers -1 on failure; that must end the loop, not spin it.
    while (NextMessage(&message) > 0) {
        // Wide, so that a character typed in any script reaches a Unicode
        // window whole (the platform converts it for an ANSI one).
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (g_afterDispatch != nullptr) g_afterDispatch(g_afterDispatchContext);
    }
    g_inLoop = false;
    g_quitAsked = false;
    if (g_quitNote != nullptr) g_quitNote();
    return message.message == WM_QUIT ? static_cast<HRESULT>(message.wParam) : E_FAIL;
}

void SetQuitNote(void (*note)()) {
    g_quitNote = note;
}

void QuitMessageLoop(int code) {
    if (g_quitNote != nullptr) g_quitNote();
    g_quitAsked = true;
    g_quitCode = code;
    PostQuitMessage(code);
}

void SetAfterDispatch(void (*work)(void* context), void* context) {
    g_afterDispatch = work;
    g_afterDispatchContext = context;
}

bool InMessageLoop() {
    return g_inLoop;
}

void SetShellRun(bool running) {
    g_shellRun = running;
}

bool InShellRun() {
    return g_shellRun;
}

bool SetIdleWork(bool (*work)(void* context), void* context) {
    if (work == nullptr) {
        g_idleCount = 0;
        g_idleTurn = 0;
        return true;
    }
    if (FindIdleWork(work, context) >= 0) return true;
    if (g_idleCount == kIdleWorkers) return false;
    g_idle[g_idleCount++] = IdleWorker{work, context};
    return true;
}

void RemoveIdleWork(bool (*work)(void* context), void* context) {
    const int at = FindIdleWork(work, context);
    if (at < 0) return;
    // The others keep their order, and the turn stays with the worker it
    // was on.
    for (UINT i = static_cast<UINT>(at) + 1; i < g_idleCount; ++i) g_idle[i - 1] = g_idle[i];
    --g_idleCount;
    if (static_cast<UINT>(at) < g_idleTurn) --g_idleTurn;
}
