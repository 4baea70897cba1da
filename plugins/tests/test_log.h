/* The call log the test libraries write: one line per call, appended to the
   file named by CORVANE_TEST_LOG (nothing is written when it is unset), so
   that the shell's calls on hosts and plugins read back in their order, also
   from another process; and the module handle of the library it is in. */
#ifndef CORVANE_PLUGINS_TEST_LOG_H
#define CORVANE_PLUGINS_TEST_LOG_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

void TestLog(const char* format, ...);

/* The test library this code is linked into (each has its own copy). */
HINSTANCE TestLibraryModule(void);

#ifdef __cplusplus
}
#endif

#endif
