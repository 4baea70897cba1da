// Alt+Tab where the platform gives no switcher of its own: while Alt is
// held, a row of the tasks' icons in the z-order with the chosen task's
// title; Tab and Shift+Tab move the choice (the window behind the front one
// is chosen first), releasing Alt switches to it through the task list.
// Alt+Esc sends the front task to the back of the tasks and activates the
// next one; Alt+Shift+Esc brings the last one forward.
#ifndef CORVANE_TASK_SWITCHER_H
#define CORVANE_TASK_SWITCHER_H

#include <windows.h>

#include "kit/shell_api.h"

// The switcher's window classes, as other programs find them: the popup,
// whose text is the chosen task's title, and one child per task, whose text
// is that task's title.
inline constexpr char kTaskSwitchClass[] = "CorvaneTaskSwitch";
inline constexpr char kTaskSwitchItemClass[] = "CorvaneTaskSwitchItem";
inline constexpr WCHAR kTaskSwitchClassW[] = L"CorvaneTaskSwitch";
inline constexpr WCHAR kTaskSwitchItemClassW[] = L"CorvaneTaskSwitchItem";

// True when the platform shows a switcher of its own for Alt+Tab: its
// system class of the switch window exists (Windows has "#32771"; Wine has
// none).
bool PlatformHasSwitcher();

// Makes the switcher's window and takes its keys, unless the platform has a
// switcher (S_FALSE) or another program holds Alt+Tab (S_FALSE, with a trace
// line: that program switches). tasks is the list it shows and acts on, and
// outlives the switcher.
HRESULT StartTaskSwitcher(HINSTANCE instance, ShellList* tasks);
// Gives the keys back and destroys the window, when the switcher shows
// tasks; nothing otherwise.
void StopTaskSwitcher(ShellList* tasks);

#endif
