// The other end of ChildProcess: a helper program's command loop. Commands
// arrive one line at a time and are handled on the main thread, between the
// messages of its windows, so the helper's windows stay responsive.
#ifndef CORVANE_SUPPORT_AGENT_H
#define CORVANE_SUPPORT_AGENT_H

#include <functional>
#include <vector>
#include <string>

// Splits a command line into words at spaces.
std::vector<std::string> SplitWords(const std::string& line);

// Runs until the command "exit" (answered "bye") or the end of input.
// handler answers each other command with its reply line.
int RunAgent(const std::function<std::string(const std::string&)>& handler);

#endif
