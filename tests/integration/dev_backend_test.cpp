// The stand-in backend's control of its own replies: scripted hangs end when the client
// gives up, so any number of them leave the listeners answering, and the control
// listener's reset works with or without a body.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "devbackend/server/control_client.h"
#include "devbackend/server/dev_backend.h"
#include "platform/linux/curl_http_client.h"
#include "service/endpoints.h"

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
using devbackend::ScriptedReply;

constexpr const char* kData = R"({
  "accounts": [{"user": "demo", "password": "demo123", "info": "ok"}],
  "areas": [{"name": "A", "lines": [{"name": "A-1", "address": "127.0.1.1"}]}]
})";

struct BackendRig {
    devbackend::DevBackend backend{devbackend::parseBackendData(kData),
                                   devbackend::BackendPorts{0, 0, 0, 0}};
    std::unique_ptr<devbackend::BackendControl> control;
    platform::CurlHttpClient http;

    BackendRig() {
        backend.start();
        control = std::make_unique<devbackend::BackendControl>("127.0.0.1", backend.controlPort());
    }
    std::optional<std::string> nodeCheck(std::chrono::milliseconds readTimeout) {
        platform::HttpOptions options;
        options.readTimeout = readTimeout;
        return http.get(backend.endpoints().nodeCheckUrl, options);
    }
};

// The status line of the answer to `request` sent as it stands on a new connection to
// 127.0.0.1:`port`; empty when none came within `limit`.
std::string rawStatusLine(int port, const std::string& request, std::chrono::milliseconds limit) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(s, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (answer.find("\r\n") == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd readable{s, POLLIN, 0};
            if (left <= 0ms || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[256];
            const ssize_t got = recv(s, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(s);
    const std::size_t end = answer.find("\r\n");
    return end == std::string::npos ? std::string() : answer.substr(0, end);
}

TEST(DevBackend, HangsEndWhenTheClientGivesUpSoTheListenersKeepAnswering) {
    BackendRig rig;
    // More hangs than the listener has threads (httplib's pool: the processor count less
    // one, at least eight), each given up by its client.
    const int hangs = static_cast<int>(std::max(8u, std::thread::hardware_concurrency())) + 4;
    ScriptedReply hang;
    hang.exchange = "netcheck";
    hang.kind = ScriptedReply::Kind::hang;
    hang.times = hangs;
    ASSERT_TRUE(rig.control->script(hang));
    for (int i = 0; i < hangs; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rig.nodeCheck(200ms), std::nullopt);
    }
    const std::optional<std::string> answered = rig.nodeCheck(5000ms);
    ASSERT_TRUE(answered.has_value());
    EXPECT_NE(answered->find('|'), std::string::npos) << *answered;
}

TEST(DevBackend, ResetForgetsTheScriptWithOrWithoutABody) {
    const std::string noBody =
        "POST /control/reset HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const std::string emptyJson =
        "POST /control/reset HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
        "Connection: close\r\n\r\n{}";
    for (const std::string& request : {noBody, emptyJson}) {
        SCOPED_TRACE(request);
        BackendRig rig;
        ScriptedReply refusal;
        refusal.exchange = "netcheck";
        refusal.kind = ScriptedReply::Kind::status;
        refusal.status = 500;
        refusal.times = -1;
        ASSERT_TRUE(rig.control->script(refusal));
        ASSERT_EQ(rig.nodeCheck(2000ms), std::nullopt);

        EXPECT_EQ(rawStatusLine(rig.backend.controlPort(), request, 5000ms), "HTTP/1.1 200 OK");
        EXPECT_TRUE(rig.nodeCheck(2000ms).has_value());
    }
}

}  // namespace
}  // namespace norvak::test
