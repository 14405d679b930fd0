// norvak-helper: serves the privileged ports (dial-up, routes, DNS, services, the machine
// registry root) to the Norvak window programs of this computer over a Unix socket. Started
// by systemd through socket activation, or by hand with --socket.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "helper/helper_server.h"
#include "helper/helper_service.h"
#include "helper/peer_authorizer.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/instance_lock.h"
#include "platform/network_journal.h"
#include "platform/platform.h"

using namespace norvak;

namespace {

helper::HelperServer* runningServer = nullptr;
pid_t helperProcess = 0;

// Only the helper's own process stops the helper: a child that the signal reached between
// its fork and its exec (before it dropped this handler) leaves the helper alone.
void onTerminate(int) {
    if (runningServer && ::getpid() == helperProcess) runningServer->stop();
}

// The programs the helper runs are looked up on PATH: an empty element (the working
// folder) or a relative one is dropped, and without PATH the system's folders are used.
void keepSafeSearchPath() {
    const char* path = std::getenv("PATH");
    std::string kept;
    std::string_view rest =
        path ? path : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view element = rest.substr(0, colon);
        if (!element.empty() && element.front() == '/') {
            if (!kept.empty()) kept += ':';
            kept += element;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (kept.empty()) kept = "/usr/sbin:/usr/bin:/sbin:/bin";
    ::setenv("PATH", kept.c_str(), 1);
}

int usage() {
    std::cerr << "usage: norvak-helper [--socket PATH] [--group NAME] "
                 "[--authorization polkit|group]\n"
                 "  --socket PATH   listen on PATH when systemd hands over no socket\n"
                 "                  (default /run/norvak/helper.sock)\n"
                 "  --group NAME    members of the group may always connect (default norvak)\n"
                 "  --authorization polkit: others are asked of polkit (the default);\n"
                 "                  group: only root and the group's members\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string socketPath = "/run/norvak/helper.sock";
    helper::PeerAuthorizer::Options authorization;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--socket") {
            socketPath = value;
        } else if (arg == "--group") {
            authorization.group = value;
        } else if (arg == "--authorization" && (value == "polkit" || value == "group")) {
            authorization.mode = value == "group" ? helper::PeerAuthorizer::Mode::GroupOnly
                                                  : helper::PeerAuthorizer::Mode::GroupThenPolkit;
        } else {
            return usage();
        }
    }

    helperProcess = ::getpid();
    keepSafeSearchPath();
    std::unique_ptr<platform::Platform> ports =
        platform::makePlatform(platform::PlatformKind::Linux);
    // The helper owns the network journal: what a helper or client that died left behind is
    // undone before anyone is served. A client running on its own ports holds the
    // machine-wide lock; its changes are left alone, and it undoes them itself.
    std::error_code ec;
    std::filesystem::create_directories(ports->networkLockDirectory, ec);
    auto [lockOutcome, networkLock] =
        platform::InstanceLock::tryAcquire(ports->networkLockDirectory);
    bool networkRestored = false;
    if (lockOutcome == platform::InstanceLock::Outcome::Acquired && ports->recoverNetwork) {
        const platform::NetworkRecovery recovery = ports->recoverNetwork();
        if (std::string line = recovery.logLine(); !line.empty())
            std::cerr << "norvak-helper: " << line << std::endl;
        networkRestored = recovery.status != platform::NetworkRecovery::Status::KeptAside &&
                          recovery.skipped.empty();
    } else {
        std::cerr << "norvak-helper: the network lock in " << ports->networkLockDirectory.string()
                  << " is not ours; network recovery skipped" << std::endl;
    }
    helper::HelperService service({*ports->routes, *ports->dns, *ports->dialUp, *ports->services,
                                   *ports->registry,
                                   platform::FileRegistry::pathsFromEnvironment().machine});
    service.setNetworkRestoredAtStart(networkRestored);
    helper::PeerAuthorizer authorizer(authorization);
    helper::HelperServer server(service, authorizer);

    if (int fd = helper::socketFromSystemd(); fd >= 0) {
        server.adopt(fd);
        std::cerr << "norvak-helper: serving the socket handed over by systemd" << std::endl;
    } else {
        std::string error;
        if (!server.listenOn(socketPath, error)) {
            std::cerr << "norvak-helper: cannot listen: " << error << std::endl;
            return 1;
        }
        std::cerr << "norvak-helper: listening on " << socketPath << std::endl;
    }
    runningServer = &server;
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    server.run();
    runningServer = nullptr;
    std::cerr << "norvak-helper: stopped; every client's changes undone" << std::endl;
    return 0;
}
