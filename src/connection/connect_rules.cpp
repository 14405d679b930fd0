/*
 * Formatting and decision helpers for connecting turn check results, reply bodies, error codes,
 * byte counts and clock readings into texts, identifiers, dial accounts and dial entries. No
 * function here keeps state between calls: each reads only its arguments, the build constants and
 * the wording tables. Localised texts go through PickWording with the caller's interface language.
 * entryFor builds a fresh entry that applyEncryption then changes in place, so applyEncryption's
 * settings sit on top of whatever entry it is given.
 */
#include "connection/connect_rules.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "connection/connection_texts.h"
#include "service/backend_digest.h"
#include "service/descramble.h"
#include "settings/settings_store.h"
#include "util/base64.h"
#include "util/strings.h"

namespace norvak::connection {

using settings::PickWording;

// Parsing is left to settings::intervalValue, the same reader statusReportIntervalOf uses; any
// text it gives no value for becomes a ConnectError quoting the text, so "abc" gives 'abc' is not
// a valid integer value.
long decimalOrThrow(const std::string& text) {
    if (auto value = settings::intervalValue(text)) return *value;
    throw ConnectError("'" + text + "' is not a valid integer value");
}

namespace {

// `text` with its one "{field}" replaced by `value` (none: as it is).
std::string with(std::string text, std::string_view field, const std::string& value) {
    // Only the first occurrence is replaced, so a wording with "{names}" twice keeps the second
    // one; text without the field comes back unchanged.
    if (const auto at = text.find(field); at != std::string::npos)
        text.replace(at, field.size(), value);
    return text;
}

}  // namespace

std::string dialStackMessage(const platform::DialStackCheck& check, int uiLanguage) {
    auto pick = [&](const settings::Wording& wording) {
        return settings::PickWording(uiLanguage, wording);
    };
    // The separator goes only between names, so {a, b, c} gives a+sep+b+sep+c, and an empty list
    // gives an empty string.
    auto names = [&](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& name : list)
            text += (text.empty() ? "" : pick(texts::kDialStackNameSeparator)) + name;
        return text;
    };
    std::vector<std::string> parts;
    // Each kind of missing piece adds one part in a fixed order: programs with the packages to
    // install, then modules, then the device.
    if (!check.missingPrograms.empty())
        parts.push_back(
            with(with(pick(texts::kDialStackNotInstalled), "{names}", names(check.missingPrograms)),
                 "{packages}", check.packages));
    if (!check.missingModules.empty())
        parts.push_back(with(
            pick(check.modprobeMissing ? texts::kDialStackNoModprobe : texts::kDialStackNotLoaded),
            "{names}", names(check.missingModules)));
    if (!check.missingDevice.empty())
        parts.push_back(with(pick(texts::kDialStackNoDevice), "{device}", check.missingDevice));
    // A check that lists nothing still yields a message, with the unchecked wording as its only
    // part.
    if (parts.empty()) parts.push_back(pick(texts::kDialStackUnchecked));
    // The missing-prefix wording comes first, then the parts joined by the separator wording, e.g.
    // prefix + programs part + separator + device part when no module is missing.
    std::string message = pick(texts::kDialStackMissing);
    for (std::size_t i = 0; i < parts.size(); ++i)
        message += (i == 0 ? "" : pick(texts::kDialStackSeparator)) + parts[i];
    return message;
}

std::string modeCodeOf(long protocolCode) {
    // Only 1, 2 and 3 map to a code; 0, 4 or any negative number gives an empty string.
    if (protocolCode >= 1 && protocolCode <= 3) return std::to_string(protocolCode);
    return {};
}

std::string checkCodeFor(const std::string& connectKeyA, const std::string& connectKeyB) {
    // The salt sits between the two keys, so swapping connectKeyA and connectKeyB changes the
    // digest.
    return service::Md5Hex(connectKeyA + std::string(build::kCheckSalt) + connectKeyB);
}

