#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvak::platform {
class HttpClient;
}
namespace norvak::service {
struct ClientState;
}

namespace norvak::service {

// Field name and value, sent in this order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// Read time-outs of the form posts.
inline constexpr std::chrono::milliseconds kShortPostTimeout{
    2000};  // user check, reports, accounts
inline constexpr std::chrono::milliseconds kIpCheckTimeout{4000};

// A value as the backend reads it: each of "*#%<> []", "&", "=", "+" and every character
// outside codes 33..128 becomes "%XX" per UTF-8 byte; everything else is sent as is.
std::string encodeFormValue(std::string_view value);
// "name=value" lines joined with "&"; names are fixed texts and go unchanged.
std::string encodeFormBody(const FormFields& fields);

// POST to "http://" + host + path. The reply decoded from the reply code page (possibly
// empty), or nullopt when the request failed (refused, time-out, HTTP error, a body that
// does not decode).
std::optional<std::string> tryPostForm(platform::HttpClient& http, const std::string& host,
                                       std::string_view path, const FormFields& fields,
                                       std::chrono::milliseconds timeout);

// tryPostForm with a failure given as "", which callers take as "the backend did not
// answer".
std::string postForm(platform::HttpClient& http, const std::string& host, std::string_view path,
                     const FormFields& fields, std::chrono::milliseconds timeout);

// postForm to primaryHost; when that gets no answer, the same to alternateHost, and an
// answer from there makes alternateHost the primaryHost for the rest of the run.
std::string postFormWithFallback(platform::HttpClient& http, service::ClientState& state,
                                 std::string_view path, const FormFields& fields,
                                 std::chrono::milliseconds timeout);

}  // namespace norvak::service
