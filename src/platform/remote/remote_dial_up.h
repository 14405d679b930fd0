#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dial_up.h"
#include "platform/remote/helper_channel.h"

namespace norvak::platform::remote {

// The dial-up stack of the computer, run by the network helper. The helper hangs up the
// connections this window dialled when the window's connection to it ends. Dial progress
// is followed by asking the helper for the state until the dial ended, on a thread of this
// object. An unreachable helper is the result code kHelperUnreachable with its text.
class RemoteDialUp : public DialUp {
  public:
    explicit RemoteDialUp(HelperChannel& channel) : channel_(channel) {}
    ~RemoteDialUp() override;

    std::uint32_t writeEntry(const std::string& name, const DialEntry& entry) override;
    std::uint32_t writeCredentials(const std::string& name,
                                   const DialCredentials& credentials) override;
    std::uint32_t readCredentials(const std::string& name, DialCredentials& out) override;
    DialStart dial(const std::string& name, DialProgress progress) override;
    std::string errorText(std::uint32_t code) override;
    std::uint32_t connectionState(ConnectionHandle handle) override;
    void hangUp(ConnectionHandle handle, std::chrono::milliseconds wait) override;
    std::uint32_t validateEntryName(const std::string& name) override;
    std::optional<ActiveConnection> firstActiveConnection() override;
    void deleteEntry(const std::string& name) override;
    std::optional<std::string> canonicalPhoneNumber(const std::string& name) override;
    std::optional<TunnelAddresses> tunnelAddresses(ConnectionHandle handle) override;
    std::optional<ByteCounts> byteCounts(ConnectionHandle handle) override;
    void resetByteCounts(ConnectionHandle handle) override;

  private:
    // The reply's result code; kHelperUnreachable (keeping the text) when there is none.
    std::uint32_t resultOf(const wire::Json& reply);
    void follow(ConnectionHandle handle, DialProgress progress);

    HelperChannel& channel_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<std::thread> followers_;
    std::string lastProblem_;  // the text of the last unreachable or refused answer
};

}  // namespace norvak::platform::remote