namespace {

std::string twoDigits(int value) {
    char text[8];
    // %02d pads to at least two digits but never cuts: 7 gives "07", 123 gives "123".
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string clockPart(const platform::LocalDateTime& t) {
    // Hour, minute and second are unpadded, so the length varies: 09:05:04.007 gives "95407", and
    // 10:15:30.250 gives "101530250".
    return std::to_string(t.hour) + std::to_string(t.minute) + std::to_string(t.second) +
           twoDigits(t.millisecond);
}

}  // namespace

std::string entryNameAt(const platform::LocalDateTime& t) {
    // Month 3, day 7 at 09:05:04.007 gives "0307" + "95407" = "030795407".
    return twoDigits(t.month) + twoDigits(t.day) + clockPart(t);
}

std::string connectionIdStemAt(const platform::LocalDateTime& t) {
    char year[8];
    std::snprintf(year, sizeof year, "%04d", t.year);
    // The clock part is the same as entryNameAt's with a four-digit year in front, so the stem is
    // the year followed by the entry name of the same moment.
    return year + twoDigits(t.month) + twoDigits(t.day) + clockPart(t);
}

std::string connectionIdAt(const platform::LocalDateTime& t, platform::Random& random) {
    std::string id = connectionIdStemAt(t);
    // Eight characters follow the stem, each '0' plus random.below(10).
    for (int i = 0; i < 8; ++i) id += static_cast<char>('0' + random.below(10));
    return id;
}

std::optional<DialAccount> accountForLineType(const std::string& lineType,
                                              const std::string& userName,
                                              const std::string& password) {
    // Type "1" dials with the subscriber's own name and password unchanged.
    if (lineType == "1") return DialAccount{userName, password, 1};
    if (lineType.size() == 1 && lineType[0] >= '3' && lineType[0] <= '7')
        return DialAccount{"corvenlex0" + lineType + "\\" + userName, password, 1};
    return std::nullopt;
}

IpCheckAnswer interpretIpCheckReply(const std::string& reply, const std::string& userName,
                                    const std::string& password) {
    using Kind = IpCheckAnswer::Kind;
    // An empty body counts as no answer, and this test runs before any token comparison.
    if (reply.empty()) return {Kind::noAnswer, {}};
    // A body exactly equal to token A means dialing with the caller's own credentials.
    if (reply == build::kConnectTokenA) return {Kind::account, {userName, password, 1}};
    DialAccount account;
    auto byB = util::splitFive(reply, std::string(build::kConnectSeparatorB));
    // A non-empty second field after splitting on separator B marks an account supplied by the
    // backend: the name is base64-decoded twice, the password goes through DecodeDialPassword, and
    // ownPasswordDial is 0.
    if (!byB[1].empty()) {
        account = {util::Base64Decode(util::Base64Decode(byB[0])),
                   service::DecodeDialPassword(byB[1]), 0};
    } else {
        // Otherwise the reply is split on separator C and only its second field is used, decoded
        // twice as the name, with the caller's own password and ownPasswordDial 1.
        auto byC = util::splitFive(reply, std::string(build::kConnectSeparatorC));
        account = {util::Base64Decode(util::Base64Decode(byC[1])), password, 1};
    }
    // Either branch can yield an empty name, and that is reported as noName rather than as an
    // account.
    if (account.userName.empty()) return {Kind::noName, {}};
    return {Kind::account, account};
}

std::string RasErrorText(std::uint32_t code, int uiLanguage) {
    // Codes not listed keep the generic reason; 619 and 800 share the network reason, and 756 and
    // 633 share the system reason.
    const settings::Wording* reason = &texts::kReasonOther;
    switch (code) {
        case 930:
            reason = &texts::kReasonAuthentication;
            break;
        case 691:
            reason = &texts::kReasonCredentials;
            break;
        case 619:
        case 800:
            reason = &texts::kReasonNetwork;
            break;
        case 756:
        case 633:
            reason = &texts::kReasonSystem;
            break;
    }
    // The text is prefix + code + space + reason, e.g. 691 gives the prefix, then "691 ", then the
    // credentials wording.
    return PickWording(uiLanguage, texts::kErrorPrefix) + std::to_string(code) + " " +
           PickWording(uiLanguage, *reason);
}

std::string DialStackErrorText(std::uint32_t code, int uiLanguage, const std::string& stackText) {
    // The first table entry with the code wins; a code absent from kDialStackTexts returns the
    // stack's own text untouched.
    for (const texts::DialStackText& known : texts::kDialStackTexts)
        if (known.code == code) return PickWording(uiLanguage, known.text);
    return stackText;
}

std::uint64_t roundedKilobytes(std::uint32_t bytes) {
    // Ties go to the even neighbour: 1500 gives 2, 2500 gives 2, 2501 gives 3 and 499 gives 0.
    std::uint64_t whole = bytes / 1000, rest = bytes % 1000;
    if (rest > 500 || (rest == 500 && whole % 2 == 1)) ++whole;
    return whole;
}

std::string onlineClockText(std::chrono::milliseconds online) {
    using namespace std::chrono;
    // The sign is dropped first, so a start later than the clock still gives a positive reading.
    if (online.count() < 0) online = -online;
    // Whole days are discarded: 25 h 1 min 1 s (90061 s) leaves 3661 s and prints "01:01:01".
    long long secondsOfDay = duration_cast<seconds>(online).count() % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", secondsOfDay / 3600,
                  secondsOfDay / 60 % 60, secondsOfDay % 60);
    return text;
}

