#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace norvak::platform {

// The content of a registry export file ("Windows Registry Editor Version 5.00"): keys by
// full path (root name first, e.g. "HKEY_CURRENT_USER\Software\x"), each with its values in
// order. Key paths and value names match without regard to ASCII letter case and keep the
// case they were stored with. Invariants kept by the parser and by the writes below: every
// text is valid UTF-8 without NUL; names and key paths hold no control characters.

enum class RegValueKind { Text, Flag };

struct RegValue {
    std::string name;  // empty: the key's default value
    RegValueKind kind = RegValueKind::Text;
    std::string text;        // when kind is Text
    std::uint32_t flag = 0;  // when kind is Flag

    static RegValue makeText(std::string name, std::string text);
    static RegValue makeFlag(std::string name, std::uint32_t flag);
    bool operator==(const RegValue&) const = default;
};

struct RegKey {
    std::string path;
    std::vector<RegValue> values;

    const RegValue* findValue(std::string_view name) const;
    // Replaces a value of the same name in place, else appends.
    void setValue(RegValue value);
    bool removeValue(std::string_view name);
    bool operator==(const RegKey&) const = default;
};

struct RegDocument {
    std::vector<RegKey> keys;

    const RegKey* findKey(std::string_view path) const;
    RegKey* findKey(std::string_view path);
    // True for a key of its own and for a key that only appears as the parent of another.
    bool hasKey(std::string_view path) const;
    // The key, created with its missing parents (root names have no key of their own).
    RegKey& ensureKey(std::string_view path);
    bool operator==(const RegDocument&) const = default;
};

struct RegParseError {
    int line = 0;  // 1-based
    std::string reason;
    std::string describe() const;  // "line N: reason"
};

struct RegParseResult {
    RegDocument document;
    std::optional<RegParseError> error;
    bool ok() const { return !error; }
};

// Parses the file content (UTF-8, optionally with a UTF-8 or UTF-16LE byte order mark;
// CRLF or LF). An empty or blank content is an empty document. Later duplicates of a key
// merge into the first, later values replace earlier ones of the same name.
RegParseResult parseRegFile(std::string_view content);

// The file content (UTF-8, LF). Texts with control characters are written in the hex(1)
// UTF-16LE form, since a quoted text cannot span lines.
std::string writeRegFile(const RegDocument& document);

// ---- The rules the registry port applies on top of the document. ----

// "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
std::string_view rootName(RegistryRoot root);

// The document path of a key path relative to the root: one leading and one trailing
// backslash are tolerated; nullopt for an empty component, a control character or text
// that is not UTF-8. An empty relative path is the root itself.
std::optional<std::string> rootedKeyPath(RegistryRoot root, std::string_view relativePath);

// Why a value name or text cannot be stored (empty when it can).
std::string invalidValueName(std::string_view name);
std::string invalidText(std::string_view text);

// Typed reads: nullopt when the key or value is absent; RegistryError on the other type.
std::optional<std::string> readTextValue(const RegDocument& document, std::string_view keyPath,
                                         std::string_view name);
std::optional<std::uint32_t> readFlagValue(const RegDocument& document, std::string_view keyPath,
                                           std::string_view name);

}  // namespace norvak::platform
