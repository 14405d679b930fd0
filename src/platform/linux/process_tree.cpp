/*
 * Reads process facts from /proc: state, parent and start time from /proc/PID/stat, the short name
 * from comm, and searches PATH for executables. processStartTime and processRuns compare start
 * times to tell a running process from a later one that reused its PID. descendantsOf maps parents
 * to children in one pass over /proc, then walks that map breadth-first. Each call rereads /proc,
 * so processes can start or end between calls.
 */
#include "platform/linux/process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace norvak::platform {

namespace {

struct StatFields {
    char state = '?';
    pid_t parent = 0;
    std::uint64_t startTime = 0;
};

// Only the fields after the last ')' are read, because the name may itself hold ')'. State is
// field 3 and the parent field 4. The loop skips fields 5 to 21, which is 17 tokens, so the next
// read is field 22.
std::optional<StatFields> readStat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) return std::nullopt;
    // The command name is in parentheses and may hold blanks: read after the last ')'.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    StatFields fields;
    std::string skip;
    rest >> fields.state >> fields.parent;
    for (int field = 5; field < 22 && rest; ++field) rest >> skip;
    rest >> fields.startTime;
    // A short or malformed line leaves the stream failed, so it yields nullopt, not a partly
    // filled struct.
    if (!rest) return std::nullopt;
    return fields;
}

}  // namespace

std::optional<std::uint64_t> processStartTime(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::optional<StatFields> fields = readStat(pid);
    // A zombie ('Z') or dead ('X') entry still has a stat file but counts as not running.
    if (!fields || fields->state == 'Z' || fields->state == 'X') return std::nullopt;
    return fields->startTime;
}

bool processRuns(pid_t pid, std::optional<std::uint64_t> startTime) {
    std::optional<std::uint64_t> started = processStartTime(pid);
    // Without startTime any live process at that PID counts. With it, a reused PID whose start
    // time differs gives false.
    return started && (!startTime || *started == *startTime);
}

std::vector<pid_t> descendantsOf(pid_t pid) {
    std::multimap<pid_t, pid_t> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            long value = std::strtol(entry->d_name, &end, 10);
            // Entries that are not all digits, such as "self", are skipped. A process that ends
            // before its stat is read is left out.
            if (!end || *end != '\0' || value <= 0) continue;
            if (std::optional<StatFields> fields = readStat(static_cast<pid_t>(value)))
                children.emplace(fields->parent, static_cast<pid_t>(value));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue{pid};
    // The queue grows while it is walked, so it is indexed rather than iterated. Example: 10 with
    // child 11, which has child 12, gives {11, 12}; `pid` itself is never in the result.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        auto [begin, end] = children.equal_range(queue[i]);
        for (auto it = begin; it != end; ++it) {
            queue.push_back(it->second);
            found.push_back(it->second);
        }
    }
    return found;
}

std::string processName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // Empty when the process is gone. getline drops the newline at the end of comm.
    std::getline(in, name);
    return name;
}

std::string findProgram(const std::string& program) {
    if (program.empty()) return "";
    // A name with a slash is checked as given and never searched on PATH.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    // These fixed folders come after PATH's own, so PATH wins. Empty PATH entries are skipped, so
    // the current directory is never searched.
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::istringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

}  // namespace norvak::platform
