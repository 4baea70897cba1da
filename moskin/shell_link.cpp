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

bool ShellHasWideText() {
    static int known = -1;
    if (known < 0) {
        DWORD revision = 1;  // no ShellGetVersion: revision 1
        ShellGetVersionProc getVersion =
            Export<ShellGetVersionProc>(GetModuleHandleA(nullptr), "ShellGetVersion");
        if (getVersion == nullptr || FAILED(getVersion(nullptr, &revision))) revision = 1;
        known = revision >= CORVANE_WIDE_TEXT_REVISION ? 1 : 0;
    }
    return known == 1;
}

void WideOrAnsi(const WCHAR* wide, const char* ansi, WCHAR* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    buffer[0] = L'\0';
    if (ShellHasWideText() && wide != nullptr) {
        lstrcpynW(buffer, wide, size);
        // Never end on half of a pair.
        int length = lstrlenW(buffer);
        if (length == size - 1 && length > 0 && buffer[length - 1] >= 0xD800 && buffer[length - 1] <= 0xDBFF)
            buffer[length - 1] = L'\0';
    } else if (ansi != nullptr) {
        if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, buffer, size) == 0) {
            buffer[0] = L'\0';
            if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
                int done = MultiByteToWideChar(CP_ACP, 0, ansi, size - 1, buffer, size - 1);
                buffer[done > 0 ? done : 0] = L'\0';
            }
        }
    }
}

bool RegisterForNotifications(HWND window, UINT mask) {
    return Shell().shellRegister != nullptr && SUCCEEDED(Shell().shellRegister(window, mask));
}
