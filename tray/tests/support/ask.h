// Talking to a tray client while this thread keeps serving its windows: the
// client's copy-data messages are sent to a window of this thread, so the
// wait for its reply must let them in.
#ifndef CORVANE_TRAY_TEST_ASK_H
#define CORVANE_TRAY_TEST_ASK_H

#include <windows.h>

#include <functional>
#include <string>

#include "tests/support/child_process.h"

// Sends one command line and pumps messages until the reply line arrives;
// empty when none came within guardMs (a hang guard, not a measure).
std::string Ask(ChildProcess& child, const std::string& line, DWORD guardMs = 120000);

// A handle as the client's command lines write it.
std::string Hex(const void* handle);
// The client's NIM_MODIFY round trips per second to target: trips of them,
// over its icon ids 0 to icons - 1 in turn. Asked through ask, the caller's
// way of serving its windows meanwhile; a reply that reports failures is
// printed.
double AskRate(const std::function<std::string(const std::string&)>& ask, HWND target,
               UINT trips, UINT icons);
// The rate of a client's "rate N failures F" reply (0 when it has none);
// prints the reply when it reports failures.
double ReadRate(const std::string& reply);
// The client's windows, asked with "windows": two live owners, then one it
// has destroyed. False when the reply is not that.
bool AskClientWindows(ChildProcess& client, HWND windows[3]);

#endif
