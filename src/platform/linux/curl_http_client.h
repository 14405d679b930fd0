#pragma once

#include "platform/http_client.h"

namespace norvak::platform {

// HttpClient over libcurl: a fresh easy handle per request, no cookies or reused
// connections. The read time-out is an inactivity limit: no byte sent or received for
// that long ends the request.
class CurlHttpClient : public HttpClient {
  public:
    CurlHttpClient();
    std::optional<std::string> get(const std::string& url, const HttpOptions& options) override;
    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const HttpOptions& options) override;

  private:
    std::optional<std::string> perform(const std::string& url, const std::string* postBody,
                                       const HttpOptions& options);
};

}  // namespace norvak::platform
