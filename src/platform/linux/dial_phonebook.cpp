#include "platform/linux/dial_phonebook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/atomic_file.h"

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kAccessDenied = 5;  // the store could not be written

using Fields = std::map<std::string, std::string>;

std::optional<Fields> readFields(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    Fields fields;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t equals = line.find('=');
        if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::string joinFields(const Fields& fields) {
    std::string text;
    for (const auto& [key, value] : fields) text += key + "=" + value + "\n";
    return text;
}

// Every text field with its key; the numbers and switches follow.
template <typename Entry, typename Visit>
void visitEntry(Entry& e, Visit&& visit) {
    visit("deviceType", e.deviceType);
    visit("deviceName", e.deviceName);
    visit("localPhoneNumber", e.localPhoneNumber);
    visit("ipAddress", e.ipAddress);
    visit("dnsAddress", e.dnsAddress);
    visit("dnsAddressAlt", e.dnsAddressAlt);
    visit("winsAddress", e.winsAddress);
    visit("winsAddressAlt", e.winsAddressAlt);
}

template <typename Entry, typename Visit>
void visitNumbers(Entry& e, Visit&& visit) {
    visit("vpnStrategy", e.vpnStrategy);
    visit("entryType", e.entryType);
    visit("encryptionType", e.encryptionType);
    visit("dialMode", e.dialMode);
    visit("redialCount", e.redialCount);
    visit("redialPause", e.redialPause);
}

template <typename Entry, typename Visit>
void visitSwitches(Entry& e, Visit&& visit) {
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
}

}  // namespace

bool makePrivateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    return ::chmod(folder.c_str(), 0700) == 0;
}

bool writePrivateFile(const fs::path& path, const std::string& content) {
    return writeFileAtomically(path, content).ok();  // mode 0600
}

bool DialPhonebook::validName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

fs::path DialPhonebook::entryFile(const std::string& name) const {
    return folder_ / (name + ".entry");
}

fs::path DialPhonebook::credentialsFile(const std::string& name) const {
    return folder_ / (name + ".credentials");
}

std::uint32_t DialPhonebook::write(const std::string& name, const DialEntry& entry) {
    if (!validName(name)) return dial::kInvalidName;
    Fields fields;
    bool storable = true;
    visitEntry(entry, [&](const char* key, const std::string& value) {
        storable = storable && isStorableDialText(value);
        fields[key] = value;
    });
    if (!storable) return dial::kInvalidParameter;
    visitNumbers(entry, [&](const char* key, int value) { fields[key] = std::to_string(value); });
    visitSwitches(entry, [&](const char* key, bool value) { fields[key] = value ? "1" : "0"; });
    fields["idleDisconnectSeconds"] = std::to_string(entry.idleDisconnectSeconds);
    if (!makePrivateFolder(folder_) || !writePrivateFile(entryFile(name), joinFields(fields)))
        return kAccessDenied;
    return 0;
}

std::optional<DialEntry> DialPhonebook::read(const std::string& name) const {
    if (!validName(name)) return std::nullopt;
    std::optional<Fields> fields = readFields(entryFile(name));
    if (!fields) return std::nullopt;
    DialEntry entry;
    auto text = [&](const char* key) -> const std::string* {
        auto it = fields->find(key);
        return it == fields->end() ? nullptr : &it->second;
    };
    visitEntry(entry, [&](const char* key, std::string& value) {
        if (const std::string* found = text(key)) value = *found;
    });
    visitNumbers(entry, [&](const char* key, int& value) {
        if (const std::string* found = text(key)) value = std::atoi(found->c_str());
    });
    visitSwitches(entry, [&](const char* key, bool& value) {
        if (const std::string* found = text(key)) value = *found == "1";
    });
    if (const std::string* found = text("idleDisconnectSeconds"))
        entry.idleDisconnectSeconds =
            static_cast<std::uint32_t>(std::strtoul(found->c_str(), nullptr, 10));
    return entry;
}

std::uint32_t DialPhonebook::writeCredentials(const std::string& name,
                                              const DialCredentials& credentials) {
    if (!validName(name)) return dial::kInvalidName;
    if (!isStorableDialText(credentials.userName) || !isStorableDialText(credentials.password) ||
        !isStorableDialText(credentials.domain))
        return dial::kInvalidParameter;
    if (!exists(name)) return dial::kCannotFindEntry;
    Fields fields{{"user", credentials.userName},
                  {"password", credentials.password},
                  {"domain", credentials.domain}};
    if (!writePrivateFile(credentialsFile(name), joinFields(fields))) return kAccessDenied;
    return 0;
}

std::uint32_t DialPhonebook::readCredentials(const std::string& name, DialCredentials& out) const {
    if (!validName(name) || !exists(name)) return dial::kCannotFindEntry;
    out = {};
    if (std::optional<Fields> fields = readFields(credentialsFile(name))) {
        out.userName = (*fields)["user"];
        out.password = (*fields)["password"];
        out.domain = (*fields)["domain"];
    }
    return 0;
}

bool DialPhonebook::exists(const std::string& name) const {
    std::error_code error;
    return validName(name) && fs::is_regular_file(entryFile(name), error);
}

void DialPhonebook::remove(const std::string& name) {
    if (!validName(name)) return;
    std::error_code error;
    fs::remove(credentialsFile(name), error);
    fs::remove(entryFile(name), error);
}

void DialPhonebook::removeAllCredentials() {
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".credentials") {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
}

}  // namespace norvak::platform
