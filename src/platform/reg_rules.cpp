/*
 * Applies the port's rules to the document. It maps RegistryRoot to a root name and builds a
 * document key path from a path relative to that root. It checks value names and texts before they
 * are stored. It reads a value as a text or a dword, throwing RegistryError when the value holds
 * the other kind.
 */
#include "platform/reg_file_format.h"

#include "platform/reg_file_text.h"
#include "util/utf8.h"

namespace norvak::platform {

using regfile::hasControl;
using regfile::kRootNames;
using util::firstInvalidUtf8;

std::string_view rootName(RegistryRoot root) {
    // CurrentUser maps to HKEY_CURRENT_USER; any other root maps to HKEY_LOCAL_MACHINE.
    return root == RegistryRoot::CurrentUser ? kRootNames[0] : kRootNames[1];
}

std::optional<std::string> rootedKeyPath(RegistryRoot root, std::string_view relativePath) {
    if (relativePath.starts_with('\\')) relativePath.remove_prefix(1);
    if (relativePath.ends_with('\\')) relativePath.remove_suffix(1);
    std::string path(rootName(root));
    // Stripping happens first, so a single backslash also names the root.
    if (relativePath.empty()) return path;
    if (hasControl(relativePath) || firstInvalidUtf8(relativePath) != std::string_view::npos) {
        return std::nullopt;
    }
    // After one backslash is stripped at each end, any backslash still at an end, or two in a row
    // inside, means an empty component. Example: "\Software\x\" gives HKEY_CURRENT_USER\Software\x
    // for CurrentUser, while "\\a" or "a\\b" gives nullopt.
    if (relativePath.starts_with('\\') || relativePath.ends_with('\\') ||
        relativePath.find("\\\\") != std::string_view::npos) {
        return std::nullopt;
    }
    return path + "\\" + std::string(relativePath);
}

std::string invalidValueName(std::string_view name) {
    // Tabs count as control characters, which matches the parser's refusal of tabs in names.
    if (hasControl(name)) return "a value name cannot hold a control character";
    if (firstInvalidUtf8(name) != std::string_view::npos) return "the value name is not UTF-8";
    return {};
}

std::string invalidText(std::string_view text) {
    // Only NUL is refused. Texts with other control characters are stored, and the writer puts
    // them in hex(1) form.
    if (text.find('\0') != std::string_view::npos) return "a text cannot hold a NUL character";
    if (firstInvalidUtf8(text) != std::string_view::npos) return "the text is not UTF-8";
    return {};
}

namespace {

const RegValue* findValueIn(const RegDocument& document, std::string_view keyPath,
                            std::string_view name) {
    const RegKey* key = document.findKey(keyPath);
    // Null when either the key or the value is absent; both reads turn that into nullopt.
    return key ? key->findValue(name) : nullptr;
}

[[noreturn]] void throwWrongType(std::string_view keyPath, std::string_view name,
                                 const char* holds) {
    throw RegistryError("value \"" + std::string(name) + "\" of " + std::string(keyPath) +
                        " holds " + holds);
}

}  // namespace

std::optional<std::string> readTextValue(const RegDocument& document, std::string_view keyPath,
                                         std::string_view name) {
    const RegValue* value = findValueIn(document, keyPath, name);
    if (!value) return std::nullopt;
    if (value->kind != RegValueKind::Text) throwWrongType(keyPath, name, "a dword, not a text");
    return value->text;
}

std::optional<std::uint32_t> readFlagValue(const RegDocument& document, std::string_view keyPath,
                                           std::string_view name) {
    const RegValue* value = findValueIn(document, keyPath, name);
    if (!value) return std::nullopt;
    if (value->kind != RegValueKind::Flag) throwWrongType(keyPath, name, "a text, not a dword");
    return value->flag;
}

}  // namespace norvak::platform
