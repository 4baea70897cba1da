/*
 * Passes command lines to a child client and picks its text replies apart by word position, while
 * this thread's messages are still served during the wait.
 */
#include "tray/tests/support/ask.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

#include "tests/support/wait.h"

std::string Ask(ChildProcess& child, const std::string& line, DWORD guardMs) {
    // Both reads pass 0, leaving the waiting to WaitUntil; a reply already there skips it.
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

std::string Hex(const void* handle) {
    // Windows handles carry 32 significant bits, so unsigned long suffices: at most ten characters
    // and the terminator.
    char text[16];
    snprintf(text, sizeof(text), "0x%lx",
             static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    return text;
}

double AskRate(const std::function<std::string(const std::string&)>& ask, HWND target,
               UINT trips, UINT icons) {
    // The rate command names no window, so the target goes first.
    ask("target " + Hex(target));
    return ReadRate(ask("rate " + std::to_string(trips) + " " + std::to_string(icons)));
}

double ReadRate(const std::string& reply) {
    std::istringstream words(reply);
    std::string word, failures;
    double rate = 0;
    // From "rate 1200 failures 0", word takes both labels, leaving 1200 and "0". An empty reply
    // gives 0 and is printed too.
    words >> word >> rate >> word >> failures;
    if (failures != "0") printf("  (%s)\n", reply.c_str());
    return rate;
}

bool AskClientWindows(ChildProcess& client, HWND windows[3]) {
    std::istringstream reply(Ask(client, "windows"));
    std::string word, handles[3];
    reply >> word >> handles[0] >> handles[1] >> handles[2];
    // A false return leaves the caller's array untouched.
    if (word != "windows") return false;
    for (int i = 0; i < 3; ++i)
        windows[i] = reinterpret_cast<HWND>(
            static_cast<UINT_PTR>(strtoul(handles[i].c_str(), nullptr, 0)));
    return true;
}
