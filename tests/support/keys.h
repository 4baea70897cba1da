// Real keys through SendInput, as a user's keyboard gives them.
#ifndef CORVANE_SUPPORT_KEYS_H
#define CORVANE_SUPPORT_KEYS_H

#include <windows.h>

#include <vector>

// Presses the keys on the session's keyboard, in order, and releases them
// in reverse order, in one SendInput ({VK_CONTROL, VK_ESCAPE} is Ctrl+Esc).
// Answers how many of the events the platform took: twice the keys when
// all went in.
UINT PressKeys(const std::vector<WORD>& keys);

#endif
