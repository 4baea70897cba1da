// The task list service.
#ifndef CORVANE_TASK_MANAGER_H
#define CORVANE_TASK_MANAGER_H

#include "core/shell_api.h"

// A new service object's ShellService face, or null.
ShellService* NewTaskManager();

#endif
