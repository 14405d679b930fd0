/*
 * Checks and converts every value that crosses the helper connection. Strict readers (field, text,
 * freeText, u32, flag, and the *FromJson decoders built on them) throw BadRequest with the field's
 * name on anything missing, mistyped or out of bounds. The lenient textOr and flagOr fall back
 * instead, for reading replies. Route tables skip JSON and travel as packed little-endian words.
 * The name and path checks decide whether a string may be used as a name, key path or interface.
 */
#include "platform/remote/wire.h"

#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <type_traits>

namespace norvak::platform::wire {
namespace {

// Every strict reader starts here, so a non-object or a missing field fails the same way in all of
// them.
const Json& field(const Json& object, const char* name) {
    if (!object.is_object()) throw BadRequest("not an object");
    auto it = object.find(name);
    if (it == object.end()) throw BadRequest(std::string("missing field ") + name);
    return *it;
}

// Bytes below 0x20 and DEL count as control characters; a tab is tolerated only when allowTab is
// set.
bool hasControl(std::string_view text, bool allowTab) {
    for (unsigned char c : text)
        if ((c < 0x20 && !(allowTab && c == '\t')) || c == 0x7F) return true;
    return false;
}

// Words per packed route row: the thirteen scalar fields plus metric[0..3]. metric[4] is not
// carried.
constexpr std::size_t kRowWords = 15;

// The order here is the wire order. unpackRoutes must assign the words back in exactly this order.
std::array<std::uint32_t, kRowWords> words(const RouteRow& r) {
    return {r.destination, r.mask,      r.policy,    r.nextHop,        r.interfaceIndex,
            r.type,        r.protocol,  r.age,       r.nextHopAs,      r.metric[0],
            r.metric[1],   r.metric[2], r.metric[3], r.systemProtocol, r.preferredSource};
}

Json bytesToJson(const std::vector<std::uint8_t>& bytes) {
    return Json(bytes);
}

std::vector<std::uint8_t> bytesFromJson(const Json& object, const char* name) {
    const Json& value = field(object, name);
    // A hardware address is at most 32 bytes. Each element must be an unsigned number from 0 to
    // 255.
    if (!value.is_array() || value.size() > 32) throw BadRequest(std::string("bad ") + name);
    std::vector<std::uint8_t> bytes;
    for (const Json& b : value) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
            throw BadRequest(std::string("bad ") + name);
        bytes.push_back(b.get<std::uint8_t>());
    }
    return bytes;
}

const Json& array(const Json& value) {
    if (!value.is_array()) throw BadRequest("not an array");
    return value;
}

}  // namespace

// Calls freeText first, then also refuses tabs and every other control character, including DEL.
std::string text(const Json& object, const char* name, std::size_t maxBytes) {
    std::string value = freeText(object, name, maxBytes);
    if (hasControl(value, false)) throw BadRequest(std::string(name) + ": control character");
    return value;
}

std::string freeText(const Json& object, const char* name, std::size_t maxBytes) {
    const Json& value = field(object, name);
    if (!value.is_string()) throw BadRequest(std::string(name) + ": not a text");
    const std::string& s = value.get_ref<const std::string&>();
    if (s.size() > maxBytes) throw BadRequest(std::string(name) + ": too long");
    // The string_view length of 3 keeps the NUL in the set. A plain C string would end at it and
    // search only for nothing.
    if (s.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
        throw BadRequest(std::string(name) + ": line break or NUL");
    return s;
}

std::uint32_t u32(const Json& object, const char* name) {
    const Json& value = field(object, name);
    // The value is checked as a signed 64-bit integer to be within 0..4294967295 before being
    // narrowed.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > 0xFFFFFFFFll)
        throw BadRequest(std::string(name) + ": not a 32-bit count");
    return value.get<std::uint32_t>();
}

bool flag(const Json& object, const char* name) {
    const Json& value = field(object, name);
    if (!value.is_boolean()) throw BadRequest(std::string(name) + ": not a flag");
    return value.get<bool>();
}

// Refuses names such as ".hidden", "-rf" and "a..b", and any byte outside the listed set. Bytes of
// 0x80 and above (UTF-8 sequences) are allowed.
bool isSafeName(std::string_view name, std::size_t maxBytes) {
    if (name.empty() || name.size() > maxBytes || name.front() == '.' || name.front() == '-')
        return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == ' ' || c == '_' || c == '-' || c == '.' || c == '@' || c == '+' || c >= 0x80;
        if (!ok) return false;
    }
    return true;
}

