#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace norvak::platform {

// Handle of a dial-up connection; 0 stands for none.
using ConnectionHandle = std::uint32_t;

// Connection state values and result codes of the dial-up stack. A state value is a dial
// progress step (0..23, 0x1000..0x1004), Connected, Disconnected, NoStatus, or a dial error
// code 602..1000 that ended the dial.
namespace dial {
inline constexpr std::uint32_t kConnected = 0x2000;
inline constexpr std::uint32_t kDisconnected = 0x2001;
inline constexpr std::uint32_t kNoStatus = 601;  // no status readable for the handle
inline constexpr std::uint32_t kFirstDialError = 602;
inline constexpr std::uint32_t kLastDialError = 1000;
inline constexpr const char* kConnectedText = "Connected/Online";

inline constexpr std::uint32_t kOpenPort = 0;           // first progress step of a dial
inline constexpr std::uint32_t kAuthenticate = 5;       // progress: authenticating
inline constexpr std::uint32_t kInvalidParameter = 87;  // a text the stack cannot store
inline constexpr std::uint32_t kInvalidName = 123;      // not a valid entry name
inline constexpr std::uint32_t kAlreadyExists = 183;    // an entry of that name exists
inline constexpr std::uint32_t kCannotFindEntry = 623;  // no phonebook entry of that name
inline constexpr std::uint32_t kAuthenticationFailed = 691;
inline constexpr std::uint32_t kNoAnswer = 800;  // the server did not answer
}  // namespace dial

// The state text the client compares with: exactly "Connected/Online" for Connected.
std::string dialStateText(std::uint32_t state);
// 601 < state <= 1000: the dial failed with that code.
inline bool isDialError(std::uint32_t state) {
    return state > dial::kNoStatus && state <= dial::kLastDialError;
}

// A phonebook entry of type VPN, written whole each time. Defaults are the stack's PPP
// defaults as the client resets them before every connect.
struct DialEntry {
    std::string deviceType = "vpn";
    std::string deviceName;        // the miniport of the mode, named in the interface language
    int vpnStrategy = 0;           // 2 PPTP first (mode one), 3 L2TP only (mode two)
    std::string localPhoneNumber;  // the server address
    int entryType = 2;             // VPN entry
    int encryptionType = 3;        // 2 require maximum, 3 optional
    bool framingPpp = true;
    bool ipOnly = true;
    bool headerCompression = true;
    bool remoteDefaultGateway = true;
    bool softwareCompression = true;
    bool requireDataEncryption = true;
    bool requireEncryptedPassword = true;
    bool requireMsChap2 = true;
    bool requirePap = false;
    bool requireChap = false;
    bool requireMsChap = false;
    bool custom = true;
    bool previewPhoneNumber = true;
    bool previewUserPassword = true;
    bool promoteAlternates = false;
    int dialMode = 1;                                  // dial all
    std::uint32_t idleDisconnectSeconds = 0xFFFFFFFF;  // never hang up when idle
    std::string ipAddress = "0.0.0.0";  // this and the server addresses: assigned by the server
    std::string dnsAddress = "0.0.0.0";
    std::string dnsAddressAlt = "0.0.0.0";
    std::string winsAddress = "0.0.0.0";
    std::string winsAddressAlt = "0.0.0.0";
    int redialCount = 0;
    int redialPause = 0;

    bool operator==(const DialEntry&) const = default;
};

// Calls visit(name, field) for every field of the entry, with the field's stored name, so
// that the stores and the wire list the fields once. `Entry` is DialEntry or const
// DialEntry; the fields are std::string, int, bool and std::uint32_t.
template <typename Entry, typename Visit>
void visitEntryFields(Entry& e, Visit&& visit) {
    visit("deviceType", e.deviceType);
    visit("deviceName", e.deviceName);
    visit("vpnStrategy", e.vpnStrategy);
    visit("localPhoneNumber", e.localPhoneNumber);
    visit("entryType", e.entryType);
    visit("encryptionType", e.encryptionType);
    visit("framingPpp", e.framingPpp);
    visit("ipOnly", e.ipOnly);
    visit("headerCompression", e.headerCompression);
    visit("remoteDefaultGateway", e.remoteDefaultGateway);
    visit("softwareCompression", e.softwareCompression);
    visit("requireDataEncryption", e.requireDataEncryption);
    visit("requireEncryptedPassword", e.requireEncryptedPassword);
    visit("requireMsChap2", e.requireMsChap2);
    visit("requirePap", e.requirePap);
    visit("requireChap", e.requireChap);
    visit("requireMsChap", e.requireMsChap);
    visit("custom", e.custom);
    visit("previewPhoneNumber", e.previewPhoneNumber);
    visit("previewUserPassword", e.previewUserPassword);
    visit("promoteAlternates", e.promoteAlternates);
    visit("dialMode", e.dialMode);
    visit("idleDisconnectSeconds", e.idleDisconnectSeconds);
    visit("ipAddress", e.ipAddress);
    visit("dnsAddress", e.dnsAddress);
    visit("dnsAddressAlt", e.dnsAddressAlt);
    visit("winsAddress", e.winsAddress);
    visit("winsAddressAlt", e.winsAddressAlt);
    visit("redialCount", e.redialCount);
    visit("redialPause", e.redialPause);
}

