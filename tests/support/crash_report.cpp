/*
 * Reports an otherwise unhandled exception on standard error and ends the process from within the
 * filter.
 */
#include "tests/support/crash_report.h"

#include <windows.h>

#include <stdio.h>

namespace {

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    fprintf(stderr, "crashed: exception 0x%08lX at %p\n",
            static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress);
    fflush(stderr);
    // Does not return, so the filter has no value to give back.
    ExitProcess(3);
}

}  // namespace

bool EndProcessOnCrash() {
    SetUnhandledExceptionFilter(ReportCrash);
    return true;
}
