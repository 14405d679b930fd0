/*
 * Implements the in-memory registry model: values are built by kind, keys find, set and remove
 * values by name, and a document finds and creates keys by path. Every comparison of names and
 * paths ignores ASCII case. Lookups walk the vectors in order, so the first match wins.
 */
#include "platform/reg_file_format.h"

#include <utility>

#include "util/strings.h"

namespace norvak::platform {

using util::equalsIgnoringAsciiCase;
using util::startsWithIgnoringAsciiCase;

RegValue RegValue::makeText(std::string name, std::string text) {
    return RegValue{std::move(name), RegValueKind::Text, std::move(text), 0};
}

RegValue RegValue::makeFlag(std::string name, std::uint32_t flag) {
    return RegValue{std::move(name), RegValueKind::Flag, {}, flag};
}

const RegValue* RegKey::findValue(std::string_view name) const {
    for (const RegValue& value : values) {
        if (equalsIgnoringAsciiCase(value.name, name)) return &value;
    }
    return nullptr;
}

void RegKey::setValue(RegValue value) {
    for (RegValue& old : values) {
        if (equalsIgnoringAsciiCase(old.name, value.name)) {
            // An existing value keeps its stored spelling of the name and only its kind and data
            // change, so setting "Foo" over "FOO" leaves the name "FOO".
            value.name = old.name;
            old = std::move(value);
            return;
        }
    }
    values.push_back(std::move(value));
}

bool RegKey::removeValue(std::string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (equalsIgnoringAsciiCase(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

const RegKey* RegDocument::findKey(std::string_view path) const {
    for (const RegKey& key : keys) {
        if (equalsIgnoringAsciiCase(key.path, path)) return &key;
    }
    return nullptr;
}

RegKey* RegDocument::findKey(std::string_view path) {
    return const_cast<RegKey*>(std::as_const(*this).findKey(path));
}

bool RegDocument::hasKey(std::string_view path) const {
    // A path with no backslash is a root and counts as present even when the document has no keys.
    if (path.find('\\') == std::string_view::npos) return true;  // a root
    for (const RegKey& key : keys) {
        if (equalsIgnoringAsciiCase(key.path, path)) return true;
        // A deeper key implies its ancestors, so a key "A\B\C" makes hasKey("A\B") true. The
        // backslash test at that position keeps "A\Bx" from matching "A\B".
        if (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
            startsWithIgnoringAsciiCase(key.path, path)) {
            return true;
        }
    }
    return false;
}

// Adds each missing ancestor below the root before the key itself. For "R\a\b", the first prefix
// is "R\a", which is added; the next prefix is the whole path, which is skipped here. The root
// alone is never added as a key.
RegKey& RegDocument::ensureKey(std::string_view path) {
    std::size_t end = path.find('\\');
    while (end != std::string_view::npos) {
        end = path.find('\\', end + 1);
        const std::string_view prefix = path.substr(0, end);
        if (prefix.size() < path.size() && !findKey(prefix)) {
            keys.push_back(RegKey{std::string(prefix), {}});
        }
    }
    // The reference points into the vector, so a later push_back to keys can invalidate it.
    if (RegKey* key = findKey(path)) return *key;
    keys.push_back(RegKey{std::string(path), {}});
    return keys.back();
}

std::string RegParseError::describe() const {
    return "line " + std::to_string(line) + ": " + reason;
}

}  // namespace norvak::platform
