#pragma once

#include <string>
#include <vector>

namespace norvak::platform {

// Runs a program with these arguments (no shell; the first is looked up in PATH), its
// error output discarded, and gives its exit status and standard output; -1 when it could
// not run, was killed, or did not finish within five seconds of silence.
int runProgram(const std::vector<std::string>& argv, std::string* output);

}  // namespace norvak::platform
