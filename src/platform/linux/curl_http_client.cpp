#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/linux/module_http_client.h"

namespace norvak::platform {

namespace {

constexpr long kMaxRedirects = 10;

// The clocks of one exchange. Name resolution and connect have their own limit
// (kConnectTimeout); the read limit starts once a connection is made: the transfer ends
// when no byte has moved for `limit`, and in any case `limit` + kDeadlineAllowance after
// the first connection, so a server that drips bytes ends like one that hangs.
struct BodySink {
    std::string body;
    std::size_t limit = HttpClient::kMaxBodyBytes;
    bool overflow = false;
};

struct ExchangeClock {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds limit;
    bool connected = false;
    Clock::time_point deadline{};
    Clock::time_point lastActivity{};
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
};

// Called by curl once a connection is made, before the request is sent (also for each
// redirect's connection).
int connectionMade(void* userData, char*, char*, int, int) {
    auto* watch = static_cast<ExchangeClock*>(userData);
    auto now = ExchangeClock::Clock::now();
    if (!watch->connected)
        watch->deadline = now + watch->limit + CurlHttpClient::kDeadlineAllowance;
    watch->connected = true;
    watch->lastActivity = now;
    return CURL_PREREQFUNC_OK;
}

int checkClocks(void* userData, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    auto* watch = static_cast<ExchangeClock*>(userData);
    if (!watch->connected) return 0;  // the connect limit applies
    auto now = ExchangeClock::Clock::now();
    if (now >= watch->deadline) return 1;  // non-zero aborts
    if (downNow != watch->lastDown || upNow != watch->lastUp) {
        watch->lastDown = downNow;
        watch->lastUp = upNow;
        watch->lastActivity = now;
        return 0;
    }
    return now - watch->lastActivity > watch->limit ? 1 : 0;
}

size_t appendBody(char* data, size_t size, size_t count, void* userData) {
    auto* sink = static_cast<BodySink*>(userData);
    size_t bytes = size * count;
    if (sink->body.size() + bytes > sink->limit) {
        sink->overflow = true;
        return 0;  // makes curl fail the transfer
    }
    sink->body.append(data, bytes);
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

CurlHttpClient::CurlHttpClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> CurlHttpClient::get(const std::string& url, const HttpOptions& options) {
    return perform(url, nullptr, options);
}

std::optional<std::string> CurlHttpClient::postForm(const std::string& url, const std::string& body,
                                                    const HttpOptions& options) {
    return perform(url, &body, options);
}

std::optional<std::string> CurlHttpClient::perform(const std::string& url,
                                                   const std::string* postBody,
                                                   const HttpOptions& options) {
    try {
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) return std::nullopt;
        CURL* h = curl.get();
        BodySink sink;
        if (options.maxBodyBytes > 0)
            sink.limit = std::min(options.maxBodyBytes, HttpClient::kMaxBodyBytes);
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        for (const auto& [name, value] : options.headers) {
            std::string line = name + ": " + value;
            curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
            if (!appended) return std::nullopt;
            headers.release();
            headers.reset(appended);
        }
        ExchangeClock clock;
        clock.limit = options.readTimeout;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        // Backend requests go out directly over IPv4: no proxy from the environment
        // (form posts carry the password), and the service host route is IPv4 only.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeout.count()));
        // Outer bound of the whole exchange, should the callbacks be late.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(
                             (kConnectTimeout + options.readTimeout + kDeadlineAllowance).count()));
        curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, connectionMade);
        curl_easy_setopt(h, CURLOPT_PREREQDATA, &clock);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkClocks);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &clock);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        if (postBody) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(postBody->size()));
        }
        if (curl_easy_perform(h) != CURLE_OK || sink.overflow) return std::nullopt;
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300) return std::nullopt;  // an unfollowed redirect is no answer
        return std::move(sink.body);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace norvak::platform

// The HTTP module's factory (module_http_client.h).
extern "C" __attribute__((visibility("default"))) norvak::platform::HttpClient*
norvak_make_http_client() {
    return new norvak::platform::CurlHttpClient;
}
