// The global hooks of WindowNotices.dll, which tell the task list of window
// changes where the platform tells the shell nothing (its shell hook window
// cannot be registered). They belong to the watcher, which outlives a crash
// of the shell, so that a shell started again finds them in place and none
// is set twice. Under Wine a hook outlives the process that set it, and its
// library stays in every program it entered: a set whose owner died is
// removed by the next owner, and at every end the library is taken out of
// the programs again.
#ifndef CORVANE_WINDOW_NOTICE_HOOKS_H
#define CORVANE_WINDOW_NOTICE_HOOKS_H

#include <windows.h>

class WindowNoticeHooks {
public:
    WindowNoticeHooks() = default;
    ~WindowNoticeHooks() { Stop(); }
    WindowNoticeHooks(const WindowNoticeHooks&) = delete;
    WindowNoticeHooks& operator=(const WindowNoticeHooks&) = delete;

    // Removes a set a dead owner left; then, where the platform tells
    // nothing and no other live owner has a set, sets the hooks. window is
    // a top-level window of this thread's, for asking the platform.
    void Start(HWND window);
    // Removes this owner's hooks and its record, and takes the library out
    // of every program it entered.
    void Stop();
    // Which hooks this owner set (WINDOW_NOTICES_CBT, _DESKTOP).
    DWORD Channels() const { return channels_; }

private:
    HMODULE library_ = nullptr;
    HHOOK cbt_ = nullptr;
    HHOOK desktop_ = nullptr;
    DWORD channels_ = 0;
    char path_[MAX_PATH] = "";
};

// The library's path beside this program; false when it is not there.
bool WindowNoticesLibraryPath(char* path, DWORD size);
// Removes the hooks a record names and takes the library at path out of
// every other process of the session; answers how many processes still
// hold it.
int RemoveWindowNoticeHooks(const DWORD hooks[2], const char* path);

#endif
