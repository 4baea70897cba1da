// The benchmarks' clocks: the processor time a process has used, for idle
// costs, and the wall clock, for how long a thing takes.
#ifndef CORVANE_SUPPORT_CPU_TIME_H
#define CORVANE_SUPPORT_CPU_TIME_H

#include <windows.h>

#include <vector>

// Kernel and user time of process so far, in seconds; 0 when it cannot be
// read.
double CpuSeconds(HANDLE process);

// Seconds on the performance counter, from an arbitrary start.
double Now();

// The middle one of values (the upper middle of an even count); values must
// not be empty.
double Median(std::vector<double> values);

#endif
