// The appbar service behind the tray window: programs that dock themselves
// at a screen edge (and the shell's own bars, which dock the same way)
// register here, get their strips stacked at each edge of each monitor in
// the order they came, and hear ABN_ notifications; the work area is what
// the strips leave of the desktop's area. A timer steps the shell's bars
// back behind a full-screen program and keeps them on top otherwise.
//
// Main thread only: the tray window's messages and its timer.
#ifndef CORVANE_TRAY_APPBAR_H
#define CORVANE_TRAY_APPBAR_H

#include <windows.h>

#include "core/appbar_wire.h"

// The tray window's timer that runs AppBarTick.
const UINT_PTR kAppBarTimer = 2;
const UINT kAppBarInterval = 250;

// One appbar message as decoded from any of the three forms or Wine's;
// handles are only numbers until checked.
struct AppBarRequest {
    DWORD form;  // the payload's size: 48, 56 or 64
    bool wine;   // Wine's form: the answer goes back through shared
    HWND window;
    UINT callbackMessage;
    UINT edge;
    RECT rect;
    LPARAM lParam;  // its low 32 bits
    DWORD message;
    HANDLE shared;  // a handle of the process named, never of this one
    DWORD process;
    // Sent from the tray's own thread: the shell's own code (its bars, a
    // plugin). Only then may the message speak for this process.
    bool inside;
    bool answered;  // the answer is in the caller's block already
};

// Reads the payload of a copy-data message with identifier 0; false for
// any other size or a missing payload.
bool DecodeAppBarMessage(const COPYDATASTRUCT* record, AppBarRequest* request);

// Reads Wine's form (identifier the ABM_ code, 48 bytes); false otherwise.
bool DecodeWineAppBarMessage(const COPYDATASTRUCT* record, AppBarRequest* request);

// Answers one appbar message as the platform's shell does (0 for anything
// it cannot do or does not know).
UINT_PTR HandleAppBarMessage(AppBarRequest& request);

// The tray window's side: the copy-data message with identifier 0.
LRESULT HandleAppBarCopyData(const COPYDATASTRUCT* record);

// The message-only "WineAppBar" window that Wine's programs reach, kept the
// first of its class so that Wine's own does not answer in its place.
HWND WineAppBarWindow();

// Starts the timer on the tray window; forgets every appbar and gives the
// work area back at the end.
void StartAppBars(HWND tray);
void StopAppBars(HWND tray);

// Drops appbars whose window is gone, follows full-screen programs, and puts
// the shell's bars back on top when they lost their place.
void AppBarTick();
// The monitors changed: read them again.
void AppBarDisplayChanged();

#endif
