/*
 * Runs the development backend: one HTTP listener per role plus a control listener, each accepting
 * on its own thread, and every role listener routes requests through `serve` to the same list of
 * exchanges. `serve` logs each request in the shared `ReplyScript`, picks the first exchange
 * matching method and path, and lets a scripted reply override or distort that exchange's answer.
 * `start` must bind all listeners before the bound ports are copied into the context the exchanges
 * read. `stop` releases the script's waits before it joins the listener threads.
 */
#include "devbackend/server/dev_backend.h"

#include <httplib.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "build_settings.h"
#include "devbackend/server/account_exchanges.h"
#include "devbackend/server/client_connection.h"
#include "devbackend/server/connection_exchanges.h"
#include "devbackend/server/login_exchanges.h"
#include "devbackend/server/page_exchanges.h"
#include "util/text_codec.h"

namespace norvak::devbackend {

namespace {

// Parses the text after the last colon, so "host:8005" gives 8005. A missing colon, non-numeric
// text ("host:abc") or an out-of-range number gives `fallback`. Leading digits are enough, so
// "8005x" gives 8005.
int portOfHost(const std::string& hostAndPort, int fallback) {
    std::size_t colon = hostAndPort.rfind(':');
    if (colon == std::string::npos) return fallback;
    try {
        return std::stoi(hostAndPort.substr(colon + 1));
    } catch (const std::exception&) {
        return fallback;
    }
}

// "http://host:port/path" -> port.
int portOfUrl(const std::string& url, int fallback) {
    std::size_t scheme = url.find("://");
    std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t end = url.find('/', start);
    return portOfHost(url.substr(start, end == std::string::npos ? end : end - start), fallback);
}

// `count` areas of one line each, named by their number.
std::string manyAreasDocument(std::size_t count) {
    std::vector<Area> areas(count);
    for (std::size_t i = 0; i < count; ++i) {
        areas[i].name = "区域" + std::to_string(i);
        Line line;
        line.name = "线路" + std::to_string(i);
        line.address = "127.0.9.1";
        line.onlineRate = "90%";
        areas[i].lines.push_back(std::move(line));
    }
    return lineListDocument(areas);
}

// How often a hanging handler checks whether its client has closed the connection.
constexpr std::chrono::milliseconds kHangPoll{50};

}  // namespace

// `port` is replaced by the real port after an ephemeral bind; `server` is null while the listener
// is down.
struct DevBackend::Listener {
    std::optional<Role> role;  // empty for the control listener
    int port = 0;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

// Each port keeps its BackendPorts default when the setting has no readable port.
BackendPorts portsFromEndpoints(const service::EndpointSettings& endpoints) {
    BackendPorts ports;
    ports.check = portOfUrl(endpoints.nodeCheckUrl, ports.check);
    ports.fallback = portOfHost(endpoints.fallbackHost, ports.fallback);
    ports.account = portOfHost(endpoints.accountHost, ports.account);
    return ports;
}

// `context_` holds references to `data_` and `script_`, which are declared before it and so are
// built first. Its ports are provisional until start() copies in the bound ones.
DevBackend::DevBackend(BackendData data, BackendPorts ports, std::string hostName)
    : data_(std::move(data)),
      hostName_(std::move(hostName)),
      context_{data_, script_, hostName_, ports.check, ports.fallback} {
    // The order check, fallback, account is relied on by start(), which reads indices 0 and 1.
    for (Role role : {Role::check, Role::fallback, Role::account}) {
        auto listener = std::make_unique<Listener>();
        listener->role = role;
        listener->port = role == Role::check      ? ports.check
                         : role == Role::fallback ? ports.fallback
                                                  : ports.account;
        listeners_.push_back(std::move(listener));
    }
    control_ = std::make_unique<Listener>();
    control_->port = ports.control;
    // serve() takes the first exchange that matches, so an earlier group wins when two answer the
    // same method and path.
    addExchanges(loginExchanges(context_));
    addExchanges(pageExchanges(context_));
    addExchanges(connectionExchanges(context_));
    addExchanges(accountExchanges(context_));
}

DevBackend::~DevBackend() {
    stop();
}

void DevBackend::addExchanges(std::vector<Exchange> exchanges) {
    for (auto& exchange : exchanges) exchanges_.push_back(std::move(exchange));
}

// All or nothing: if any bind throws, every listener is stopped again and the exception is
// rethrown with `started_` left false. A second call while started does nothing.
void DevBackend::start() {
    std::lock_guard lock(listenersMutex_);
    if (started_) return;
    try {
        for (auto& listener : listeners_) startListener(*listener);
        startListener(*control_);
    } catch (...) {
        for (auto& listener : listeners_) stopListener(*listener);
        stopListener(*control_);
        throw;
    }
    // Ephemeral ports are known only now, so the context's check host (used in node check replies)
    // reflects the real ports.
    context_.checkPort = listeners_[0]->port;
    context_.fallbackPort = listeners_[1]->port;
    started_ = true;
}

void DevBackend::stop() {
    // Handlers blocked in a script wait or a hang would keep the joins below from returning, so
    // they are woken first. The script stays stopped afterwards, so later waits return false at
    // once.
    script_.stop();  // releases handlers that hang or wait
    std::lock_guard lock(listenersMutex_);
    for (auto& listener : listeners_) stopListener(*listener);
    stopListener(*control_);
    started_ = false;
}

void DevBackend::startListener(Listener& listener) {
    auto server = std::make_unique<httplib::Server>();
    // One request per connection, as the client sends them; a short read time-out lets a
    // stop finish quickly.
    server->set_keep_alive_max_count(1);
    server->set_read_timeout(std::chrono::seconds(1));
    if (listener.role) {
        Role role = *listener.role;
        // The listener is captured by reference and its port is read at request time; the Listener
        // lives behind a unique_ptr, so its address stays fixed.
        auto handler = [this, role, &listener](const httplib::Request& in, httplib::Response& out) {
            serve(role, listener.port, in, out);
        };
        server->Get(".*", handler);
        server->Post(".*", handler);
    } else {
        auto handler = [this](const httplib::Request& in, httplib::Response& out) {
            serveControl(in, out);
        };
        server->Get(".*", handler);
        server->Post(".*", handler);
        // A POST that announces no body (no length, not chunked), as `curl -X POST` sends
        // it, is served at once with an empty body instead of waiting for one.
        server->set_pre_routing_handler(
            [handler](const httplib::Request& in, httplib::Response& out) {
                // Only body-less POSTs are taken here; anything else goes on to normal routing.
                if (in.method != "POST" || in.has_header("Content-Length") ||
                    in.has_header("Transfer-Encoding"))
                    return httplib::Server::HandlerResponse::Unhandled;
                handler(in, out);
                return httplib::Server::HandlerResponse::Handled;
            });
    }
    // After an ephemeral bind, the chosen port is stored, so a later restart through setHostDown
    // binds the same number.
    if (listener.port == 0) {
        int port = server->bind_to_any_port(hostName_);
        if (port <= 0) throw std::runtime_error("cannot bind an ephemeral port on " + hostName_);
        listener.port = port;
    } else if (!server->bind_to_port(hostName_, listener.port)) {
        throw std::runtime_error("cannot bind " + hostName_ + ":" + std::to_string(listener.port));
    }
    listener.server = std::move(server);
    // If listen_after_bind returns at once (for example on failure), is_running never becomes
    // true, and this flag ends the wait below.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    listener.thread = std::thread([s = listener.server.get(), ended] {
        s->listen_after_bind();
        *ended = true;
    });
    // A stop that comes before the accept loop runs is lost (the loop would then never
    // end), so the listener counts as started only once the loop runs (or has ended).
    while (!listener.server->is_running() && !*ended) std::this_thread::yield();
}

