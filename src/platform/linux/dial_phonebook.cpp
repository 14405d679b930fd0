/*
 * Stores dial entries and their credentials as key=value text files in folder_: a <name>.entry per
 * entry and an optional <name>.credentials beside it. write and read convert every field of a
 * DialEntry through visitEntryFields, so the file's keys are the names that visitor supplies, and
 * each write replaces the whole file through writeFileAtomically. Each operation that takes a name
 * validates it first, and credentials can be written only once the entry file exists. Writes
 * return 0 on success or a dial error code.
 */
#include "platform/linux/dial_phonebook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <type_traits>

#include "platform/atomic_file.h"

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

// Returned when the folder or a file cannot be created or replaced.
constexpr std::uint32_t kAccessDenied = 5;  // the store could not be written

using Fields = std::map<std::string, std::string>;

// A missing or unreadable file gives nullopt, an empty one an empty map. Lines split at the first
// '=', so "password=a=b" keeps "a=b"; lines without '=' are skipped, and a repeated key keeps its
// last value.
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

// std::map iterates in key order, so the same fields always produce the same text.
std::string joinFields(const Fields& fields) {
    std::string text;
    for (const auto& [key, value] : fields) text += key + "=" + value + "\n";
    return text;
}

}  // namespace

// create_directories succeeds when the folder already exists, and chmod then sets an existing
// folder to 0700 as well.
bool makePrivateFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    return ::chmod(folder.c_str(), 0700) == 0;
}

bool writePrivateFile(const fs::path& path, const std::string& content) {
    return writeFileAtomically(path, content).ok();  // mode 0600
}

// Letters, digits, '-' and '_' only, 1 to 64 characters, so a name holds no '/' or '.' and maps to
// one file directly inside folder_.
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
    // Every string field is checked and still copied; one unstorable value fails the whole write
    // before anything reaches the disk.
    visitEntryFields(entry, [&](const char* key, const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
            storable = storable && isStorableDialText(value);
            fields[key] = value;
        } else if constexpr (std::is_same_v<T, bool>) {
            fields[key] = value ? "1" : "0";
        } else {
            // Any other field type is a number, written in decimal.
            fields[key] = std::to_string(value);
        }
    });
    if (!storable) return dial::kInvalidParameter;
    // Replaces an earlier entry file of the same name completely.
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
    // A key missing from the file leaves the DialEntry default; keys the visitor does not name are
    // ignored.
    visitEntryFields(entry, [&](const char* key, auto& value) {
        const std::string* found = text(key);
        if (!found) return;
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string>) {
            value = *found;
        } else if constexpr (std::is_same_v<T, bool>) {
            // Only the exact text "1", as write produces it, reads as true.
            value = *found == "1";
        } else if constexpr (std::is_same_v<T, int>) {
            // Text that is not a number reads as 0.
            value = std::atoi(found->c_str());
        } else {
            // Parsed as unsigned long and narrowed to the field's own type.
            value = static_cast<T>(std::strtoul(found->c_str(), nullptr, 10));
        }
    });
    return entry;
}

std::uint32_t DialPhonebook::writeCredentials(const std::string& name,
                                              const DialCredentials& credentials) {
    if (!validName(name)) return dial::kInvalidName;
    if (!isStorableDialText(credentials.userName) || !isStorableDialText(credentials.password) ||
        !isStorableDialText(credentials.domain))
        return dial::kInvalidParameter;
    // Checked after the text so invalid text is reported first; an existing entry also means the
    // folder exists.
    if (!exists(name)) return dial::kCannotFindEntry;
    Fields fields{{"user", credentials.userName},
                  {"password", credentials.password},
                  {"domain", credentials.domain}};
    if (!writePrivateFile(credentialsFile(name), joinFields(fields))) return kAccessDenied;
    return 0;
}

std::uint32_t DialPhonebook::readCredentials(const std::string& name, DialCredentials& out) const {
    // An invalid name is reported as kCannotFindEntry here, not kInvalidName.
    if (!validName(name) || !exists(name)) return dial::kCannotFindEntry;
    out = {};
    // A missing credentials file is not an error: out stays empty and 0 is returned.
    if (std::optional<Fields> fields = readFields(credentialsFile(name))) {
        out.userName = (*fields)["user"];
        out.password = (*fields)["password"];
        out.domain = (*fields)["domain"];
    }
    return 0;
}

bool DialPhonebook::exists(const std::string& name) const {
    std::error_code error;
    // The error_code overload keeps a failing check from throwing; it then counts as absent.
    return validName(name) && fs::is_regular_file(entryFile(name), error);
}

void DialPhonebook::remove(const std::string& name) {
    if (!validName(name)) return;
    std::error_code error;
    // Errors are ignored, including files that are already gone, and credentials go before the
    // entry.
    fs::remove(credentialsFile(name), error);
    fs::remove(entryFile(name), error);
}

void DialPhonebook::removeAllCredentials() {
    std::error_code error;
    // Stops at the first iteration error, so a missing folder removes nothing; every .credentials
    // file goes, whatever its name.
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".credentials") {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
}

}  // namespace norvak::platform
