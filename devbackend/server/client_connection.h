#pragma once

#include <optional>
#include <string>

namespace norvak::devbackend {

// The socket of the connection a request came in on, found among the process's open
// descriptors by its two ends (the listener's port, the client's address and port);
// nullopt when no such socket is open.
std::optional<int> connectionSocket(int localPort, const std::string& remoteAddress,
                                    int remotePort);

// True once the client has closed its end of `socket` (or the socket failed): nothing it
// is sent will be read any more.
bool clientClosed(int socket);

}  // namespace norvak::devbackend
