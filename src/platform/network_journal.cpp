/*
 * Keeps a record on disk of network changes so a later run can undo what an earlier run left
 * behind: routes added or removed, DNS servers written, and IPv6 blocked. The text form has a
 * versioned header line, one line of blank-separated words per entry, and a closing "end" line.
 * formatJournal and parseJournal convert in both directions, and a file without the end line
 * counts as incomplete. NetworkJournal loads the file lazily under its mutex. record and forget
 * rewrite the whole file before changing the list in memory. recover rereads the file and either
 * sets it aside or undoes its entries newest first, then deletes it.
 */
#include "platform/network_journal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

#include "platform/atomic_file.h"

namespace norvak::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHeader = "norvak network journal";
constexpr const char* kEnd = "end";
constexpr std::size_t kMaxJournalSize = 1u << 20;

// Accepts only dotted IPv4 text and returns the address in the byte order inet_pton stores it in.
std::optional<std::uint32_t> address(const std::string& text) {
    if (!isDottedIpv4(text)) return std::nullopt;
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return a.s_addr;
}

std::optional<std::uint32_t> number(const std::string& text) {
    // At most ten digits, so stoull cannot overflow. The range check then refuses, for example,
    // 4294967296 while it accepts 4294967295.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// Names and lists go in as one word; "-" stands for the empty text.
std::string word(const std::string& text) {
    // Fields are split on whitespace, so an empty name would drop a field and change the count
    // that parseEntry checks.
    return text.empty() ? "-" : text;
}
std::string unword(const std::string& text) {
    return text == "-" ? "" : text;
}

const char* kindWord(JournalEntry::Kind kind) {
    // These words must match the ones parseEntry compares against, or written journals will not
    // read back.
    switch (kind) {
        case JournalEntry::Kind::RouteAdded:
            return "route-added";
        case JournalEntry::Kind::RouteRemoved:
            return "route-removed";
        case JournalEntry::Kind::DnsWritten:
            return "dns";
        case JournalEntry::Kind::Ipv6Blocked:
            return "ipv6-blocked";
    }
    return "";
}

std::optional<JournalEntry> parseEntry(const std::vector<std::string>& fields) {
    JournalEntry entry;
    // The fields of a route line, in formatJournal's order, are: kind, destination, mask, next
    // hop, interface, metric, protocol, preferred source.
    if (fields.size() == 8 && (fields[0] == "route-added" || fields[0] == "route-removed")) {
        entry.kind = fields[0] == "route-added" ? JournalEntry::Kind::RouteAdded
                                                : JournalEntry::Kind::RouteRemoved;
        auto destination = address(fields[1]), mask = address(fields[2]),
             nextHop = address(fields[3]);
        auto metric = number(fields[5]), protocol = number(fields[6]);
        auto source = address(fields[7]);
        if (!destination || !mask || !nextHop || !metric || !protocol || !source)
            return std::nullopt;
        entry.route.systemProtocol = *protocol;
        entry.route.preferredSource = *source;
        entry.route.destination = *destination;
        entry.route.mask = *mask;
        entry.route.nextHop = *nextHop;
        entry.route.metric[0] = *metric;
        entry.interfaceName = unword(fields[4]);
        return entry;
    }
    if (fields.size() == 2 && fields[0] == "ipv6-blocked") {
        auto metric = number(fields[1]);
        if (!metric) return std::nullopt;
        entry.kind = JournalEntry::Kind::Ipv6Blocked;
        entry.route.metric[0] = *metric;
        return entry;
    }
    // "-" would decode to an empty interface name, which a DNS entry cannot have.
    if (fields.size() == 3 && fields[0] == "dns" && fields[1] != "-") {
        entry.kind = JournalEntry::Kind::DnsWritten;
        entry.interfaceName = fields[1];
        entry.ownServers = unword(fields[2]);
        return entry;
    }
    return std::nullopt;
}

std::string describe(const JournalEntry& entry) {
    if (entry.kind == JournalEntry::Kind::DnsWritten)
        return "DNS servers of " + entry.interfaceName;
    if (entry.kind == JournalEntry::Kind::Ipv6Blocked)
        return "IPv6 block of metric " + std::to_string(entry.route.metric[0]);
    std::string text =
        entry.kind == JournalEntry::Kind::RouteAdded ? "added route " : "removed route ";
    text += dottedAddress(entry.route.destination) + "/" + dottedAddress(entry.route.mask) +
            " via " + dottedAddress(entry.route.nextHop);
    if (!entry.interfaceName.empty()) text += " dev " + entry.interfaceName;
    return text;
}

// Like readFile, but the errno comes back through `error`, so the caller can tell a missing
// journal (ENOENT) apart. Once the content passes 1 MiB, the next read fails with EFBIG, even when
// it is the final end-of-file read.
std::optional<std::string> readSmallFile(const fs::path& path, int& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || content.size() > kMaxJournalSize) {
            error = n < 0 ? errno : EFBIG;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

bool sameRoute(const RouteRow& a, const RouteRow& b) {
    // Metric and protocol are left out, so a route that exists with another metric still counts as
    // present.
    return a.destination == b.destination && a.mask == b.mask && a.nextHop == b.nextHop &&
           a.interfaceIndex == b.interfaceIndex;
}

bool routePresent(RouteTable& routes, const RouteRow& row) {
    RouteRead table = routes.readRoutes();
    for (const auto& present : table.rows)
        if (sameRoute(present, row)) return true;
    return false;
}

// Undoes one entry; the reason when it could not be.
std::optional<std::string> undo(const JournalEntry& entry, RouteTable& routes, DnsConfig& dns) {
    // DNS is undone by writing an empty server list for the interface; the recorded ownServers
    // play no part here.
    if (entry.kind == JournalEntry::Kind::DnsWritten) {
        DnsWrite written = dns.writeServers(entry.interfaceName, {});
        if (written.ok()) return std::nullopt;
        return written.detail;
    }
    if (entry.kind == JournalEntry::Kind::Ipv6Blocked) {
        RouteChange change = routes.unblockIpv6(entry.route.metric[0]);
        if (change.ok()) return std::nullopt;
        return change.errorText;
    }
    RouteRow row = entry.route;
    if (!entry.interfaceName.empty()) {
        // The journal stores only the interface name, so the index is looked up again now.
        row.interfaceIndex = ::if_nametoindex(entry.interfaceName.c_str());
        // The system takes an interface's routes with it: an added one is gone already.
        if (row.interfaceIndex == 0 && entry.kind == JournalEntry::Kind::RouteAdded)
            return std::nullopt;
        if (row.interfaceIndex == 0) return "interface " + entry.interfaceName + " is gone";
    }
    if (entry.kind == JournalEntry::Kind::RouteAdded) {
        RouteChange change = routes.deleteRoute(row);
        // A delete that reports failure still counts as undone when the route is no longer in the
        // table. The create below is the mirror case: it counts as done when the route is already
        // present.
        if (change.ok() || !routePresent(routes, row)) return std::nullopt;
        return change.errorText;
    }
    RouteChange change = routes.createRoute(row);
    if (change.ok() || routePresent(routes, row)) return std::nullopt;
    return change.errorText;
}

}  // namespace

// Preferred source and protocol are not compared, and for DNS entries only the interface name is.
// So forget and contains match a DNS entry by its adapter alone.
bool JournalEntry::operator==(const JournalEntry& other) const {
    if (kind != other.kind || interfaceName != other.interfaceName) return false;
    if (kind == Kind::DnsWritten) return true;
    if (kind == Kind::Ipv6Blocked) return route.metric[0] == other.route.metric[0];
    return route.destination == other.route.destination && route.mask == other.route.mask &&
           route.nextHop == other.route.nextHop && route.metric[0] == other.route.metric[0];
}

std::string NetworkRecovery::logLine() const {
    // Nothing gives empty text, so there is no line to log.
    switch (status) {
        case Status::Nothing:
            return {};
        case Status::KeptAside:
            return "network journal unreadable (" + reason + "), kept as " + keptAside.string() +
                   "; the network may need a look";
        case Status::Undone: {
            std::string line = "network journal: undid " + std::to_string(undone) +
                               " change(s) left by a run that ended without putting them back";
            if (!skipped.empty()) {
                line += "; skipped " + std::to_string(skipped.size()) + ":";
                for (std::size_t i = 0; i < skipped.size(); ++i)
                    line += (i ? "; " : " ") + skipped[i];
            }
            return line;
        }
    }
    return {};
}

std::string formatJournal(const std::vector<JournalEntry>& entries) {
    // For example, an empty list gives just the header line followed by "end".
    std::string text = std::string(kHeader) + " " + std::to_string(kNetworkJournalVersion) + "\n";
    for (const auto& entry : entries) {
        text += kindWord(entry.kind);
        if (entry.kind == JournalEntry::Kind::DnsWritten) {
            text += " " + entry.interfaceName + " " + word(entry.ownServers);
        } else if (entry.kind == JournalEntry::Kind::Ipv6Blocked) {
            text += " " + std::to_string(entry.route.metric[0]);
        } else {
            text += " " + dottedAddress(entry.route.destination) + " " +
                    dottedAddress(entry.route.mask) + " " + dottedAddress(entry.route.nextHop) +
                    " " + word(entry.interfaceName) + " " + std::to_string(entry.route.metric[0]) +
                    " " + std::to_string(entry.route.systemProtocol) + " " +
                    dottedAddress(entry.route.preferredSource);
        }
        text += "\n";
    }
    return text + kEnd + "\n";
}

std::optional<std::vector<JournalEntry>> parseJournal(const std::string& text,
                                                      std::string& reason) {
    std::istringstream in(text);
    std::string line;
    // The header must be followed by a blank and a version number; version 0 or non-digit text is
    // refused like any foreign file.
    if (!std::getline(in, line) || line.rfind(std::string(kHeader) + " ", 0) != 0) {
        reason = "not a network journal";
        return std::nullopt;
    }
    auto version = number(line.substr(std::strlen(kHeader) + 1));
    if (!version || *version == 0) {
        reason = "not a network journal";
        return std::nullopt;
    }
    // A journal from a newer version is refused whole rather than read in part.
    if (*version > static_cast<std::uint32_t>(kNetworkJournalVersion)) {
        reason = "written by a newer version (" + std::to_string(*version) + ")";
        return std::nullopt;
    }
    std::vector<JournalEntry> entries;
    while (std::getline(in, line)) {
        if (line == kEnd) {
            // The end line must be the last thing in the text. Anything after it, even one extra
            // newline, falls through to "damaged: incomplete".
            if (in.peek() != std::char_traits<char>::eof()) break;  // text after the end
            return entries;
        }
        std::istringstream fields(line);
        std::vector<std::string> words;
        // Splitting on any whitespace makes repeated blanks harmless.
        for (std::string w; fields >> w;) words.push_back(w);
        auto entry = parseEntry(words);
        if (!entry) {
            // Only the first 80 characters of the bad line go into the reason.
            reason = "damaged entry: " + line.substr(0, 80);
            return std::nullopt;
        }
        entries.push_back(*entry);
    }
    reason = "damaged: incomplete";
    return std::nullopt;
}

NetworkJournal::NetworkJournal(fs::path file) : file_(std::move(file)) {}

bool NetworkJournal::ensureLoaded(std::string* error) {
    // Loads once. A missing file gives an empty journal. A file that fails to parse still counts
    // as loaded with no entries, and the reason kept in unreadable_ makes the next write set the
    // file aside.
    if (loaded_) return true;
    int readError = 0;
    auto content = readSmallFile(file_, readError);
    if (!content && readError != ENOENT) {
        if (error) *error = file_.string() + ": " + std::strerror(readError);
        return false;
    }
    if (content) {
        std::string reason;
        if (auto parsed = parseJournal(*content, reason))
            entries_ = std::move(*parsed);
        else
            unreadable_ = reason;
    }
    loaded_ = true;
    return true;
}

bool NetworkJournal::keepAside(fs::path& movedTo) {
    // Names are tried as <journal>.unreadable-S, then -S-1 up to -S-99, where S is the current
    // time in whole seconds. Only a name clash (EEXIST) moves on to the next attempt.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path target = file_;
        target +=
            ".unreadable-" + std::to_string(stamp) + (attempt ? "-" + std::to_string(attempt) : "");
        // link() never replaces an existing file; the journal is then unlinked.
        if (::link(file_.c_str(), target.c_str()) == 0) {
            ::unlink(file_.c_str());
            // The directory is synced so the new name and the removal survive a crash.
            syncDirectory(file_.parent_path());
            movedTo = target;
            unreadable_.reset();
            return true;
        }
        if (errno != EEXIST) break;
    }
    return false;
}

