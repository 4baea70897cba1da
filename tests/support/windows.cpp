/*
 * Makes small hidden windows and searches the top-level ones. Both searches share one enumeration:
 * Visit hands each window's class and process to the match and stops at the first hit, while
 * WindowsOf gathers its list through a match that never hits.
 */
#include "tests/support/windows.h"

HWND MakeTestWindow(const char* className, WNDPROC procedure) {
    WNDCLASSA cls = {};
    cls.lpfnWndProc = procedure;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = className;
    RegisterClassA(&cls);  // fails harmlessly when the class is there already
    return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

namespace {

using Match = std::function<bool(HWND, DWORD, const std::string&)>;

struct Search {
    const Match* match;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM context) {
    Search* search = reinterpret_cast<Search*>(context);
    char name[256];
    int length = GetClassNameA(window, name, sizeof(name));
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // When the class name cannot be read, the match gets an empty string instead of the unset
    // buffer.
    if (!(*search->match)(window, process, std::string(name, length > 0 ? length : 0))) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindTopLevelWindow(const Match& match) {
    Search search = {&match, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> WindowsOf(DWORD process, const char* wantedClass) {
    std::vector<HWND> found;
    FindTopLevelWindow([&](HWND window, DWORD owner, const std::string& className) {
        if (owner == process && className == wantedClass && IsWindowVisible(window))
            found.push_back(window);
        // Refusing each window keeps the enumeration going to the end.
        return false;
    });
    return found;
}
