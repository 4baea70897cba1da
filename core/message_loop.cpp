#include "core/message_loop.h"

namespace {

void (*g_afterDispatch)(void*) = nullptr;
void* g_afterDispatchContext = nullptr;
bool (*g_idleWork)(void*) = nullptr;
void* g_idleContext = nullptr;
bool g_inLoop = false;
bool g_shellRun = false;

// The next message into *message: at once while idle work is waiting, which
// runs a step each time the queue is empty. Answers as GetMessage does.
BOOL NextMessage(MSG* message) {
    while (g_idleWork != nullptr) {
        if (PeekMessageA(message, nullptr, 0, 0, PM_REMOVE))
            return message->message == WM_QUIT ? FALSE : TRUE;
        bool (*work)(void*) = g_idleWork;
        if (!work(g_idleContext) && g_idleWork == work) g_idleWork = nullptr;
    }
    return GetMessageA(message, nullptr, 0, 0);
}

}  // namespace

HRESULT RunMessageLoop() {
    g_inLoop = true;
    MSG message;
    // GetMessage answers -1 on failure; that must end the loop, not spin it.
    while (NextMessage(&message) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        if (g_afterDispatch != nullptr) g_afterDispatch(g_afterDispatchContext);
    }
    g_inLoop = false;
    return message.message == WM_QUIT ? static_cast<HRESULT>(message.wParam) : E_FAIL;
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

void SetIdleWork(bool (*work)(void* context), void* context) {
    g_idleWork = work;
    g_idleContext = context;
}
