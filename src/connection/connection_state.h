#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace norvak::connection {

// The current dial-up connection. One per process, user-interface thread only; texts
// start empty, flags 0, the handle 0.
struct ConnectionState {
    // 1 while the link is up: the controller keeps it to the ConnectionMachine's phase
    // (connected, and still during a disconnect's stop report).
    std::uint8_t connected = 0;
    std::uint8_t ownPasswordDial = 0;  // 1: dialled with the subscriber's own password
    std::uint32_t connectionHandle = 0;
    std::chrono::system_clock::time_point connectStartTime{};  // successful dial start
    std::string connectionId;                                  // sent as uniqueid
    std::string entryName;      // phonebook entry of the current connection
    std::string serverAddress;  // VPN server as dialled
    int redialCount = 0;        // automatic redials since program start, never reset
};

}  // namespace norvak::connection
