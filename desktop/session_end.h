// The shell's part in the end of the session. Where the platform ends each
// program as soon as it agrees, before it asks the next one (Wine asks the
// programs one after another in the order of their process ids), the shell
// would be ended before the programs started after it are asked, and one of
// them refusing would leave the session without a shell. So the shell, asked
// in its turn, asks those programs first, in the platform's order, and agrees
// only when they all do; when the session then ends it tells them so and ends
// them as the platform would have, so that none is asked twice, and when it
// does not it tells them that too. Elsewhere the shell answers for itself.
#ifndef CORVANE_SESSION_END_H
#define CORVANE_SESSION_END_H

#include <windows.h>

// WM_QUERYENDSESSION of the desktop window: TRUE when the session may end.
BOOL AskProgramsAfterShell(LPARAM lParam);

// WM_ENDSESSION of the desktop window: the programs asked hear the outcome,
// and when the session ends (ending true) their processes are ended.
void EndProgramsAsked(bool ending, LPARAM lParam);

// True where the platform ends a program before it asks the next (Wine).
bool PlatformEndsProgramsOneByOne();

#endif
