#pragma once

#include <optional>
#include <string>
#include <vector>

// Text rules shared by the Linux DNS back-ends and the lease readers.
namespace norvak::platform::dnstext {

std::vector<std::string> lines(const std::string& text);
std::vector<std::string> words(const std::string& text);
std::string joined(const std::vector<std::string>& items, char separator);
bool endsWith(const std::string& text, const std::string& tail);

// The address part of a server token ("1.2.3.4", "1.2.3.4%eth0", "1.2.3.4#name").
std::optional<std::string> ipv4Token(std::string token);

// Interface names as the kernel allows them, further kept to characters that are safe as
// one file name component and one program argument.
bool safeLinkName(const std::string& name);

}  // namespace norvak::platform::dnstext