bool NetworkJournal::write(const std::vector<JournalEntry>& entries, std::string* error) {
    auto fail = [&](const fs::path& path) {
        if (error) *error = path.string() + ": " + std::strerror(errno);
        return false;
    };
    // The unreadable file is moved aside before anything replaces it. If that move fails, nothing
    // is written.
    if (unreadable_) {
        fs::path movedTo;
        if (!keepAside(movedTo)) return fail(file_);
    }
    const fs::path directory = file_.parent_path();
    std::error_code ec;
    // A failure here is not reported itself; the unlink or atomic write below fails instead.
    fs::create_directories(directory, ec);
    // An empty list removes the file instead of writing one with no entries, because a missing
    // file reads back as an empty journal.
    if (entries.empty()) {
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT) return fail(file_);
        syncDirectory(directory);
        return true;
    }
    // The journal must be on disk under its name before the change it announces is made.
    const AtomicFileWrite written = writeFileAtomically(file_, formatJournal(entries));
    // directoryError means the file was written but its directory not synced, so the rename may
    // not survive a crash; that is treated as a failure.
    if (!written.ok() || written.directoryError != 0) {
        errno = written.ok() ? written.directoryError : written.error;
        return fail(written.where);
    }
    return true;
}

bool NetworkJournal::record(const JournalEntry& entry, std::string* error) {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded(error)) return false;
    // The new list is written first and only then adopted, so when the write fails, memory still
    // matches the disk.
    std::vector<JournalEntry> next = entries_;
    next.push_back(entry);
    if (!write(next, error)) return false;
    entries_ = std::move(next);
    return true;
}

