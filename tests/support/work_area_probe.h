/* The work area as another process of the session has it: Wine keeps the
 * work area per process, so the shell's own is read inside the shell, by a
 * small library loaded into it (workarea\\WorkAreaProbe.dll, below the tests' folder). */
#ifndef CORVANE_SUPPORT_WORK_AREA_PROBE_H
#define CORVANE_SUPPORT_WORK_AREA_PROBE_H

#include <windows.h>

#define WORK_AREA_PROBE_CLASS "CorvaneWorkAreaProbe"
/* wParam 0..3: answers left, top, right or bottom of SPI_GETWORKAREA. */
#define WORK_AREA_PROBE_ASK (WM_APP + 0x2A)

#ifdef __cplusplus
/* Reads process's own work area, loading the probe library into it the
 * first time; false when it could not be read. */
bool ReadProcessWorkArea(DWORD process, RECT* area);
#endif

#endif
