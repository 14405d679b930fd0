#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/http_client.h"

// The HTTP module, libnorvak_http.so: CurlHttpClient with libcurl. libcurl and the two dozen
// libraries it needs (TLS, Kerberos, LDAP, SSH ...) cost about 20 ms of every launch, and
// nothing is downloaded before the login, so the program loads the module with its first
// request. The module defines this factory; the program looks it up by this name.
extern "C" norvak::platform::HttpClient* norvak_make_http_client();

namespace norvak::platform {

// HttpClient from the HTTP module, loaded with the first request and kept; found through
// the program's library path (the build's module folder, the package's /usr/lib/norvak).
// Without the module every request fails, and the reason is written to stderr once.
class ModuleHttpClient : public HttpClient {
  public:
    // `module`: the module's file name (another only to test a missing module).
    explicit ModuleHttpClient(std::string module = "libnorvak_http.so")
        : module_(std::move(module)) {}
    ~ModuleHttpClient() override;

    std::optional<std::string> get(const std::string& url, const HttpOptions& options) override;
    std::optional<std::string> postForm(const std::string& url, const std::string& body,
                                        const HttpOptions& options) override;

  private:
    HttpClient* client();  // null without the module

    std::string module_;
    std::once_flag loaded_;
    std::unique_ptr<HttpClient> client_;
};

}  // namespace norvak::platform
