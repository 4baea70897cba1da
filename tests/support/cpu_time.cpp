/*
 * Turns Windows time counters into seconds and picks a median from samples.
 */
#include "tests/support/cpu_time.h"

#include <algorithm>

namespace {

double Seconds(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // A FILETIME counts units of 100 ns, so 10,000,000 of them make one second.
    return static_cast<double>(value.QuadPart) / 1e7;
}

}  // namespace

double CpuSeconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

double Now() {
    // The frequency is fixed while the system runs, so it is queried once.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // {3, 1, 2} gives 2, and {4, 1, 3, 2} gives 3.
    return values[values.size() / 2];
}
