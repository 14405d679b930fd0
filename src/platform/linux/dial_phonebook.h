#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/dial_up.h"

namespace norvak::platform {

// Writes `content` to `path` atomically with mode 0600 (a temporary file in the same
// folder, fsync, rename); false on failure, leaving any earlier file whole.
bool writePrivateFile(const std::filesystem::path& path, const std::string& content);
// Makes the folder (and its parents) and gives it mode 0700; false on failure.
bool makePrivateFolder(const std::filesystem::path& folder);

// The phonebook of the pppd stack: one entry file and one credentials file per entry in
// a root-only folder (0700, files 0600). Entry names become file names and pppd link
// names, so only 1..64 letters, digits, '-' and '_' are valid.
class DialPhonebook {
  public:
    explicit DialPhonebook(std::filesystem::path folder) : folder_(std::move(folder)) {}

    static bool validName(const std::string& name);

    std::uint32_t write(const std::string& name, const DialEntry& entry);
    std::uint32_t writeCredentials(const std::string& name, const DialCredentials& credentials);
    std::uint32_t readCredentials(const std::string& name, DialCredentials& out) const;
    std::optional<DialEntry> read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name);
    // Credentials of entries written by a run that ended without removing them.
    void removeAllCredentials();

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path entryFile(const std::string& name) const;
    std::filesystem::path credentialsFile(const std::string& name) const;

    std::filesystem::path folder_;
};

}  // namespace norvak::platform
