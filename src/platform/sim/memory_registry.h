#pragma once

#include <array>
#include <mutex>

#include "platform/reg_file_format.h"
#include "platform/registry.h"

namespace norvak::platform {

// The registry held in memory, with the same rules as the file store (key paths and value
// names without regard to letter case, typed reads, UTF-8 texts). For tests and the demo;
// a root can be made to refuse writes, as a machine key does without administrator rights.
class MemoryRegistry : public Registry {
  public:
    MemoryRegistry() = default;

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

    // While set, every write under the root throws RegistryError and openKey cannot create.
    void setRefuseWrites(RegistryRoot root, bool refuse);
    // A copy of one root's content, e.g. to check what a test wrote.
    RegDocument snapshot(RegistryRoot root) const;

  private:
    struct Root {
        RegDocument document;
        bool refuseWrites = false;
    };
    Root& rootFor(RegistryRoot root) { return roots_[root == RegistryRoot::CurrentUser ? 0 : 1]; }
    void writeValue(RegistryRoot root, const std::string& keyPath, RegValue value);

    mutable std::mutex mutex_;
    std::array<Root, 2> roots_;
};

}  // namespace norvak::platform