std::string trafficText(platform::ByteCounts bytes, std::chrono::milliseconds online,
                        int uiLanguage) {
    // Sent comes before received, each rounded by roundedKilobytes, and the online clock from
    // onlineClockText comes last.
    return PickWording(uiLanguage, texts::kTrafficData) +
           std::to_string(roundedKilobytes(bytes.sent)) + "KB/" +
           std::to_string(roundedKilobytes(bytes.received)) + "KB" +
           PickWording(uiLanguage, texts::kTrafficTime) + onlineClockText(online);
}

long long onlineSeconds(std::chrono::system_clock::time_point start,
                        std::chrono::system_clock::time_point now) {
    // Subtracting the earlier moment from the later one keeps the result non-negative;
    // duration_cast truncates, so 1.9 s counts as 1.
    auto difference = now > start ? now - start : start - now;
    return std::chrono::duration_cast<std::chrono::seconds>(difference).count();
}

std::string deviceNameFor(TunnelMode mode, int uiLanguage) {
    return PickWording(uiLanguage,
                       mode == TunnelMode::one ? texts::kDeviceModeOne : texts::kDeviceModeTwo);
}

platform::DialEntry entryFor(TunnelMode mode, int uiLanguage, const std::string& serverAddress) {
    // Every field not set below keeps the default of a freshly constructed entry.
    platform::DialEntry entry;  // the reset to defaults
    entry.deviceName = deviceNameFor(mode, uiLanguage);
    // Mode one gets strategy 2 and mode two strategy 3; the server address goes into the local
    // phone number field.
    entry.vpnStrategy = mode == TunnelMode::one ? 2 : 3;
    entry.deviceType = "vpn";
    entry.previewUserPassword = true;
    entry.previewPhoneNumber = true;
    entry.localPhoneNumber = serverAddress;
    return entry;
}

// The common settings are forced on whatever the entry held before; the strong branch leaves
// requirePap, requireChap and requireMsChap as the entry already had them.
void applyEncryption(platform::DialEntry& entry, bool strong) {
    entry.requireDataEncryption = true;
    entry.promoteAlternates = false;
    entry.headerCompression = true;
    entry.requireEncryptedPassword = true;
    entry.requireMsChap2 = true;
    if (strong) {
        entry.encryptionType = 2;
    } else {
        entry.encryptionType = 3;
        entry.requirePap = true;
        entry.requireChap = true;
        entry.requireMsChap = true;
    }
    entry.softwareCompression = true;
    entry.custom = true;
    entry.entryType = 2;
}

std::string entryFailureMessage(int uiLanguage) {
    std::string message;
    for (const auto& paragraph : texts::kEntryFailure) {
        // One blank line (CRLF twice) separates the paragraphs, with none before the first or
        // after the last.
        if (!message.empty()) message += "\r\n\r\n";
        message += PickWording(uiLanguage, paragraph);
    }
    return message;
}

std::chrono::milliseconds statusReportIntervalOf(const std::string& text) {
    // An empty, unparsable, zero or negative value gives 218000 ms; a positive one is raised to at
    // least kShortestStatusReportInterval, so "5000" gives 15000 and "60000" stays 60000.
    constexpr std::chrono::milliseconds kDefault{218000};
    auto value = settings::intervalValue(text);
    if (!value || *value <= 0) return kDefault;
    return std::max(std::chrono::milliseconds(*value), kShortestStatusReportInterval);
}

Verdict verdictOf(const std::string& reply) {
    // The whole body is compared with each token, so a body with any extra text matches none and
    // gives Verdict::none.
    if (reply == build::kStatusTokenA) return Verdict::tooManyComputers;
    if (reply == build::kStatusTokenB) return Verdict::expired;
    if (reply == build::kStatusTokenC) return Verdict::timeUsedUp;
    return Verdict::none;
}

std::string verdictMessage(Verdict verdict, int uiLanguage) {
    const texts::VerdictTexts* verdictTexts = nullptr;
    switch (verdict) {
        case Verdict::tooManyComputers:
            verdictTexts = &texts::kVerdictTooManyComputers;
            break;
        case Verdict::expired:
            verdictTexts = &texts::kVerdictExpired;
            break;
        case Verdict::timeUsedUp:
            verdictTexts = &texts::kVerdictTimeUsedUp;
            break;
        // No verdict gives an empty string rather than a message.
        case Verdict::none:
            return {};
    }
    // The traditional-language interface converts traditionalSource with ToTraditional instead of
    // picking from the message wording.
    if (uiLanguage == settings::kLanguageTraditional)
        return settings::ToTraditional(verdictTexts->traditionalSource);
    return PickWording(uiLanguage, verdictTexts->message);
}

}  // namespace norvak::connection
