#pragma once

#include <memory>

#include "platform/registry.h"
#include "platform/remote/helper_channel.h"

namespace norvak::platform::remote {

// The registry of the window: the current user's root stays in this process (`user`, used
// for that root only); the machine root is kept by the network helper. A machine value the
// helper cannot be asked for reads as absent, and writing it raises RegistryError with the
// helper's text, as a refused write does.
class RemoteRegistry : public Registry {
  public:
    RemoteRegistry(std::unique_ptr<Registry> user, HelperChannel& channel)
        : user_(std::move(user)), channel_(channel) {}

    bool openKey(RegistryRoot root, const std::string& keyPath, bool create) override;
    std::optional<std::string> readText(RegistryRoot root, const std::string& keyPath,
                                        const std::string& name) override;
    std::optional<std::uint32_t> readFlag(RegistryRoot root, const std::string& keyPath,
                                          const std::string& name) override;
    bool valueExists(RegistryRoot root, const std::string& keyPath,
                     const std::string& name) override;
    void writeText(RegistryRoot root, const std::string& keyPath, const std::string& name,
                   const std::string& value) override;
    void writeFlag(RegistryRoot root, const std::string& keyPath, const std::string& name,
                   std::uint32_t value) override;
    bool deleteValue(RegistryRoot root, const std::string& keyPath,
                     const std::string& name) override;
    // The user root's problems (a damaged file kept aside); the helper reports its own.
    std::vector<RegistryProblem> takeProblems() override { return user_->takeProblems(); }

  private:
    // The reply; throws RegistryError when the helper's registry raised.
    wire::Json machine(wire::Json request, bool raiseOnFailure);

    std::unique_ptr<Registry> user_;
    HelperChannel& channel_;
};

}  // namespace norvak::platform::remote
