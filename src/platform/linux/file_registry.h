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
// the same directory, fsync, rename, fsync of the directory). A file that is a symbolic
// link is read and written through the link (the file it leads to is replaced, the link
// stays); a link of another user than the process's (or root) is neither followed nor
// replaced, and the root refuses writes. A file that does not parse is renamed aside to
// "<file>.damaged" (".damaged.1", ... ".damaged.999" when taken; with every name taken,
// over the copy with the oldest content), never overwritten; the root then starts empty
// and problems() says what happened. A file that exists but cannot be read makes the root
// refuse writes, so it is never replaced by a partial store. Temporary files that a killed
// save left are removed when the root is first read.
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
    // entry each, oldest first.
    std::vector<RegistryProblem> problems() const;
    std::vector<RegistryProblem> takeProblems() override;

    // Called with the temporary file once it is written and synced, just before it replaces
    // the store file; false makes the write fail at that point (the temporary file is
    // removed, the old file stays, the write throws RegistryError). For tests.
    using BeforeReplaceHook = std::function<bool(const std::filesystem::path& temporaryFile)>;
    void setBeforeReplaceHook(BeforeReplaceHook hook);

  private:
    struct Store {
        std::filesystem::path file;
        std::filesystem::path target;  // where the content lives: `file` or the end of its links
        RegistryRoot root;
        bool loaded = false;
        std::optional<std::string> content;  // what the file held when last read or written
        RegDocument document;
        std::optional<RegistryProblem> unavailable;  // why the file cannot be used
    };

    // The root's store, read again when the file (or where its link leads) changed since.
    Store& current(RegistryRoot root);
    // Why the file cannot be used, or nullopt once it is kept aside.
    std::optional<RegistryProblem> keepDamagedAside(Store& store, const RegParseError& error);
    void save(Store& store, const RegDocument& changed);
    // Applies change to a copy and saves it; the store keeps the old content when the save
    // fails. False (nothing written) when change reports no change.
    bool modify(RegistryRoot root, const std::function<bool(RegDocument&)>& change);
    void writeValue(RegistryRoot root, const std::string& keyPath, RegValue value);
    void report(RegistryProblem problem);

    mutable std::mutex mutex_;
    std::array<Store, 2> stores_;
    std::vector<RegistryProblem> problems_;
    std::size_t problemsTaken_ = 0;  // how many takeProblems() gave out
    BeforeReplaceHook beforeReplace_;
};

}  // namespace norvak::platform
