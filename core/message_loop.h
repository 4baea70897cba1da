// The shell's one message loop, and the work it does between two messages.
#ifndef CORVANE_MESSAGE_LOOP_H
#define CORVANE_MESSAGE_LOOP_H

#include <windows.h>

// Dispatches the thread's messages until the quit message: answers its code,
// or E_FAIL when the loop ended on an error.
HRESULT RunMessageLoop();

// Ends RunMessageLoop with code, as PostQuitMessage(code) would, even when a
// loop running inside it takes the quit message: the loop ends once its queue
// is empty. Asked outside the loop, it ends the next one at once.
void QuitMessageLoop(int code);

// note() runs when the shell is asked to end (QuitMessageLoop), and when
// the loop ends, whatever ended it: from there on the shell is stopping.
// Null: nothing runs.
void SetQuitNote(void (*note)());

// work(context) runs after each message the loop has dispatched, when no
// window procedure is running, so no code of a plugin is on the stack
// (modal loops inside a window procedure, a plugin's own included, do not
// run it). One at a time; null to stop.
void SetAfterDispatch(void (*work)(void* context), void* context);

// work(context) runs whenever the loop finds no message waiting, one short
// step at a time, until it answers false; like the work above it runs with
// no window procedure on the stack. Up to kIdleWorkers at once, one step of
// each in turn; a work and context already waiting are not added twice.
// False when there is no room. A null work stops them all.
const unsigned kIdleWorkers = 4;
bool SetIdleWork(bool (*work)(void* context), void* context);
// Stops work(context) alone, if it is waiting.
void RemoveIdleWork(bool (*work)(void* context), void* context);

// True while RunMessageLoop runs.
bool InMessageLoop();

// Set for the shell's whole run, from its first service's start to its last
// one's stop. A loop that runs then outside RunMessageLoop is one a service
// or a plugin runs from inside its own code (a box shown while the bars
// open), never the top of the thread: work meant for the loop waits for
// RunMessageLoop, or for the stop.
void SetShellRun(bool running);
bool InShellRun();

#endif
