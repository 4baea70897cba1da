// Showing the desktop: every task window minimized at once, and the ones
// minimized so brought back as they were.
#ifndef CORVANE_DESKTOP_SHOW_DESKTOP_H
#define CORVANE_DESKTOP_SHOW_DESKTOP_H

#include "kit/shell_api.h"

// Win+D: when any task window is shown, every shown one is minimized (and
// remembered with the one in front), the desktop window desktop taking the
// front; when none is, the remembered ones still minimized come back in
// their order, the front one in front again.
void ToggleDesktop(ShellList* tasks, HWND desktop);
// Win+M: every shown task window minimized, remembered as for Win+D.
void MinimizeAllTasks(ShellList* tasks, HWND desktop);
// Win+Shift+M: the windows the last Win+M or Win+D minimized come back as
// they were; nothing when none is remembered.
void UndoMinimizeAll(ShellList* tasks);

#endif
