// Stands in for a companion library the configuration check loads and
// releases: each load and release is appended to CORVANE_PROBE_LOG in the
// loading process, as "<name>+" and "<name>-".
#include <windows.h>

static void Append(const char* entry) {
    char log[512] = {};
    DWORD length = GetEnvironmentVariableA("CORVANE_PROBE_LOG", log, sizeof(log));
    if (length >= sizeof(log)) length = 0;
    lstrcpynA(log + length, entry, static_cast<int>(sizeof(log) - length));
    SetEnvironmentVariableA("CORVANE_PROBE_LOG", log);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) Append(PROBE_NAME "+ ");
    if (reason == DLL_PROCESS_DETACH) Append(PROBE_NAME "- ");
    return TRUE;
}
