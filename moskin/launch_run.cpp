/*
 * Hands a launch node to its tree and, only when Execute answers E_FAIL, shows a message box built
 * from the thread's last error.
 */
#include "moskin/launch_run.h"

#include <stdio.h>

void RunOrTell(ShellTree* tree, const LaunchNode* node, UINT message, HWND beside) {
    if (tree == nullptr || node == nullptr) return;
    if (tree->Execute(const_cast<LaunchNode*>(node), message) != E_FAIL) return;
    // The tree leaves the platform's reason as the thread's error.
    DWORD error = GetLastError();
    char reason[512] = "";
    // Error 0 would yield a text saying that all went well, so it gets the same numbered sentence
    // as a code for which FormatMessageA finds no text.
    if (error == ERROR_SUCCESS ||
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, reason, sizeof(reason), nullptr) == 0)
        snprintf(reason, sizeof(reason), "The item could not be opened (error %lu).", error);
    const char* name = node->name != nullptr ? node->name : "";
    char text[MAX_PATH + sizeof(reason) + 64];
    snprintf(text, sizeof(text), "\"%s\" could not be started.\r\n\r\n%s", name, reason);
    HWND owner = beside != nullptr ? GetAncestor(beside, GA_ROOT) : nullptr;
    MessageBoxA(owner, text, "Corvane", MB_OK | MB_ICONERROR);
}
