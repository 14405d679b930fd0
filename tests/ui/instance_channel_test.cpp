// One client per desktop user: the lock in the runtime directory and the channel through
// which later starts reach the running client.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/linux/instance_lock.h"
#include "support/qt_application.h"
#include "support/temp_dir.h"
#include "ui/instance_channel.h"

namespace norvak::test {
namespace {

using Outcome = platform::InstanceLock::Outcome;

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

TEST(InstanceLock, HeldUntilItsHolderEnds) {
    TempDir dir;
    auto [first, lock] = platform::InstanceLock::tryAcquire(dir.path());
    ASSERT_EQ(first, Outcome::Acquired);
    EXPECT_EQ(platform::InstanceLock::tryAcquire(dir.path()).first, Outcome::HeldElsewhere);
    lock.reset();
    EXPECT_EQ(platform::InstanceLock::tryAcquire(dir.path()).first, Outcome::Acquired);
    EXPECT_EQ(platform::InstanceLock::tryAcquire(dir.path() / "missing").first, Outcome::Failed);
}

TEST(InstanceLock, RuntimeDirectoryMustBeTheUsersOwn) {
    TempDir dir;
    const struct {
        const char* name;
        mode_t mode;  // of an existing norvak directory; 0: none yet
        bool accepted;
    } cases[] = {{"made fresh", 0, true}, {"private", 0700, true}, {"open to others", 0777, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path runtime = dir.path() / c.name;
        std::filesystem::create_directories(c.mode ? runtime / "norvak" : runtime);
        if (c.mode) ::chmod((runtime / "norvak").c_str(), c.mode);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        auto found = platform::userRuntimeDirectory();
        EXPECT_EQ(found.has_value(), c.accepted);
        if (found) {
            struct stat info {};
            ASSERT_EQ(::stat(found->c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
    // A link in place of the directory is refused, wherever it points.
    const std::filesystem::path linked = dir.path() / "linked";
    std::filesystem::create_directories(linked);
    std::filesystem::create_directories(dir.path() / "elsewhere");
    ::chmod((dir.path() / "elsewhere").c_str(), 0700);
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", linked / "norvak");
    ::setenv("XDG_RUNTIME_DIR", linked.c_str(), 1);
    EXPECT_FALSE(platform::userRuntimeDirectory());
}

// Runs this thread's events until `done` holds; false after 10 s.
template <typename Done>
bool runUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A request sent from another thread, as another process would, while this thread runs
// the channel's event loop; true when it was answered and `count` went up.
bool sendFromElsewhere(const QString& path, ui::InstanceRequest request, const int& count) {
    const int before = count;
    bool delivered = false;
    std::thread sender([&] { delivered = ui::InstanceChannel::send(path, request, 5000); });
    const bool signalled = runUntil([&] { return count > before; });
    sender.join();
    return delivered && signalled;
}

TEST(InstanceChannel, RequestsBecomeSignalsAndAnythingElseIsDropped) {
    TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "instance.sock").string());
    ui::InstanceChannel channel(path);
    ASSERT_TRUE(channel.listen());
    int shows = 0, changes = 0;
    QObject::connect(&channel, &ui::InstanceChannel::showRequested, [&] { ++shows; });
    QObject::connect(&channel, &ui::InstanceChannel::changeLineRequested, [&] { ++changes; });

    EXPECT_TRUE(sendFromElsewhere(path, ui::InstanceRequest::ChangeLine, changes));
    EXPECT_TRUE(sendFromElsewhere(path, ui::InstanceRequest::Show, shows));

    // A stranger's words: no answer, no signal, the connection closed.
    const int stranger = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.toStdString().c_str());
    ASSERT_EQ(::connect(stranger, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::send(stranger, "rm -rf /\n", 9, MSG_NOSIGNAL), 9);
    std::string answered;
    bool closed = false;
    ASSERT_TRUE(runUntil([&] {
        char byte;
        const ssize_t n = ::recv(stranger, &byte, 1, 0);
        if (n > 0) answered += byte;
        closed = n == 0;
        return closed;
    }));
    ::close(stranger);
    EXPECT_EQ(answered, "");
    EXPECT_EQ(shows + changes, 2);

    // A socket file left by a client that died is replaced by the next holder of the lock.
    ui::InstanceChannel next(path);
    EXPECT_TRUE(next.listen());
}

}  // namespace
}  // namespace norvak::test