// Does nothing on a listener that has no server or thread, so stopping twice is harmless. Clearing
// `server` marks the listener as down for setHostDown.
void DevBackend::stopListener(Listener& listener) {
    if (listener.server) listener.server->stop();
    if (listener.thread.joinable()) listener.thread.join();
    listener.server.reset();
}

// Only role listeners are affected; the control listener keeps running. Bringing a host up
// restarts it only when it is down, on the port it had before.
void DevBackend::setHostDown(Role role, bool down) {
    std::lock_guard lock(listenersMutex_);
    for (auto& listener : listeners_) {
        if (listener->role != role) continue;
        if (down)
            stopListener(*listener);
        else if (!listener->server)
            startListener(*listener);
    }
}

int DevBackend::port(Role role) const {
    std::lock_guard lock(listenersMutex_);
    for (const auto& listener : listeners_)
        if (listener->role == role) return listener->port;
    return 0;
}

int DevBackend::controlPort() const {
    std::lock_guard lock(listenersMutex_);
    return control_->port;
}

std::string DevBackend::host(Role role) const {
    return hostName_ + ":" + std::to_string(port(role));
}

// The banner hosts point at the check listener, which answers the page exchanges like every role
// listener.
service::EndpointSettings DevBackend::endpoints() const {
    service::EndpointSettings endpoints = service::EndpointSettings::defaults();
    endpoints.nodeCheckUrl = service::hostUrl(host(Role::check), service::paths::kNodeCheck);
    endpoints.fallbackHost = host(Role::fallback);
    endpoints.accountHost = host(Role::account);
    endpoints.loginBannerHost = host(Role::check);
    endpoints.noticeBannerHost = host(Role::check);
    return endpoints;
}

