#include "platform/linux/xdg_shell.h"

#include <sys/wait.h>
#include <unistd.h>

namespace norvak::platform {

bool XdgShell::openUrl(const std::string& url) {
    if (!isWebUrl(url) || opener_.empty()) return false;
    // Everything the child needs is prepared before fork: after it only async-signal-safe
    // calls are made.
    std::vector<std::string> args = opener_;
    args.push_back(url);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Double fork: the opener is adopted by init, so no zombie is left behind and the
    // caller only waits for the short-lived middle process.
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        pid_t opener = fork();
        if (opener == 0) {
            setsid();
            execvp(argv[0], argv.data());
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace norvak::platform
