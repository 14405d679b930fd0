#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/dial_up.h"
#include "platform/random.h"
#include "platform/services.h"
#include "settings/languages.h"

// Pure rules of connecting, watching and reporting: formats, decisions and texts.
namespace norvak::connection {

// A step met a number field that is not a decimal integer (a line's protocol or kind, for
// example); the procedure stops with this message.
class ConnectError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The value of a decimal integer text (optional sign, 32 bits); throws ConnectError
// "'<text>' is not a valid integer value" otherwise.
long decimalOrThrow(const std::string& text);

// The message of a dial-up stack that is not ready, in the interface's language: what is
// missing, by name.
std::string dialStackMessage(const platform::DialStackCheck& check, int uiLanguage);

// "1", "2" or "3" when the protocol code is that number, else empty.
std::string modeCodeOf(long protocolCode);

// Md5Hex(connectKeyA + check salt + connectKeyB).
std::string checkCodeFor(const std::string& connectKeyA, const std::string& connectKeyB);

// The entry name "mmddhnszz" and the identifier stem "yyyymmddhnszz": month and day in two
// digits, hour, minute and second without leading zero, milliseconds in at least two.
std::string entryNameAt(const platform::LocalDateTime& time);
std::string connectionIdStemAt(const platform::LocalDateTime& time);
// The stem followed by 8 random decimal digits.
std::string connectionIdAt(const platform::LocalDateTime& time, platform::Random& random);

// Dial credentials and whose password they carry.
struct DialAccount {
    std::string userName;
    std::string password;
    std::uint8_t ownPasswordDial = 1;
};

// Line types that need no backend exchange: "1" the subscriber's own account, "3".."7"
// the account under the "corvenlex0<type>\" prefix; nullopt for every other type.
std::optional<DialAccount> accountForLineType(const std::string& lineType,
                                              const std::string& userName,
                                              const std::string& password);

// What an ipcheck reply says.
struct IpCheckAnswer {
    enum class Kind {
        noAnswer,  // empty reply: the backend did not answer
        account,   // dial with `account`
        noName,    // the reply gives no user name
    };
    Kind kind = Kind::noAnswer;
    DialAccount account;
};
IpCheckAnswer interpretIpCheckReply(const std::string& reply, const std::string& userName,
                                    const std::string& password);

// The status line text of a dial error: "错误：691 用户名和密码无法验证".
std::string RasErrorText(std::uint32_t code, int uiLanguage);
// The dial-up stack's text for a code in the interface language; `stackText` (the stack's
// own, in English) for a code the client has no words for.
std::string DialStackErrorText(std::uint32_t code, int uiLanguage, const std::string& stackText);

// Bytes as whole kilobytes (1000 bytes), rounded to the nearest, ties to even.
std::uint64_t roundedKilobytes(std::uint32_t bytes);
// "hh:nn:ss" of the time of day part of the duration (whole days dropped).
std::string onlineClockText(std::chrono::milliseconds online);
// "已加速:1KB/2KB  在线时间:00:01:05".
std::string trafficText(platform::ByteCounts bytes, std::chrono::milliseconds online,
                        int uiLanguage);
// Whole seconds between the two moments, whatever their order.
long long onlineSeconds(std::chrono::system_clock::time_point start,
                        std::chrono::system_clock::time_point now);

enum class TunnelMode { one, two };  // PPTP, L2TP

// The miniport name of the mode in the interface language.
std::string deviceNameFor(TunnelMode mode, int uiLanguage);
// The entry reset to defaults, then the device choice and addressing of one connect.
platform::DialEntry entryFor(TunnelMode mode, int uiLanguage, const std::string& serverAddress);
// Strong encryption (MS-CHAP v2 only, maximum) or the optional set.
void applyEncryption(platform::DialEntry& entry, bool strong);
// The seven paragraphs shown when the entry cannot be written.
std::string entryFailureMessage(int uiLanguage);

// The backend's report interval in milliseconds; 218000 when the text is empty, not a
// number or not positive, and never under kShortestStatusReportInterval, so that no
// mistaken or hostile backend can make its clients flood it with reports.
inline constexpr std::chrono::milliseconds kShortestStatusReportInterval{15000};
std::chrono::milliseconds statusReportIntervalOf(const std::string& text);

// The verdict of a status report reply: the whole body equal to one of the tokens.
enum class Verdict { none, tooManyComputers, expired, timeUsedUp };
Verdict verdictOf(const std::string& reply);
std::string verdictMessage(Verdict verdict, int uiLanguage);

}  // namespace norvak::connection
