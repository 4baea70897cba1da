// corvane.exe's version: its version resource (shell/corvane.rc) and what
// ShellGetVersion tells plugins. Plain defines, for the resource compiler.
#ifndef CORVANE_VERSION_H
#define CORVANE_VERSION_H

#define CORVANE_VERSION_MAJOR 1
#define CORVANE_VERSION_MINOR 0
#define CORVANE_VERSION_BUILD 394
#define CORVANE_VERSION_TEXT "1.0.0.394"

#endif
