// The whole shell's tray as it fills: the time of each NIM_ADD, NIM_MODIFY
// and NIM_DELETE round trip at each count of icons in sizes, in both forms,
// beside a bare copy-data round trip. Prints its figures.
#ifndef CORVANE_TRAY_BENCH_TRAY_SCALE_H
#define CORVANE_TRAY_BENCH_TRAY_SCALE_H

#include <windows.h>

#include <vector>

void BenchTrayScale(const std::vector<UINT>& sizes);

#endif
