// A fault in a test program (a read past a payload, a call through a freed
// object) ends it at once with a failure, instead of leaving it waiting for
// a crash dialog nobody answers.
#ifndef CORVANE_SUPPORT_CRASH_REPORT_H
#define CORVANE_SUPPORT_CRASH_REPORT_H

// Installs the process's unhandled-exception filter: it writes
// "crashed: exception <code> at <address>" to standard error and ends the
// process with exit code 3. Call it from a static initialiser, so that it
// holds before the first test. Always true.
bool EndProcessOnCrash();

#endif
