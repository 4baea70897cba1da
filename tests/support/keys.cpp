/*
 * Turns a list of virtual keys into a single SendInput batch, so that other input cannot fall
 * between the presses and the releases.
 */
#include "tests/support/keys.h"

UINT PressKeys(const std::vector<WORD>& keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    // The test comes before the decrement: two keys give i = 1, then 0.
    for (size_t i = keys.size(); i-- > 0;) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = keys[i];
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}
