#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/reg_file_format.h"
#include "platform/registry.h"

namespace norvak::platform {

// The registry kept as one ".reg" text file per root. A file is read when first needed and
// again whenever it changed on disk; every change replaces it atomically (temporary file in
// the same directory, fsync, rename, fsync of the directory). A file that does not parse is
// renamed aside to "<file>.damaged" (".damaged.1", ... when taken), never overwritten; the
// root then starts empty and problems() says what happened. A file that exists but cannot be
// read makes the root refuse writes, so it is never replaced by a partial store.
class FileRegistry : public Registry {
  public:
    struct Paths {
        std::filesystem::path user;
        std::filesystem::path machine;
    };

    FileRegistry(std::filesystem::path userFile, std::filesystem::path machineFile);

    // User file: $NORVAK_REGISTRY_USER, else $XDG_CONFIG_HOME/norvak/user.reg, else
    // ~/.config/norvak/user.reg. Machine file: $NORVAK_REGISTRY_MACHINE, else
    // /var/lib/norvak/machine.reg.
    static Paths pathsFromEnvironment();
    static std::unique_ptr<FileRegistry> fromEnvironment();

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

    // What went wrong with the files so far (damaged file kept aside, unreadable file), one
    // message each, oldest first.
    std::vector<std::string> problems() const;
    std::vector<std::string> takeProblems() override;

    // Called with the temporary file once it is written and synced, just before it replaces
    // the store file; false makes the write fail at that point (the temporary file is
    // removed, the old file stays, the write throws RegistryError). For tests.
    using BeforeReplaceHook = std::function<bool(const std::filesystem::path& temporaryFile)>;
    void setBeforeReplaceHook(BeforeReplaceHook hook);

  private:
    struct Store {
        std::filesystem::path file;
        RegistryRoot root;
        bool loaded = false;
        std::optional<std::string> content;  // what the file held when last read or written
        RegDocument document;
        std::string unavailable;  // why the file cannot be used; empty when it can
    };

    // The root's store, read again when the file changed since.
    Store& current(RegistryRoot root);
    // Why the file cannot be used, or an empty text once it is kept aside.
    std::string keepDamagedAside(Store& store, const RegParseError& error);
    void save(Store& store, const RegDocument& changed);
    // Applies change to a copy and saves it; the store keeps the old content when the save
    // fails. False (nothing written) when change reports no change.
    bool modify(RegistryRoot root, const std::function<bool(RegDocument&)>& change);
    void writeValue(RegistryRoot root, const std::string& keyPath, RegValue value);
    void report(std::string problem);

    mutable std::mutex mutex_;
    std::array<Store, 2> stores_;
    std::vector<std::string> problems_;
    std::size_t problemsTaken_ = 0;  // how many takeProblems() gave out
    BeforeReplaceHook beforeReplace_;
};

}  // namespace norvak::platform
