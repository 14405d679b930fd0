#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devbackend/server/backend_data.h"
#include "devbackend/server/exchange.h"
#include "devbackend/server/reply_script.h"
#include "service/endpoints.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace norvak::devbackend {

// Ports of the listeners; 0 binds an ephemeral port (tests).
struct BackendPorts {
    int check = 8006;     // node check, user check, line lists, pages
    int fallback = 8005;  // fallback node check and the same backend
    int account = 8000;   // account operations before a login
    int control = 8099;   // scripting of the next replies, loopback only
};

// The ports the client's endpoint settings name (control keeps its default).
BackendPorts portsFromEndpoints(const service::EndpointSettings& endpoints);

// What the exchanges may consult about the running backend.
struct BackendContext {
    const BackendData& data;
    ReplyScript& script;
    std::string hostName;  // the loopback address every listener is bound to
    int checkPort = 0;
    int fallbackPort = 0;
    std::string checkHost() const { return hostName + ":" + std::to_string(checkPort); }
};

// The stand-in Norvak backend: one HTTP listener per role on loopback, all answering
// the same exchanges, plus a control listener with which tests script the next replies.
// Replies are sent in the build's reply code page.
class DevBackend {
  public:
    DevBackend(BackendData data, BackendPorts ports, std::string hostName = "127.0.0.1");
    ~DevBackend();
    DevBackend(const DevBackend&) = delete;
    DevBackend& operator=(const DevBackend&) = delete;

    // Binds and starts every listener; throws std::runtime_error when a port is taken.
    void start();
    void stop();

    int port(Role role) const;
    int controlPort() const;
    std::string host(Role role) const;  // "127.0.0.1:port"
    // Endpoint settings of a client that talks to this backend.
    service::EndpointSettings endpoints() const;

    ReplyScript& script() { return script_; }
    // A host that is down refuses connections until it is brought up again.
    void setHostDown(Role role, bool down);

  private:
    struct Listener;
    void addExchanges(std::vector<Exchange> exchanges);
    void startListener(Listener& listener);
    void stopListener(Listener& listener);
    void serve(Role role, int port, const httplib::Request& in, httplib::Response& out);
    void sendReply(const Reply& reply, httplib::Response& out);
    void hang(int port, const httplib::Request& in);
    void drip(const Reply& reply, std::chrono::milliseconds interval, httplib::Response& out);
    void serveControl(const httplib::Request& in, httplib::Response& out);

    BackendData data_;
    std::string hostName_;
    ReplyScript script_;
    BackendContext context_;
    std::vector<Exchange> exchanges_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    std::unique_ptr<Listener> control_;
    mutable std::mutex listenersMutex_;
    bool started_ = false;
};

}  // namespace norvak::devbackend