bool isSafeKeyPath(std::string_view path) {
    if (path.size() > kMaxTextBytes || hasControl(path, false)) return false;
    if (path.empty()) return true;  // the root key
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        // On the last part end is npos, so substr takes the rest. Empty parts come from "A\\\\B",
        // a leading backslash or a trailing one, and make the path refused.
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

bool isInterfaceName(std::string_view name) {
    // Fifteen bytes leaves room for the terminating NUL in the kernel's 16-byte name buffer.
    if (name.empty() || name.size() > 15 || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == '/' || c == ':' || c >= 0x7F) return false;
    return true;
}

bool isContiguousMask(std::uint32_t mask) {
    std::uint32_t hostPart = ~ntohl(mask);  // must be 2^k - 1
    return (hostPart & (hostPart + 1)) == 0;
}

std::string packRoutes(const std::vector<RouteRow>& rows) {
    // Each row takes 60 bytes (15 words of 4), so 10 rows make 600 bytes. Each word is written
    // lowest byte first.
    std::string bytes(rows.size() * kRowWords * 4, '\0');
    char* out = bytes.data();
    for (const RouteRow& row : rows) {
        for (std::uint32_t w : words(row)) {
            for (int b = 0; b < 4; ++b) *out++ = static_cast<char>((w >> (8 * b)) & 0xFF);
        }
    }
    return bytes;
}

std::vector<RouteRow> unpackRoutes(std::string_view bytes) {
    // A length that is not a multiple of 60, such as 61, cannot be split into rows and is refused.
    if (bytes.size() % (kRowWords * 4) != 0) throw BadRequest("packed rows: partial row");
    std::vector<RouteRow> rows(bytes.size() / (kRowWords * 4));
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (RouteRow& row : rows) {
        std::array<std::uint32_t, kRowWords> w;
        for (auto& value : w) {
            // The top byte is widened to 32 bits before the shift by 24, so a byte of 0x80 or more
            // cannot overflow the int it would otherwise be promoted to.
            value = in[0] | (in[1] << 8) | (in[2] << 16) | (std::uint32_t(in[3]) << 24);
            in += 4;
        }
        // metric[4] is not in the payload and comes back as 0.
        row = {w[0],  w[1], w[2], w[3], w[4],
               w[5],  w[6], w[7], w[8], {w[9], w[10], w[11], w[12], 0},
               w[13], w[14]};
    }
    return rows;
}

// Only the fields a change request needs are sent. policy, age, nextHopAs and metric[1..4] are
// left at zero on the other side.
Json routeToJson(const RouteRow& row) {
    return {{"destination", row.destination},
            {"mask", row.mask},
            {"nextHop", row.nextHop},
            {"interfaceIndex", row.interfaceIndex},
            {"type", row.type},
            {"protocol", row.protocol},
            {"metric", row.metric[0]},
            {"systemProtocol", row.systemProtocol},
            {"preferredSource", row.preferredSource}};
}

RouteRow routeFromJson(const Json& object) {
    RouteRow row;
    row.destination = u32(object, "destination");
    row.mask = u32(object, "mask");
    row.nextHop = u32(object, "nextHop");
    row.interfaceIndex = u32(object, "interfaceIndex");
    row.type = u32(object, "type");
    row.protocol = u32(object, "protocol");
    row.metric[0] = u32(object, "metric");
    // A removed route goes back with the protocol and source the system had for it;
    // absent, the port's defaults.
    if (object.contains("systemProtocol")) row.systemProtocol = u32(object, "systemProtocol");
    if (object.contains("preferredSource")) row.preferredSource = u32(object, "preferredSource");
    if (!isContiguousMask(row.mask)) throw BadRequest("mask: not contiguous");
    if ((row.destination & ~row.mask) != 0) throw BadRequest("destination: outside the mask");
    if (row.type > 4) throw BadRequest("type: out of range");
    if (row.protocol > 18) throw BadRequest("protocol: out of range");
    if (row.systemProtocol > 255) throw BadRequest("systemProtocol: out of range");
    return row;
}

Json neighboursToJson(const std::vector<NeighbourRow>& rows) {
    Json out = Json::array();
    for (const auto& r : rows)
        out.push_back({{"interfaceIndex", r.interfaceIndex},
                       {"hardwareAddress", bytesToJson(r.hardwareAddress)},
                       {"address", r.address},
                       {"type", r.type}});
    return out;
}

std::vector<NeighbourRow> neighboursFromJson(const Json& value) {
    std::vector<NeighbourRow> rows;
    // Each neighbour is read with the strict readers. Its fields fill NeighbourRow in declaration
    // order: index, hardware address, address, type.
    for (const Json& r : array(value))
        rows.push_back({u32(r, "interfaceIndex"), bytesFromJson(r, "hardwareAddress"),
                        u32(r, "address"), u32(r, "type")});
    return rows;
}

Json adaptersToJson(const std::vector<AdapterRecord>& rows) {
    Json out = Json::array();
    for (const auto& a : rows) {
        Json addresses = Json::array();
        for (const auto& address : a.addresses)
            addresses.push_back({{"address", address.address}, {"mask", address.mask}});
        out.push_back({{"name", a.name},
                       {"description", a.description},
                       {"friendlyName", a.friendlyName},
                       {"index", a.index},
                       {"type", a.type},
                       {"hardwareAddress", bytesToJson(a.hardwareAddress)},
                       {"dhcpEnabled", a.dhcpEnabled},
                       {"firstGateway", a.firstGateway},
                       {"firstDhcpServer", a.firstDhcpServer},
                       {"firstWinsServer", a.firstWinsServer},
                       {"firstDnsServer", a.firstDnsServer},
                       {"operStatus", a.operStatus},
                       {"addresses", addresses}});
    }
    return out;
}

std::vector<AdapterRecord> adaptersFromJson(const Json& value) {
    std::vector<AdapterRecord> rows;
    for (const Json& r : array(value)) {
        AdapterRecord a;
        a.name = text(r, "name");
        a.description = text(r, "description");
        a.friendlyName = text(r, "friendlyName");
        a.index = u32(r, "index");
        a.type = u32(r, "type");
        a.hardwareAddress = bytesFromJson(r, "hardwareAddress");
        a.dhcpEnabled = flag(r, "dhcpEnabled");
        a.firstGateway = text(r, "firstGateway");
        a.firstDhcpServer = text(r, "firstDhcpServer");
        a.firstWinsServer = text(r, "firstWinsServer");
        a.firstDnsServer = text(r, "firstDnsServer");
        a.operStatus = u32(r, "operStatus");
        // Refuses an adapter whose "addresses" is missing or not an array.
        for (const Json& address : array(field(r, "addresses")))
            a.addresses.push_back({text(address, "address"), text(address, "mask")});
        rows.push_back(std::move(a));
    }
    return rows;
}

Json entryToJson(const DialEntry& entry) {
    Json out = Json::object();
    visitEntryFields(entry, [&](const char* name, const auto& value) { out[name] = value; });
    return out;
}

DialEntry entryFromJson(const Json& object) {
    DialEntry entry;
    // The reader is chosen by field type. Texts go through text() and booleans through flag(). An
    // int must be within ±1,000,000, and any other type is read as a 32-bit count.
    visitEntryFields(entry, [&](const char* name, auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
            value = text(object, name);
        } else if constexpr (std::is_same_v<T, bool>) {
            value = flag(object, name);
        } else if constexpr (std::is_same_v<T, int>) {
            const Json& v = field(object, name);
            if (!v.is_number_integer() || v.get<std::int64_t>() < -1000000 ||
                v.get<std::int64_t>() > 1000000)
                throw BadRequest(std::string(name) + ": out of range");
            value = v.get<int>();
        } else {
            value = u32(object, name);
        }
    });
    return entry;
}

// Never throws. A non-object, a missing field or a non-string value all give the fallback.
std::string textOr(const Json& object, const char* name, std::string fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool flagOr(const Json& object, const char* name, bool fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(name);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string dump(const Json& value) {
    // An indent of -1 gives compact output with line breaks escaped, so one reply stays one line.
    // Invalid UTF-8 becomes a replacement character instead of making dump throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json okReply() {
    return {{"ok", true}};
}

// The failure shape that the registry side's machine() tests through "ok" and "kind".
Json errorReply(const char* kind, const std::string& text) {
    return {{"ok", false}, {"kind", kind}, {"error", text}};
}

}  // namespace norvak::platform::wire
