// Where the global hooks of the window notices are written down for the
// session: who set them and which, so that the task list knows what it is
// told, and so that a set whose owner died (a hook outlives its process
// under Wine) can be found and removed. A volatile key of the user's: it
// lasts as long as the session, as the hooks do.
#ifndef CORVANE_WINDOW_NOTICES_RECORD_H
#define CORVANE_WINDOW_NOTICES_RECORD_H

#include <windows.h>

inline constexpr char kWindowNoticesRecordPath[] = "Software\\Tesk\\Corvane Session\\Window Notices";
inline constexpr char kWindowNoticesRecordValue[] = "Hooks";

struct WindowNoticesRecord {
    DWORD owner = 0;               // the process that set the hooks
    FILETIME ownerStarted = {};    // when it started: tells it from a later one of its id
    DWORD channels = 0;            // WINDOW_NOTICES_CBT | WINDOW_NOTICES_DESKTOP
    DWORD hooks[2] = {};           // the hooks' handles
};

// False when there is no record (or none whole).
bool ReadWindowNoticesRecord(WindowNoticesRecord* record);
bool WriteWindowNoticesRecord(const WindowNoticesRecord& record);
void RemoveWindowNoticesRecord();
// This process as an owner.
WindowNoticesRecord OwnWindowNoticesRecord();
// True while the record's owner runs.
bool WindowNoticesOwnerRuns(const WindowNoticesRecord& record);

#endif
