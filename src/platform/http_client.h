#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace norvak::platform {

struct HttpOptions {
    std::string userAgent;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::chrono::milliseconds readTimeout{30000};
    bool followRedirects = false;
    // A body larger than this fails while it downloads; 0 means HttpClient::kMaxBodyBytes.
    std::size_t maxBodyBytes = 0;
};

// Blocking HTTP. A reply is the raw body bytes; every failure (name resolution,
// connection, time-out, HTTP error status, a body over kMaxBodyBytes) is nullopt.
// Implementations never throw to the caller and keep no state between requests.
class HttpClient {
  public:
    static constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

    virtual ~HttpClient() = default;
    virtual std::optional<std::string> get(const std::string& url, const HttpOptions& options) = 0;
    // POST of an already encoded application/x-www-form-urlencoded body.
    virtual std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                                const HttpOptions& options) = 0;
};

}  // namespace norvak::platform
