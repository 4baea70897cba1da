// The other process of the support library's own tests: answers "echo X" with X,
// "pid" with its process id, "box TEXT" by showing a message box and
// answering with the button pressed, "quit N" by ending with code N, and
// "crash" by writing where nothing is mapped with the crash report installed.
#include <windows.h>

#include <stdlib.h>

#include <string>

#include "tests/support/agent.h"
#include "tests/support/crash_report.h"

int main() {
    return RunAgent([](const std::string& line) -> std::string {
        if (line.rfind("echo ", 0) == 0) return line.substr(5);
        if (line == "pid") return std::to_string(GetCurrentProcessId());
        if (line.rfind("box ", 0) == 0) {
            int answer = MessageBoxA(nullptr, line.substr(4).c_str(), "Agent Question", MB_YESNO | MB_ICONQUESTION);
            return std::to_string(answer);
        }
        if (line.rfind("quit ", 0) == 0) ExitProcess(static_cast<UINT>(atoi(line.c_str() + 5)));
        if (line == "crash") {
            EndProcessOnCrash();
            // Not address 0: Wine maps the lowest page of a 32-bit process.
            int* volatile nowhere = reinterpret_cast<int*>(static_cast<UINT_PTR>(0xFFFFFFF0u));
            *nowhere = 1;
        }
        return "unknown";
    });
}
