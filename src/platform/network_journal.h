#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dns_config.h"
#include "platform/route_table.h"

namespace norvak::platform {

// One change to the computer's network, with what is needed to undo it.
struct JournalEntry {
    enum class Kind {
        RouteAdded,    // undo: delete the route
        RouteRemoved,  // undo: create it again
        DnsWritten,    // undo: give the adapter its own servers back
        Ipv6Blocked,   // undo: lift the IPv6 block of metric route.metric[0]
    };
    Kind kind = Kind::RouteAdded;
    // Routes: destination, mask, next hop and metric[0]; the interface goes by name, since
    // an index can name another interface after a restart.
    RouteRow route;
    // Routes: the interface name ("" when the route names none). DNS: the adapter.
    std::string interfaceName;
    // DNS: the adapter's own static list when the client first wrote it, comma-separated.
    std::string ownServers;

    bool operator==(const JournalEntry& other) const;
};

// What the start-up recovery did.
struct NetworkRecovery {
    enum class Status {
        Nothing,    // no journal: the last run put everything back
        Undone,     // a run that died left changes; they were undone (some maybe skipped)
        KeptAside,  // the journal was damaged or written by a newer version: moved aside
    };
    Status status = Status::Nothing;
    int undone = 0;
    std::vector<std::string> skipped;  // entries that could not be undone, with the reason
    std::filesystem::path keptAside;   // where the unreadable journal now is
    std::string reason;                // why it could not be read

    // One line for the log; empty when there was nothing to do.
    std::string logLine() const;
};

// The undo record of every change the client makes to the computer's network, kept in a
// file so that a run that died (crash, SIGKILL, power cut) is undone at the next start.
// Each record() and forget() is durable before it returns: the whole journal is written
// to a temporary file, flushed to disk and renamed over the old one, so the file is
// always either the old or the new journal. The file goes once the journal is empty.
// A journal that cannot be read is never overwritten nor deleted: it is moved aside.
// One process uses a journal file at a time (the caller holds the instance lock).
// Thread-safe.
class NetworkJournal {
  public:
    explicit NetworkJournal(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    // Adds an entry; false (with the reason in `error`) when it could not be made durable,
    // and the change it describes must then not be made.
    bool record(const JournalEntry& entry, std::string* error = nullptr);
    // Removes one entry equal to `entry` (its change was undone). False when none matched
    // or the journal could not be written.
    bool forget(const JournalEntry& entry);
    bool contains(const JournalEntry& entry) const;
    // The DNS entry of an adapter, if any.
    std::optional<JournalEntry> dnsEntry(const std::string& adapter) const;
    std::vector<JournalEntry> entries() const;

    // At start, before the client changes anything: undoes, newest first, what the journal
    // holds, through ports that do not journal. An entry that cannot be undone (its
    // interface is gone, the system refuses) is skipped with its reason; the others are
    // still undone. Afterwards the journal is empty.
    NetworkRecovery recover(RouteTable& routes, DnsConfig& dns);

  private:
    bool ensureLoaded(std::string* error);
    bool write(const std::vector<JournalEntry>& entries, std::string* error);
    bool keepAside(std::filesystem::path& movedTo);

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    bool loaded_ = false;
    std::vector<JournalEntry> entries_;
    // Set when the file on disk could not be read: it must be moved aside before writing.
    std::optional<std::string> unreadable_;
};

// The journal's text form: a version line, one line per entry, an end line. Parsing gives
// nullopt with the reason for anything else (a truncated file, a newer version).
inline constexpr int kNetworkJournalVersion = 2;  // 2: IPv6 blocks
std::string formatJournal(const std::vector<JournalEntry>& entries);
std::optional<std::vector<JournalEntry>> parseJournal(const std::string& text, std::string& reason);

}  // namespace norvak::platform
