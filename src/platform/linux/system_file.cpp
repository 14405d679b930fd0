/*
 * Reads and writes small system files whole. readFile reads in 4 KiB chunks and refuses anything
 * past 1 MiB. replaceFile first tries an atomic temporary-file-and-rename through
 * writeFileAtomically with mode 0644. It falls back to truncating and rewriting the target in
 * place when the target is a mount point or the atomic write fails. writeStateFile creates the
 * parent folder, then writes atomically with the default options.
 */
#include "platform/linux/system_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/linux/dns_text.h"

namespace norvak::platform::systemfile {

namespace fs = std::filesystem;

namespace {

// Write may take only part of the buffer, so it loops until every byte is written, retrying on
// EINTR. It then fsyncs, so true means the content reached the disk.
bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// Whether the path is itself a mount point (for example a bind-mounted file).
bool isMountPoint(const fs::path& path) {
    auto mounts = readFile("/proc/self/mountinfo", false);
    if (!mounts) return false;
    for (const auto& line : dnstext::lines(*mounts)) {
        auto fields = dnstext::words(line);
        if (fields.size() < 5) continue;
        std::string point;  // octal escapes such as \040 for a blank
        // Field 4 of a mountinfo line is the mount point. For example, the raw text /mnt/a\040b
        // decodes to "/mnt/a b" before the comparison.
        const std::string& raw = fields[4];
        for (std::size_t i = 0; i < raw.size(); ++i) {
            bool escape = raw[i] == '\\' && i + 3 < raw.size() &&
                          raw.find_first_not_of("01234567", i + 1) >= i + 4;
            if (escape) {
                point += static_cast<char>(std::stoi(raw.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                point += raw[i];
            }
        }
        // The comparison is plain text against path.string(), so it matches only a path spelled as
        // the kernel reports it.
        if (point == path.string()) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> readFile(const fs::path& path, bool missingIsEmpty) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missingIsEmpty && errno == ENOENT) return std::string();
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // The check runs after appending, so a file of exactly 1 MiB is still accepted.
        if (content.size() > (1u << 20)) {  // no resolver file or lease is this large
            ::close(fd);
            errno = EFBIG;
            return std::nullopt;
        }
    }
    ::close(fd);
    return content;
}

bool replaceFile(const fs::path& target, const std::string& content, std::string& error) {
    AtomicFileOptions readable;
    readable.mode = 0644;
    // Any failure of the atomic write, not only a mount point, falls through to the in-place
    // rewrite below.
    if (!isMountPoint(target) && writeFileAtomically(target, content, readable).ok()) return true;
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        error = target.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, content);
    // errno is saved first because close could overwrite it before the message is built.
    int saved = errno;
    ::close(fd);
    if (!written) error = target.string() + ": " + std::strerror(saved);
    return written;
}

bool writeStateFile(const fs::path& path, const std::string& content, std::string& error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        error = path.parent_path().string() + ": " + ec.message();
        return false;
    }
    const AtomicFileWrite written = writeFileAtomically(path, content);
    if (!written.ok()) error = written.where.string() + ": " + std::strerror(written.error);
    return written.ok();
}

}  // namespace norvak::platform::systemfile