// Every request is logged before routing, including those that end in 404. The target is split at
// its first '?'. Form fields are parsed only from POST bodies; the query stays raw.
void DevBackend::serve(Role role, int port, const httplib::Request& in, httplib::Response& out) {
    Request request;
    request.role = role;
    request.port = port;
    request.method = in.method;
    std::size_t mark = in.target.find('?');
    request.path = in.target.substr(0, mark);
    if (mark != std::string::npos) request.query = in.target.substr(mark + 1);
    request.body = in.body;
    request.userAgent = in.get_header_value("User-Agent");
    request.contentType = in.get_header_value("Content-Type");
    request.remoteAddress = in.remote_addr;
    if (in.method == "POST") request.fields = parseFormText(in.body);
    script_.record(request);

    // A path must equal one of the exchange's paths exactly, with the query excluded.
    const Exchange* exchange = nullptr;
    for (const auto& candidate : exchanges_) {
        if (candidate.method != in.method) continue;
        for (const auto& path : candidate.paths)
            if (path == request.path) exchange = &candidate;
        if (exchange) break;
    }
    if (!exchange) {
        out.status = 404;
        return;
    }

    // take() uses up one of the scripted reply's counted uses even when the kind ends the request
    // early.
    std::optional<std::string> scriptedText;
    if (auto scripted = script_.take(exchange->name, role)) {
        switch (scripted->kind) {
            case ScriptedReply::Kind::drip:
                // Drips the given text, or the exchange's own answer when no text was scripted.
                drip(scripted->text ? Reply{200, *scripted->text} : exchange->handle(request),
                     scripted->delay, out);
                return;
            case ScriptedReply::Kind::areas:
                sendReply({200, manyAreasDocument(scripted->size), "text/plain"}, out);
                return;
            case ScriptedReply::Kind::hang:
                // Reached only after the client has closed or the backend is stopping, so the 503
                // is rarely read.
                hang(port, in);
                out.status = 503;
                return;
            case ScriptedReply::Kind::delay:
                // A stop during the delay answers 503 without running the exchange. Otherwise an
                // unset text falls through to the exchange's own answer.
                if (!script_.wait(scripted->delay)) {
                    out.status = 503;
                    return;
                }
                scriptedText = scripted->text;
                break;
            case ScriptedReply::Kind::size:
                // Filler is sent as is, without re-encoding: a size of 3 sends "xxx".
                out.set_content(std::string(scripted->size, 'x'), "text/html");
                return;
            case ScriptedReply::Kind::status:
                out.status = scripted->status;
                return;
            case ScriptedReply::Kind::text:
                // A text reply without text sends an empty body with status 200.
                scriptedText = scripted->text.value_or("");
                break;
        }
    }
    sendReply(scriptedText ? Reply{200, *scriptedText} : exchange->handle(request), out);
}

// Answers nothing until the client closes its connection (its time-out) or the backend
// stops, so a hang holds a listener's thread no longer than the client waits.
void DevBackend::hang(int port, const httplib::Request& in) {
    // Without the client's socket there is no way to see it close, so only a stop ends the hang.
    const std::optional<int> socket = connectionSocket(port, in.remote_addr, in.remote_port);
    if (!socket) {
        script_.waitForStop();
        return;
    }
    // Every 50 ms: returns once the client closes, or when wait reports a stop.
    while (script_.wait(kHangPoll))
        if (clientClosed(*socket)) return;
}

// A reply sent one byte at a time, `interval` apart: a server that never goes idle long
// enough for an inactivity limit, yet takes for ever.
void DevBackend::drip(const Reply& reply, std::chrono::milliseconds interval,
                      httplib::Response& out) {
    out.status = reply.status;
    // The body is held by shared_ptr so it outlives this call for the provider. When encoding
    // fails, the UTF-8 text is sent; the announced length is that of the bytes actually sent.
    auto body = std::make_shared<std::string>(util::encodeReply(reply.text).value_or(reply.text));
    out.set_content_provider(
        body->size(), reply.contentType + "; charset=" + build::kReplyCodePage,
        [this, body, interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // Each call writes the byte at `offset` after one interval. A stop returns false,
            // which aborts the transfer before the announced length is reached.
            if (!script_.wait(interval)) return false;
            return sink.write(body->data() + offset, 1);
        });
}

void DevBackend::sendReply(const Reply& reply, httplib::Response& out) {
    out.status = reply.status;
    // Falls back to the UTF-8 text when it cannot be encoded in the reply code page.
    std::string body = util::encodeReply(reply.text).value_or(reply.text);
    out.set_content(body, reply.contentType + "; charset=" + build::kReplyCodePage);
}

}  // namespace norvak::devbackend
