/*
 * Turns pppd's log lines and exit status into dial error codes, progress steps and addresses, and
 * turns those codes into one sentence of text each. readPppdLogLine first checks a line against a
 * fixed table of failure phrases and looks for address and progress phrases only when none
 * matches. dialErrorForPppdExit takes a failure the caller already got from a log line over
 * anything the exit status says. pppdErrorText covers the pppd_error codes and three dial codes,
 * and gives a numbered text for any other code.
 */
#include "platform/linux/pppd_outcome.h"

#include <array>
#include <utility>

#include "platform/dial_up.h"

namespace norvak::platform {

namespace {

// Case-sensitive substring test: "authentication failed" does not match "Authentication failed",
// so each spelling needs its own table entry.
bool contains(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

// Failures named by a log line, most specific first.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 16> kFailureLines{{
    {"authentication failed", pppd_error::kAuthenticationFailed},
    {"Authentication failure", pppd_error::kAuthenticationFailed},
    {"peer refused to authenticate", pppd_error::kServerNotAuthenticated},
    {"MPPE required, but kernel has no support", pppd_error::kNoLocalEncryption},
    {"MPPE required but peer negotiation failed", pppd_error::kNoRemoteEncryption},
    {"MPPE required but peer refused", pppd_error::kNoRemoteEncryption},
    {"LCP: timeout sending Config-Requests", pppd_error::kPeerDisconnected},
    {"IPCP: timeout sending Config-Requests", pppd_error::kNoIpProjection},
    {"Could not determine remote IP address", pppd_error::kNoIpProjection},
    {"lacks kernel support for PPP", pppd_error::kDeviceUnavailable},
    {"Couldn't open the /dev/ppp device", pppd_error::kDeviceUnavailable},
    {"No route to host", pppd_error::kUnreachable},
    {"Network is unreachable", pppd_error::kUnreachable},
    {"Connection refused", pppd_error::kNoAnswer},
    {"Connection timed out", pppd_error::kNoAnswer},
    {"Maximum retries exceeded", pppd_error::kNoAnswer},
}};

// The first word of the address after "IP address" ("local  IP address 10.0.0.2").
std::optional<std::string> addressAfter(std::string_view line, std::string_view lead) {
    std::size_t at = line.find(lead);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + lead.size());
    std::size_t begin = rest.find_first_not_of(' ');
    // Nothing but blanks after the lead gives no address, not an empty string.
    if (begin == std::string_view::npos) return std::nullopt;
    rest = rest.substr(begin);
    // Only spaces are skipped before the address; a tab there ends the word at once and yields an
    // empty string.
    return std::string(rest.substr(0, rest.find_first_of(" \t\r\n")));
}

}  // namespace

PppdLogMeaning readPppdLogLine(std::string_view line) {
    PppdLogMeaning meaning;
    // The first matching table entry wins and returns at once, so table order decides between
    // overlapping phrases, and a failure line never also yields progress or an address.
    for (const auto& [text, code] : kFailureLines) {
        if (contains(line, text)) {
            meaning.failure = code;
            return meaning;
        }
    }
    // The else-if chain fills at most one field per line. Primary and secondary DNS both land in
    // dnsServer, so the caller sees one server per line.
    if (auto dns = addressAfter(line, "primary   DNS address")) {
        meaning.dnsServer = dns;
    } else if (auto dns = addressAfter(line, "secondary DNS address")) {
        meaning.dnsServer = dns;
    } else if (auto local = addressAfter(line, "local  IP address")) {
        meaning.localAddress = local;
        // Both the local and the remote address line report step 18, so either line alone marks
        // the step.
        meaning.progress = 18;  // projected
    } else if (auto remote = addressAfter(line, "remote IP address")) {
        meaning.remoteAddress = remote;
        meaning.progress = 18;
    } else if (contains(line, "authentication succeeded")) {
        meaning.progress = 14;  // authenticated
    } else if (contains(line, "Connect: ")) {
        meaning.progress = 4;  // all devices connected
    } else if (contains(line, "Using interface")) {
        meaning.progress = 2;  // connecting device
    }
    return meaning;
}

std::uint32_t dialErrorForPppdExit(int exitStatus, std::optional<std::uint32_t> logged) {
    // A logged reason always wins. Example: exit 19 with nothing logged gives
    // kAuthenticationFailed (691), but exit 19 with a logged 619 gives 619.
    if (logged) return *logged;
    switch (exitStatus) {
        case 0:   // the peer ended the link
        case 12:  // idle
        case 13:  // connect time limit
            return pppd_error::kPeerDisconnected;
        case 8:   // connect script failed
        case 9:   // the pty command (pptp) could not run or failed
        case 16:  // the pty command hung up
            return pppd_error::kNoAnswer;
        case 5:   // ended by a signal it caught
        case 10:  // negotiation failed
        case 15:  // the peer stopped answering echo requests
        case 17:  // loopback
            return pppd_error::kTimeout;
        case 11:
            return pppd_error::kServerNotAuthenticated;
        case 19:
            return pppd_error::kAuthenticationFailed;
        // Any status not listed, including -1 for a death by signal, falls here.
        default:  // 1 fatal, 2 options, 3 not root, 4 no kernel PPP, 6/7 device, 18 init
            return pppd_error::kDeviceUnavailable;
    }
}

// Example: code 650 is not listed and gives "Dial-up error 650.".
std::string pppdErrorText(std::uint32_t code) {
    switch (code) {
        case dial::kInvalidParameter:
            return "A name or password holds a character the dial-up stack cannot store.";
        case dial::kInvalidName:
            return "The entry name is not valid.";
        case dial::kCannotFindEntry:
            return "The phonebook entry for this connection does not exist.";
        case pppd_error::kPeerDisconnected:
            return "The server ended the connection before it was up.";
        case pppd_error::kDeviceUnavailable:
            return "This computer cannot dial: PPP kernel support or a dial-up program "
                   "(pppd, pptp, xl2tpd) is missing, or another program holds the port.";
        case pppd_error::kAuthenticationFailed:
            return "The user name or password was refused by the server.";
        case pppd_error::kTimeout:
            return "The server stopped answering while the link was negotiated.";
        case pppd_error::kLoopback:
            return "The server gave the link's far end its own address, so the tunnel would "
                   "carry its own packets.";
        case pppd_error::kNoTunnelRoutes:
            return "The routes that send the traffic through the link could not be made.";
        case pppd_error::kNoIpProjection:
            return "The server did not agree on an IPv4 address for the link.";
        case pppd_error::kNoLocalEncryption:
            return "This computer's kernel has no MPPE encryption, which the connection "
                   "requires.";
        case pppd_error::kNoRemoteEncryption:
            return "The server refused the required MPPE encryption.";
        case pppd_error::kUnreachable:
            return "There is no route to the server.";
        case pppd_error::kNoAnswer:
            return "The server did not answer or refused the connection.";
        case pppd_error::kNameNotResolved:
            return "The server name has no IPv4 address.";
        case pppd_error::kServerNotAuthenticated:
            return "The server could not be authenticated.";
        default:
            return "Dial-up error " + std::to_string(code) + ".";
    }
}

}  // namespace norvak::platform