bool NetworkJournal::forget(const JournalEntry& entry) {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded(nullptr)) return false;
    // The newest equal entry: the change undone is the latest of its kind.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!(*it == entry)) continue;
        std::vector<JournalEntry> next = entries_;
        // This turns the reverse iterator into an index. For entries A, B, A when forgetting A,
        // the match at rbegin is at distance 3 from rend, so index 3 - 1 = 2 is erased.
        next.erase(next.begin() + (std::distance(it, entries_.rend()) - 1));
        if (!write(next, nullptr)) return false;
        entries_ = std::move(next);
        return true;
    }
    return false;
}

bool NetworkJournal::contains(const JournalEntry& entry) const {
    // Nothing is loaded here, so before the first record, forget or recover this sees an empty
    // list.
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e == entry) return true;
    return false;
}

std::optional<JournalEntry> NetworkJournal::dnsEntry(const std::string& adapter) const {
    std::lock_guard lock(mutex_);
    // Entries are kept oldest first, so this returns the oldest DNS entry for the adapter.
    for (const auto& e : entries_)
        if (e.kind == JournalEntry::Kind::DnsWritten && e.interfaceName == adapter) return e;
    return std::nullopt;
}

std::vector<JournalEntry> NetworkJournal::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

NetworkRecovery NetworkJournal::recover(RouteTable& routes, DnsConfig& dns) {
    std::lock_guard lock(mutex_);
    NetworkRecovery recovery;
    // State is cleared so the file is read afresh from disk, whatever was loaded before.
    loaded_ = false;
    entries_.clear();
    unreadable_.reset();
    std::string error;
    if (!ensureLoaded(&error)) {
        // A file that cannot be read (not merely missing) stays where it is, and keptAside names
        // it in place.
        recovery.status = NetworkRecovery::Status::KeptAside;
        recovery.reason = error;
        recovery.keptAside = file_;  // unreadable where it is; nothing was changed
        return recovery;
    }
    if (unreadable_) {
        recovery.status = NetworkRecovery::Status::KeptAside;
        recovery.reason = *unreadable_;
        // When the move fails, keptAside names the journal's own path instead.
        if (!keepAside(recovery.keptAside)) recovery.keptAside = file_;
        return recovery;
    }
    if (entries_.empty()) return recovery;
    recovery.status = NetworkRecovery::Status::Undone;
    // Undoing runs in reverse order of recording, so each change is taken back after the ones made
    // later.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (auto problem = undo(*it, routes, dns))
            recovery.skipped.push_back(describe(*it) + ": " + *problem);
        else
            ++recovery.undone;
    }
    // Skipped entries are logged, not retried at every start: what they name is gone.
    if (write({}, &error)) entries_.clear();
    return recovery;
}

}  // namespace norvak::platform
