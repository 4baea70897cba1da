// Stand-in until the real service is built.
#include "core/standin_service.h"
#include "tasks/task_manager.h"

ShellService* NewTaskManager() { return NewStandInService(); }
