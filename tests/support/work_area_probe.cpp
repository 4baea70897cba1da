#include "tests/support/work_area_probe.h"

#include <string.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/wait.h"

namespace {

HWND ProbeOf(DWORD process) {
    for (HWND window = FindWindowExA(HWND_MESSAGE, nullptr, WORK_AREA_PROBE_CLASS, nullptr);
         window != nullptr;
         window = FindWindowExA(HWND_MESSAGE, window, WORK_AREA_PROBE_CLASS, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process) return window;
    }
    return nullptr;
}

// LoadLibraryA of the probe, run by a thread made in process.
bool LoadProbeInto(DWORD process) {
    const std::string beside = ProgramPath("WorkAreaProbe.dll");
    const std::string path =
        beside.substr(0, beside.find_last_of('\\') + 1) + "workarea\\WorkAreaProbe.dll";
    HANDLE target = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                    PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                                FALSE, process);
    if (target == nullptr) return false;
    bool loaded = false;
    void* remote = VirtualAllocEx(target, nullptr, path.size() + 1, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    if (remote != nullptr &&
        WriteProcessMemory(target, remote, path.c_str(), path.size() + 1, nullptr)) {
        // Kernel32 lies at the same address in every process of the session.
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
        HANDLE thread = CreateRemoteThread(target, nullptr, 0, load, remote, 0, nullptr);
        if (thread != nullptr) {
            DWORD module = 0;
            loaded = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0 &&
                     GetExitCodeThread(thread, &module) && module != 0;
            CloseHandle(thread);
        }
    }
    CloseHandle(target);
    return loaded;
}

}  // namespace

bool ReadProcessWorkArea(DWORD process, RECT* area) {
    HWND probe = ProbeOf(process);
    if (probe == nullptr) {
        if (!LoadProbeInto(process)) return false;
        if (!WaitUntil([&] { return (probe = ProbeOf(process)) != nullptr; }, 10000)) return false;
    }
    LONG* sides[4] = {&area->left, &area->top, &area->right, &area->bottom};
    for (WPARAM side = 0; side < 4; ++side) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutA(probe, WORK_AREA_PROBE_ASK, side, 0, SMTO_NORMAL, 5000, &answer))
            return false;
        *sides[side] = static_cast<LONG>(answer);
    }
    return true;
}
