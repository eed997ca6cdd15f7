// Runs a program of the build as a separate process, the way a player or an
// installer starts it: in a given folder, with extra environment, headless.
#pragma once

#include <map>
#include <string>
#include <vector>

// args[0] is the program's path. Returns its exit status, or -1 when it did
// not exit normally or had to be killed after limitSeconds.
int ProgramRun(const std::string& folder, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, int limitSeconds = 60);
