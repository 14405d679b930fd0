#pragma once

#include <chrono>
#include <optional>
#include <string>

struct sockaddr_un;

namespace norvak::platform {

// Fills `address` for the socket file `path`; false when the path is empty or too long.
bool unixSocketAddress(const std::string& path, sockaddr_un& address);

// A Unix stream socket in the file system that only its owner can reach (mode 0600),
// listening without blocking, for requests between two runs of the program of one user.
class LocalListener {
  public:
    LocalListener() = default;
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    // Listens at `path`, replacing a socket file left there (the caller holds the lock
    // that makes it the only listener). False when it cannot.
    bool listen(const std::string& path);
    // For an event loop's watch: readable when a connection waits.
    int descriptor() const { return fd_; }
    // The next waiting connection as a non-blocking descriptor the caller owns, or -1.
    int accept();

  private:
    int fd_ = -1;
};

// What reading a non-blocking connection gave.
enum class LocalRead { Data, Nothing, Closed };

// Appends what the connection `fd` holds now (at most `limit` bytes in `buffer` in all).
LocalRead readAvailable(int fd, std::string& buffer, std::size_t limit);
// Writes `text` to the connection, waiting at most a second for room; false when it failed.
bool writeAll(int fd, const std::string& text);
void closeConnection(int fd);

// Connects to `path`, sends `line` and gives the first line of the answer (without its
// line end), or nullopt when there was none within `deadline`.
std::optional<std::string> askLocal(const std::string& path, const std::string& line,
                                    std::chrono::milliseconds deadline);

}  // namespace norvak::platform
