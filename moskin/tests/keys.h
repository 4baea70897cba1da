// Real keys through SendInput, as a user's keyboard gives them.
#ifndef MOSKIN_TESTS_KEYS_H
#define MOSKIN_TESTS_KEYS_H

#include <windows.h>

// Presses key with modifier held (0: none), and lets both go.
inline void PressKey(WORD key, WORD modifier = 0) {
    INPUT keys[4] = {};
    int count = 0;
    auto add = [&](WORD code, DWORD flags) {
        keys[count].type = INPUT_KEYBOARD;
        keys[count].ki.wVk = code;
        keys[count].ki.dwFlags = flags;
        ++count;
    };
    if (modifier != 0) add(modifier, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (modifier != 0) add(modifier, KEYEVENTF_KEYUP);
    SendInput(static_cast<UINT>(count), keys, sizeof(INPUT));
}

#endif
