#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace norvak::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

// A value read with the other type's operation (a text read on a flag, a flag read on a
// text), or a write the store refuses.
class RegistryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Something wrong with a store's file, kept so that the user can be told in the
// interface's language (the store itself says nothing).
struct RegistryProblem {
    enum class Kind {
        KeptAside,     // it did not parse and was renamed to `aside`; the root started empty
        NotKeptAside,  // it did not parse and could not be renamed (`error`): writes refused
        Unreadable,    // it exists but cannot be read (`error`; 0: not a regular file):
                       // writes refused
        ForeignLink,   // a symbolic link of another user: neither followed nor replaced,
                       // writes refused
    };
    Kind kind = Kind::KeptAside;
    std::string file;             // the store file as configured
    std::string aside;            // KeptAside: where the content is now
    bool replacedOldest = false;  // KeptAside: every aside name was taken; the oldest copy
                                  // gave way
    int line = 0;                 // KeptAside, NotKeptAside: the first line that does not parse
    std::string reason;           // KeptAside, NotKeptAside: the parser's reason (English)
    int error = 0;                // errno of the failed step
    bool operator==(const RegistryProblem&) const = default;
};

// Typed hierarchical store with two roots. Key paths are backslash-separated, relative to
// the root and compared without regard to letter case; an empty value name is the key's
// default value. Texts are UTF-8.
class Registry {
  public:
    virtual ~Registry() = default;

    // Whether the key exists; with create, missing keys along the path are created first
    // (false when that fails).
    virtual bool openKey(RegistryRoot root, const std::string& keyPath, bool create) = 0;

    // The text value, or nullopt when the key or value does not exist. Throws
    // RegistryError when the value holds a flag.
    virtual std::optional<std::string> readText(RegistryRoot root, const std::string& keyPath,
                                                const std::string& name) = 0;
    // The flag (REG_DWORD) value, or nullopt when absent. Throws RegistryError on a text.
    virtual std::optional<std::uint32_t> readFlag(RegistryRoot root, const std::string& keyPath,
                                                  const std::string& name) = 0;
    virtual bool valueExists(RegistryRoot root, const std::string& keyPath,
                             const std::string& name) = 0;

    // Writes create the key when missing; a refused write throws RegistryError.
    virtual void writeText(RegistryRoot root, const std::string& keyPath, const std::string& name,
                           const std::string& value) = 0;
    virtual void writeFlag(RegistryRoot root, const std::string& keyPath, const std::string& name,
                           std::uint32_t value) = 0;
    // Removes the value; false when it did not exist.
    virtual bool deleteValue(RegistryRoot root, const std::string& keyPath,
                             const std::string& name) = 0;

    // What went wrong with the store's files since the last call (a damaged file kept
    // aside, an unreadable file), oldest first; each is given once.
    virtual std::vector<RegistryProblem> takeProblems() { return {}; }
};

}  // namespace norvak::platform
