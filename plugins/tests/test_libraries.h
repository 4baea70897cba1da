/* What the test host and plugin libraries do on request, for the tests that
   drive them. */
#ifndef CORVANE_PLUGINS_TEST_LIBRARIES_H
#define CORVANE_PLUGINS_TEST_LIBRARIES_H

#include <windows.h>

/* A test host told to open at one of these x positions: its Create fails
   (E_FAIL), answers S_FALSE, or succeeds without making a window. */
#define TEST_HOST_X_CREATE_FAILS 1001
#define TEST_HOST_X_CREATE_FALSE 1002
#define TEST_HOST_X_NO_WINDOW 1003
/* At this x the test host makes its window owned by the parent it is given,
   as the contract lets a host do. */
#define TEST_HOST_X_OWNED 1004
/* Environment: "all", or the number of the one DllGetPluginHost call
   (counted from 1) that is refused. */
#define TEST_HOST_REFUSE_VARIABLE "CORVANE_TEST_HOST_REFUSE"
#define TEST_HOST_CLASS "CorvaneTestHost"

/* Plugins: DllGetObject refuses a negative index. At these indexes the
   plugin calls back into the shell from inside its Attach. */
#define TEST_PLUGIN_UNLOADS_IN_ATTACH 20
#define TEST_PLUGIN_CLOSES_HOST_IN_ATTACH 21
/* This one unloads itself in Attach, then, still in its Attach, says why in
   a box captioned TEST_PLUGIN_BOX_CAPTION and logs "<tag> box returned". */
#define TEST_PLUGIN_UNLOADS_AND_SAYS_WHY 22
#define TEST_PLUGIN_BOX_CAPTION "RecPlugin"
/* This one faults in its own code from a timer of its window, at the first
   tick once the event TEST_PLUGIN_FAULT_EVENT exists. */
#define TEST_PLUGIN_FAULTS_FROM_TIMER 23
#define TEST_PLUGIN_FAULT_EVENT "CorvaneTestPluginFaultNow"
/* The same, but by a jump to an address no library holds, so that no
   library can be blamed for it. */
#define TEST_PLUGIN_JUMPS_NOWHERE_FROM_TIMER 24
/* And by running out of stack in its own code. */
#define TEST_PLUGIN_OVERFLOWS_FROM_TIMER 25
/* And by a failed assertion of the C library, once: only while it can make
   the file named by this variable anew. */
#define TEST_PLUGIN_ASSERTS_FROM_TIMER 26
#define TEST_PLUGIN_ASSERT_ONCE_VARIABLE "CORVANE_TEST_ASSERT_ONCE"
/* And by handing the C library's strlen a pointer to nowhere: the fault is
   inside the platform's library, the plugin called it. */
#define TEST_PLUGIN_BAD_POINTER_TO_C_LIBRARY 27
/* At this index the plugin makes its window in Attach and then answers
   E_FAIL. */
#define TEST_PLUGIN_ATTACH_FAILS 28
/* These fault in their Release (the shell's stop), loop for ever from a
   timer once TEST_PLUGIN_FAULT_EVENT exists, take TEST_PLUGIN_SLOW_MS in
   their Attach (busy in their own code), and show a box captioned
   TEST_PLUGIN_BOX_CAPTION in their Attach until someone answers it. */
#define TEST_PLUGIN_FAULTS_IN_RELEASE 29
#define TEST_PLUGIN_LOOPS_FROM_TIMER 30
#define TEST_PLUGIN_SLOW_ATTACH 31
#define TEST_PLUGIN_SLOW_MS 12000
#define TEST_PLUGIN_BOX_IN_ATTACH 32
/* This one reads every menu its process shows, from a timer of its window
   (timers run while a menu's loop does), and logs what it sees whenever it
   changed: "menu begin", one "menu <depth> <text>" line per item in UTF-8
   ("-" for a separator; a submenu's items right after its item, one deeper),
   then "menu end". */
#define TEST_PLUGIN_RECORDS_MENUS 33
/* DllGetObject of a library that is only ever listed faults at this index
   (the bar's menu asks every index below 16). */
#define TEST_PLUGIN_FAULTS_WHEN_LISTED 13
#define TEST_PLUGIN_LIST_FAULT_VARIABLE "CORVANE_TEST_LIST_FAULT"
/* Messages to a plugin's window (a hidden top-level window titled
   "<tag><index>#<n>", class TEST_PLUGIN_CLASS): the plugin unloads itself or
   closes its own host through the shell's exports, then logs what the call
   answered. */
#define TEST_PLUGIN_MSG_UNLOAD (WM_APP + 1)
#define TEST_PLUGIN_MSG_CLOSE_HOST (WM_APP + 2)
/* The plugin unloads itself, then, still in its own code, serves the
   thread's messages for wParam ms (a modal loop, as a box or a menu of its
   own would run) and logs "<tag> pumped" before it returns. */
#define TEST_PLUGIN_MSG_UNLOAD_AND_PUMP (WM_APP + 3)
#define TEST_PLUGIN_CLASS "CorvaneTestPlugin"

/* The C plugin at this index calls the shell's exports from its window
   (class TEST_C_PLUGIN_CLASS, titled "C50#<n>") on these messages and logs
   each answer; its arguments name the task window it looks for in the task
   list. It logs every notification its window receives. */
#define TEST_C_PLUGIN_EXPORTS 50
#define TEST_C_PLUGIN_CLASS "CorvaneTestCPlugin"
#define TEST_PLUGIN_MSG_EXPORT_LISTS (WM_APP + 10)
#define TEST_PLUGIN_MSG_EXPORT_REGISTER (WM_APP + 11)
#define TEST_PLUGIN_MSG_EXPORT_HOSTS (WM_APP + 12)
/* The wide forms of the records, as a plugin of the wide-text revision
   reads them (c_plugin_wide.h). */
#define TEST_PLUGIN_MSG_EXPORT_WIDE (WM_APP + 13)

#endif
