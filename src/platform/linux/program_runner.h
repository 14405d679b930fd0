#pragma once

#include <spawn.h>

#include <string>
#include <vector>

namespace norvak::platform {

// Runs a program with these arguments (no shell; the first is looked up in PATH), its
// error output discarded, and gives its exit status and standard output; -1 when it could
// not run, was killed, or did not finish within five seconds of silence.
int runProgram(const std::vector<std::string>& argv, std::string* output);

// Spawn attributes that start a child with every signal at its default action and none
// blocked, whatever this process catches or blocks: a signal meant for the child never
// runs this process's handler. Destroy them with posix_spawnattr_destroy.
void defaultSignalAttributes(posix_spawnattr_t& attributes);

}  // namespace norvak::platform
