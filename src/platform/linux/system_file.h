#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Small system files (resolver configuration, leases, saved state) read and written whole.
namespace norvak::platform::systemfile {

// The file's content; nullopt when it cannot be read (errno tells why; files over 1 MiB are
// refused with EFBIG). A missing file reads as empty when `missingIsEmpty`.
std::optional<std::string> readFile(const std::filesystem::path& path, bool missingIsEmpty);

// Replaces the target through a temporary file renamed over it; a target that is itself a
// mount point (a bind-mounted file) cannot be replaced that way and is rewritten in place.
bool replaceFile(const std::filesystem::path& target, const std::string& content,
                 std::string& error);

// Writes a file of the client's own state (mode 0600), creating its folder.
bool writeStateFile(const std::filesystem::path& path, const std::string& content,
                    std::string& error);

}  // namespace norvak::platform::systemfile
