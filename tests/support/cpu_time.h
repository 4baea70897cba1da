// The processor time a process has used, for the benchmarks' idle costs.
#ifndef CORVANE_SUPPORT_CPU_TIME_H
#define CORVANE_SUPPORT_CPU_TIME_H

#include <windows.h>

// Kernel and user time of process so far, in seconds; 0 when it cannot be
// read.
double CpuSeconds(HANDLE process);

#endif
