#pragma once

#include <chrono>

#include "platform/http_client.h"

namespace norvak::platform {

// HttpClient over libcurl: a fresh easy handle per request, no cookies or reused
// connections, no proxy, IPv4 only. Name resolution and connect are limited to
// kConnectTimeout. The read time-out starts once connected and is an inactivity limit (no
// byte sent or received for that long ends the request) within a total deadline of the
// read time-out plus kDeadlineAllowance.
class CurlHttpClient : public HttpClient {
  public:
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kDeadlineAllowance{1000};

    CurlHttpClient();
    std::optional<std::string> get(const std::string& url, const HttpOptions& options) override;
    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const HttpOptions& options) override;

  private:
    std::optional<std::string> perform(const std::string& url, const std::string* postBody,
                                       const HttpOptions& options);
};

}  // namespace norvak::platform
