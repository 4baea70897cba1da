/*
 * Finds the shell functions that the running program exports, once, and keeps them in one table;
 * the wrappers turn both a missing export and a failed call into null or false.
 */
#include "moskin/shell_link.h"

namespace {

template <typename Function>
Function Export(HMODULE program, LPCSTR name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(program, name)));
}

}  // namespace

const ShellFunctions& Shell() {
    static ShellFunctions functions = {};
    static bool looked = false;
    if (!looked) {
        // Set before the lookups, so an export that is missing stays null and is not searched for
        // again.
        looked = true;
        // A null name means the process's own executable, whichever module this code is linked
        // into.
        HMODULE program = GetModuleHandleA(nullptr);
        functions.getShellList = Export<GetShellListProc>(program, "GetShellList");
        functions.getShellTree = Export<GetShellTreeProc>(program, "GetShellTree");
        functions.shellRegister = Export<ShellRegisterProc>(program, "ShellRegister");
    }
    return functions;
}

ShellList* ShellListNamed(LPCSTR name) {
    ShellList* list = nullptr;
    if (Shell().getShellList == nullptr || FAILED(Shell().getShellList(name, &list))) return nullptr;
    return list;
}

ShellTree* ShellTreeNamed(LPCSTR name) {
    ShellTree* tree = nullptr;
    if (Shell().getShellTree == nullptr || FAILED(Shell().getShellTree(name, &tree))) return nullptr;
    return tree;
}

bool RegisterForNotifications(HWND window, UINT mask) {
    return Shell().shellRegister != nullptr && SUCCEEDED(Shell().shellRegister(window, mask));
}
