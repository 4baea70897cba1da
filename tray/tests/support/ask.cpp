#include "tray/tests/support/ask.h"

#include "tests/bench/wait.h"

std::string Ask(ChildProcess& child, const std::string& line, DWORD guardMs) {
    std::string reply = child.Command(line, 0);
    if (reply.empty()) {
        WaitUntil(
            [&] {
                reply = child.ReadLine(0);
                return !reply.empty();
            },
            guardMs);
    }
    return reply;
}