struct DialCredentials {
    std::string userName;
    std::string password;
    std::string domain;
    bool operator==(const DialCredentials&) const = default;
};

struct DialStart {
    std::uint32_t result = 0;  // 0: the dial was started
    ConnectionHandle handle = 0;
};

struct ActiveConnection {
    std::string entryName;
    ConnectionHandle handle = 0;
};

struct TunnelAddresses {
    std::string client;
    std::string server;
};

struct ByteCounts {
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
};

// Called with each new state value while a dial makes progress (Connected or a dial
// error end the dial), then with Disconnected when the link ends by itself; may run on a
// thread of the dial-up stack. It must only store the value or hand it on.
using DialProgress = std::function<void(ConnectionHandle handle, std::uint32_t state)>;

// The dial-up stack: the all-users phonebook of VPN entries, their credentials, and the
// connections dialled from them. Result codes are 0 for success, else the stack's code.
// Entry names, numbers and credentials that the stack cannot store safely (a line break or
// NUL, for example) are refused with kInvalidName or kInvalidParameter, never written.
class DialUp {
  public:
    virtual ~DialUp() = default;

    // Stores the entry under `name`, replacing one of that name.
    virtual std::uint32_t writeEntry(const std::string& name, const DialEntry& entry) = 0;
    virtual std::uint32_t writeCredentials(const std::string& name,
                                           const DialCredentials& credentials) = 0;
    virtual std::uint32_t readCredentials(const std::string& name, DialCredentials& out) = 0;
    // Starts dialling the entry with its stored credentials and returns at once; the
    // outcome arrives through `progress` and connectionState.
    virtual DialStart dial(const std::string& name, DialProgress progress) = 0;
    // Starts dialling `entry` with `credentials` under the name `name` without storing
    // either: they live in the caller's memory, and the password reaches the link as a
    // stored one would. The stacks that cannot do that store them under `name` and dial it.
    virtual DialStart dialWith(const std::string& name, const DialEntry& entry,
                               const DialCredentials& credentials, DialProgress progress);
    // The stack's text for a result code.
    virtual std::string errorText(std::uint32_t code) = 0;

    // The connection's state now; kNoStatus when the handle is not (or no longer) valid.
    virtual std::uint32_t connectionState(ConnectionHandle handle) = 0;
    // Hangs up and returns once the connection is gone or `wait` has passed.
    virtual void hangUp(ConnectionHandle handle, std::chrono::milliseconds wait) = 0;
    // 0 when no entry of that name exists and the name is valid.
    virtual std::uint32_t validateEntryName(const std::string& name) = 0;
    virtual std::optional<ActiveConnection> firstActiveConnection() = 0;
    // Failures are ignored.
    virtual void deleteEntry(const std::string& name) = 0;
    // The entry's phone number as the stack normalised it; nullopt when unreadable.
    virtual std::optional<std::string> canonicalPhoneNumber(const std::string& name) = 0;
    // The PPP IP projection of the connection; nullopt when unreadable.
    virtual std::optional<TunnelAddresses> tunnelAddresses(ConnectionHandle handle) = 0;
    // Bytes sent and received since the connection began or the last reset.
    virtual std::optional<ByteCounts> byteCounts(ConnectionHandle handle) = 0;
    virtual void resetByteCounts(ConnectionHandle handle) = 0;
};

// Whether the text can be handed to a dial-up stack that stores it in text files: no line
// break, no NUL, no other control character.
bool isStorableDialText(const std::string& text);

}  // namespace norvak::platform
