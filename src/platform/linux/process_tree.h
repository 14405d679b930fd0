#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvak::platform {

// Facts about processes read from /proc, and the signals of a hang-up.

// The process's start time (clock ticks since boot, field 22 of /proc/PID/stat); nullopt
// when no such process runs (a zombie counts as gone).
std::optional<std::uint64_t> processStartTime(pid_t pid);
// Whether `pid` still runs and is the process that started at `startTime`.
bool processRuns(pid_t pid, std::optional<std::uint64_t> startTime = std::nullopt);
// Every process below `pid` (children, their children ...), parents before children.
std::vector<pid_t> descendantsOf(pid_t pid);
// The short command name (/proc/PID/comm).
std::string processName(pid_t pid);

// The full path of a program: `program` itself when it holds a slash, else the first
// executable of that name on PATH (then /usr/sbin, /sbin). Empty when there is none.
std::string findProgram(const std::string& program);

}  // namespace norvak::platform
