/*
 * Returns the first IPv4 address getaddrinfo yields for a name, as dotted text, or nullopt when
 * there is none. Empty names are refused, and so are names holding a NUL, which c_str would
 * silently cut short.
 */
#include "platform/linux/system_host_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace norvak::platform {

std::optional<std::string> SystemHostResolver::resolveIpv4(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // A single socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
    std::optional<std::string> address;
    for (addrinfo* info = found; info && !address; info = info->ai_next) {
        if (info->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(info->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) address = text;
    }
    freeaddrinfo(found);
    return address;
}

}  // namespace norvak::platform
