#pragma once

#include <array>
#include <memory>
#include <string>

namespace norvak::platform {
class HttpClient;
}

namespace norvak::util {

using SplitFiveResult = std::array<std::string, 5>;
using SplitTenResult = std::array<std::string, 10>;

// The backend's split rule: pieces before each separator are kept only when not empty;
// what remains after the last separator is always kept, even when empty.
// "a||c" -> "a","c"; "|a" -> "a"; "a|" -> "a",""; "" -> "".
// Fills the first N pieces, the other slots stay empty.
SplitFiveResult splitFive(const std::string& text, const std::string& separator);
SplitTenResult splitTen(const std::string& text, const std::string& separator);

struct ReplaceOptions {
    bool replaceAll = false;
    bool ignoreCase = false;
};
// Replaces the first (or every) occurrence of `from`; ignoreCase folds ASCII letters.
std::string replaceText(const std::string& text, const std::string& from, const std::string& to,
                        ReplaceOptions options);

// Removes leading and trailing blanks and control characters (code 32 and below).
std::string trimmed(const std::string& text);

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

}  // namespace norvak::util
