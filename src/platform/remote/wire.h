#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dial_up.h"
#include "platform/dns_config.h"
#include "platform/route_table.h"

// The helper's wire format: one JSON object per line each way. A request is
// {"op": NAME, ...arguments}; a reply is {"ok": true, ...results} or
// {"ok": false, "error": TEXT, "kind": KIND}. A reply with "payloadBytes": N is followed by
// N bytes of binary payload (the rows of a route table), which keeps a table of ten
// thousand rows a copy rather than a text to encode and parse. Both sides check what they read with
// the functions below, so a field of the wrong type or beyond its bounds is an error value, never
// undefined behaviour.
namespace norvak::platform::wire {

using Json = nlohmann::json;

inline constexpr int kProtocolVersion = 1;
// A request line longer than this is refused unread; replies may be longer (route tables).
inline constexpr std::size_t kMaxRequestBytes = 256 * 1024;
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;
inline constexpr std::size_t kMaxNameBytes = 256;    // entry, adapter, service, value names
inline constexpr std::size_t kMaxTextBytes = 16384;  // registry texts, dial fields, paths
inline constexpr std::size_t kMaxServers = 16;       // DNS servers in one write

// Error kinds of a reply.
inline constexpr const char* kBadRequest = "bad-request";  // refused before anything ran
inline constexpr const char* kRefused = "refused";         // not this client's to change
inline constexpr const char* kRegistry = "registry";       // the registry raised
inline constexpr const char* kFailed = "failed";           // the operation failed

// Why the helper refused a peer: the "reason" of its refused replies, which also carry the
// peer's "user" and the helper's "group"; the window words them in its own language.
inline constexpr const char* kNotInGroup = "not-in-group";  // and polkit could not be asked
inline constexpr const char* kNeedsAdministrator = "needs-administrator";  // and no agent
inline constexpr const char* kDismissed = "dismissed";  // the authentication was dismissed
inline constexpr const char* kDenied = "denied";        // polkit's answer was no
// The helper serves this user too many connections, or too many in all, already.
inline constexpr const char* kTooManyConnections = "too-many-connections";
// These refusals are the helper's only reply on the connection, with "closed": true: the
// helper closes it at once.

// Why a changing request was refused: another session owns the network (it holds a link or
// the local network block) until it ends; reads are still answered.
inline constexpr const char* kNetworkHeld = "network-held";

// Dial result codes the helper answers itself.
inline constexpr std::uint32_t kHeldByAnotherWindow = 602;  // another window holds a tunnel
inline constexpr std::uint32_t kHelperUnreachable = 711;    // the dial-up service is not there

// A request the helper refuses before doing anything; what() says which field and why.
class BadRequest : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Field readers: throw BadRequest when the field is missing, of another type, or out of
// bounds. Texts must be valid UTF-8 (the parser checks) without control characters.
std::string text(const Json& object, const char* field, std::size_t maxBytes = kMaxTextBytes);
// A text that may hold anything but NUL and line breaks (passwords, registry texts).
std::string freeText(const Json& object, const char* field, std::size_t maxBytes = kMaxTextBytes);
std::uint32_t u32(const Json& object, const char* field);
bool flag(const Json& object, const char* field);

// A name that can become part of a file name or a command argument: 1..maxBytes of
// letters, digits, blank, '_', '-', '.', '@', '+', not starting with '.' or '-', and no "..".
bool isSafeName(std::string_view name, std::size_t maxBytes = kMaxNameBytes);
// A registry key path: backslash-separated non-empty parts of printable characters,
// without "." or ".." parts.
bool isSafeKeyPath(std::string_view path);
// An interface name as the kernel accepts it: 1..15 bytes, printable, no '/', no blank.
bool isInterfaceName(std::string_view name);
// A contiguous IPv4 mask in network byte order.
bool isContiguousMask(std::uint32_t mask);

// Route rows travel as a payload: 13 little-endian 32-bit values per row.
std::string packRoutes(const std::vector<RouteRow>& rows);
// Throws BadRequest on a partial row.
std::vector<RouteRow> unpackRoutes(std::string_view bytes);
Json routeToJson(const RouteRow& row);
// Checks a route row of a change request: contiguous mask, destination inside the mask,
// type 0..4, protocol 0..18.
RouteRow routeFromJson(const Json& object);

Json neighboursToJson(const std::vector<NeighbourRow>& rows);
std::vector<NeighbourRow> neighboursFromJson(const Json& array);
Json adaptersToJson(const std::vector<AdapterRecord>& rows);
std::vector<AdapterRecord> adaptersFromJson(const Json& array);

Json entryToJson(const DialEntry& entry);
DialEntry entryFromJson(const Json& object);

// Lenient readers for replies: the fallback when the field is missing or of another type.
std::string textOr(const Json& object, const char* field, std::string fallback = {});
bool flagOr(const Json& object, const char* field, bool fallback = false);

// A reply line; invalid UTF-8 in texts is replaced rather than thrown.
std::string dump(const Json& value);
Json okReply();
Json errorReply(const char* kind, const std::string& text);

}  // namespace norvak::platform::wire
