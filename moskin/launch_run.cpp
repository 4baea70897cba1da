#include "moskin/launch_run.h"

#include <stdio.h>

#include "moskin/shell_link.h"

void RunOrTell(ShellTree* tree, const LaunchNode* node, UINT message, HWND beside) {
    if (tree == nullptr || node == nullptr) return;
    if (tree->Execute(const_cast<LaunchNode*>(node), message) != E_FAIL) return;
    // The tree leaves the platform's reason as the thread's error.
    DWORD error = GetLastError();
    WCHAR reason[512] = L"";
    if (error == ERROR_SUCCESS ||
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                       0, reason, 512, nullptr) == 0) {
        _snwprintf(reason, 512, L"The item could not be opened (error %lu).", error);
        reason[511] = 0;
    }
    // The item's name as the user knows it, in any script.
    WCHAR name[MAX_PATH];
    WideOrAnsi(LaunchNodeWide(node)->name, node->name, name, MAX_PATH);
    WCHAR text[MAX_PATH + 512 + 64];
    _snwprintf(text, MAX_PATH + 512 + 64, L"\"%ls\" could not be started.\r\n\r\n%ls", name, reason);
    text[MAX_PATH + 512 + 63] = 0;
    HWND owner = beside != nullptr ? GetAncestor(beside, GA_ROOT) : nullptr;
    MessageBoxW(owner, text, L"Corvane", MB_OK | MB_ICONERROR);
}
