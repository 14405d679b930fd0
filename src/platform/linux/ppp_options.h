#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvak::platform {

// The longest value pppd keeps for a name or a secret (its buffers hold 256 bytes with
// the terminating NUL); longer values are refused rather than cut.
inline constexpr std::size_t kMaxPppOptionValue = 255;

// One value in the form pppd's option-file parser reads back unchanged: always in double
// quotes, with backslash and double quote escaped by a backslash and every other control
// byte written as a three-digit octal escape. nullopt for a value holding NUL or longer
// than kMaxPppOptionValue bytes.
std::optional<std::string> quotePppOptionValue(std::string_view value);

// An options file for pppd, written line by line. A value that cannot be encoded makes
// the whole file invalid (ok() false), so a refused value never leaves a half-written
// option behind.
class PppOptionsFile {
  public:
    // An option without a value ("noauth").
    void flag(std::string_view name);
    // An option with one value, quoted.
    void option(std::string_view name, std::string_view value);

    bool ok() const { return ok_; }
    // The name of the first option whose value was refused.
    const std::string& refused() const { return refused_; }
    const std::string& text() const { return text_; }

  private:
    std::string text_ = "# written by the Norvak client for one connection\n";
    bool ok_ = true;
    std::string refused_;
};

}  // namespace norvak::platform
