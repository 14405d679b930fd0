#pragma once

// norvak-helper served from a thread of the test: the real route table of the test's
// network namespace, DNS in a resolv.conf of the test's own, a machine registry file in a
// temporary directory and the simulated dial-up stack (connecting at once). Build it after
// entering the namespace: the helper's threads inherit it.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "helper/helper_server.h"
#include "helper/helper_service.h"
#include "platform/linux/dns_config_linux.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/netlink/route_table_linux.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_services.h"
#include "support/temp_dir.h"

namespace norvak::test {

inline std::string slurpFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline platform::LinuxDnsConfig::Options resolvConfIn(const std::filesystem::path& dir) {
    platform::LinuxDnsConfig::Options options;
    options.backend = platform::LinuxDnsConfig::Backend::ResolvConf;
    options.resolvConf = dir / "resolv.conf";
    options.stateDirectory = dir / "state";
    return options;
}

class InProcessHelper {
  public:
    static constexpr const char* kResolvConf = "search helper.test\nnameserver 10.77.0.53\n";

    explicit InProcessHelper(helper::PeerAuthorizer::Options authorization = groupOnly("root"))
        : dns(resolvConfIn(dir.path())),
          registry(dir.file("user.reg"), dir.file("machine.reg")),
          service({routes, dns, dialUp, services, registry, dir.file("machine.reg")}),
          authorizer(std::move(authorization)) {
        // Test users other than root reach the socket in it.
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
        std::ofstream(dir.file("resolv.conf")) << kResolvConf;
        std::filesystem::create_directories(dir.file("state"));
        dialUp.setDefaultOutcome(
            platform::SimDialOutcome::connecting(std::chrono::milliseconds(0)));
        socketPath = dir.file("helper.sock").string();
        start();
    }
    ~InProcessHelper() { stop(); }

    // Stops serving: every client connection ends, and with it its session.
    void stop() {
        if (!server) return;
        server->stop();
        if (thread.joinable()) thread.join();
        server.reset();
        listening = false;
    }
    void start() {
        server.emplace(service, authorizer);
        std::string error;
        listening = server->listenOn(socketPath, error);
        if (listening) thread = std::thread([this] { server->run(); });
    }

    static helper::PeerAuthorizer::Options groupOnly(const std::string& group) {
        helper::PeerAuthorizer::Options options;
        options.mode = helper::PeerAuthorizer::Mode::GroupOnly;
        options.group = group;
        return options;
    }

    std::string resolvConf() const { return slurpFile(dir.file("resolv.conf")); }

    TempDir dir;
    platform::SimClock clock;
    platform::SimDialUp dialUp{clock};
    platform::SimServices services;
    platform::LinuxRouteTable routes;
    platform::LinuxDnsConfig dns;
    platform::FileRegistry registry;
    helper::HelperService service;
    helper::PeerAuthorizer authorizer;
    std::optional<helper::HelperServer> server;
    std::string socketPath;
    bool listening = false;

  private:
    std::thread thread;
};

// A bare client of the helper's socket: lines out, lines back, nothing checked on the way.
// Uses system calls only, so a forked child may use it before exec.
class RawHelperClient {
  public:
    explicit RawHelperClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawHelperClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }

    // Sends `line` and a line break; the reply line, empty when the connection ended.
    std::string exchange(const std::string& line) {
        std::string out = line + "\n";
        for (std::size_t sent = 0; sent < out.size();) {
            ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return {};
            sent += static_cast<std::size_t>(n);
        }
        std::string reply;
        char c;
        while (::recv(fd_, &c, 1, 0) == 1) {
            if (c == '\n') return reply;
            reply += c;
        }
        return {};
    }

  private:
    int fd_ = -1;
};

}  // namespace norvak::test
