#pragma once

#include <string>

#include "util/strings.h"

namespace norvak::platform {
class HttpClient;
}

namespace norvak::holders {

using util::ReplaceOptions;
using util::SplitFiveResult;
using util::SplitTenResult;

// Text holder with the split, replace and download operations every caller shares.
class Istrings {
  public:
    virtual ~Istrings() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() const = 0;
    virtual void SplitFive(const std::string& separator, SplitFiveResult& out) const = 0;
    virtual void SplitTen(const std::string& separator, SplitTenResult& out) const = 0;
    virtual std::string ReplaceText(const std::string& from, const std::string& to, bool store,
                                    ReplaceOptions options) = 0;
    // GET of the URL; the body decoded from the reply code page, or "" on any failure.
    virtual std::string DownloadText(const std::string& url, bool store) = 0;
};

class strings : public Istrings {
  public:
    explicit strings(platform::HttpClient* http = nullptr) : http_(http) {}
    void SetText(const std::string& text) override { text_ = text; }
    std::string GetText() const override { return text_; }
    void SplitFive(const std::string& separator, SplitFiveResult& out) const override;
    void SplitTen(const std::string& separator, SplitTenResult& out) const override;
    std::string ReplaceText(const std::string& from, const std::string& to, bool store,
                            ReplaceOptions options) override;
    std::string DownloadText(const std::string& url, bool store) override;

  private:
    platform::HttpClient* http_;
    std::string text_;
};

// GET with the download conventions (user agent "wxiwklc_ewbcy", read time-out 30 s,
// redirects followed), decoded from the reply code page; "" on any failure.
std::string downloadText(platform::HttpClient& http, const std::string& url);

}  // namespace norvak::holders
