#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvak::platform {

// Dial error codes of the pppd stack, in the dial-up stack's numbering (602..1000), so that
// the client's texts for them apply unchanged.
namespace pppd_error {
// The link ended before it was up, or its data never passed (LCP got no answer: GRE or UDP
// blocked on the way, which the client's text for 619 tells the user).
inline constexpr std::uint32_t kPeerDisconnected = 619;
inline constexpr std::uint32_t kDeviceUnavailable = 633;  // no kernel PPP, program missing
                                                          // or failing, UDP port held
inline constexpr std::uint32_t kAuthenticationFailed = 691;
inline constexpr std::uint32_t kTimeout = 718;                 // the dial watchdog
inline constexpr std::uint32_t kLoopback = 737;                // the link's far end is the server
inline constexpr std::uint32_t kNoTunnelRoutes = 753;          // the link's routes not made
inline constexpr std::uint32_t kNoIpProjection = 720;          // IPCP failed
inline constexpr std::uint32_t kNoLocalEncryption = 741;       // MPPE missing in this kernel
inline constexpr std::uint32_t kNoRemoteEncryption = 742;      // the server refused MPPE
inline constexpr std::uint32_t kUnreachable = 769;             // no route to the server
inline constexpr std::uint32_t kNoAnswer = 800;                // the server did not answer/refused
inline constexpr std::uint32_t kNameNotResolved = 868;         // no IPv4 address for the server
inline constexpr std::uint32_t kServerNotAuthenticated = 930;  // the server failed its auth
}  // namespace pppd_error

// What one log line of pppd (or of pptp or xl2tpd, which share its log) says.
struct PppdLogMeaning {
    std::optional<std::uint32_t> failure;   // the dial error the line reports
    std::optional<std::uint32_t> progress;  // a dial progress step
    std::optional<std::string> localAddress;
    std::optional<std::string> remoteAddress;
    std::optional<std::string> dnsServer;  // one the server assigned (as the server wrote it)
};
PppdLogMeaning readPppdLogLine(std::string_view line);

// The dial error for a pppd that ended before its link was up: the reason its log gave,
// else the one its exit status gives (the exit status of pppd's manual; -1 when it died
// by a signal).
std::uint32_t dialErrorForPppdExit(int exitStatus, std::optional<std::uint32_t> logged);

// The stack's text for a code of the table above (or of the port's own codes).
std::string pppdErrorText(std::uint32_t code);

}  // namespace norvak::platform
