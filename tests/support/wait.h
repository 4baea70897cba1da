// Waiting for something another process or the message loop brings about.
// The deadline only guards against a hang; no test asserts on time.
#ifndef CORVANE_SUPPORT_WAIT_H
#define CORVANE_SUPPORT_WAIT_H

#include <windows.h>

#include <functional>

// Pumps this thread's messages until condition holds or timeoutMs pass.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000);
// Pumps this thread's messages for about ms milliseconds.
void PumpMessagesFor(DWORD ms);

#endif
