/*
 * Sends machine-root registry calls to the helper and hands every CurrentUser call to the wrapped
 * in-process registry. Each machine operation builds an "op" request and goes through machine(),
 * which decides whether a failed reply throws or falls through. When the reply falls through, the
 * field lookups that follow find nothing, so a read becomes absent, false or nullopt.
 */
#include "platform/remote/remote_registry.h"

namespace norvak::platform::remote {

using wire::Json;

// A failed reply throws RegistryError when the caller asks for it (writes) or when its kind says
// the helper's registry itself raised. Any other failure, such as an unreachable helper, returns
// the reply unchanged.
Json RemoteRegistry::machine(Json request, bool raiseOnFailure) {
    Json reply = channel_.call(request);
    // Only an explicit boolean true counts; a missing or non-boolean "ok" is a failure.
    if (wire::flagOr(reply, "ok")) return reply;
    if (raiseOnFailure || wire::textOr(reply, "kind") == wire::kRegistry)
        throw RegistryError(wire::textOr(reply, "error", "the machine registry is not available"));
    return reply;
}

bool RemoteRegistry::openKey(RegistryRoot root, const std::string& keyPath, bool create) {
    // The user root never reaches the helper.
    if (root == RegistryRoot::CurrentUser) return user_->openKey(root, keyPath, create);
    Json reply =
        machine({{"op", "registry.openKey"}, {"path", keyPath}, {"create", create}}, false);
    // False both when the helper says the key is absent and when a non-registry failure left no
    // "exists" field.
    return wire::flagOr(reply, "exists");
}

std::optional<std::string> RemoteRegistry::readText(RegistryRoot root, const std::string& keyPath,
                                                    const std::string& name) {
    if (root == RegistryRoot::CurrentUser) return user_->readText(root, keyPath, name);
    Json reply = machine({{"op", "registry.readText"}, {"path", keyPath}, {"name", name}}, false);
    auto it = reply.find("value");
    // A value of another type, for example a number stored where a text was asked for, reads as
    // absent.
    if (it == reply.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::uint32_t> RemoteRegistry::readFlag(RegistryRoot root, const std::string& keyPath,
                                                      const std::string& name) {
    if (root == RegistryRoot::CurrentUser) return user_->readFlag(root, keyPath, name);
    Json reply = machine({{"op", "registry.readFlag"}, {"path", keyPath}, {"name", name}}, false);
    auto it = reply.find("value");
    // The flag must be an unsigned JSON number that fits 32 bits. For example, 4294967296 or -1
    // reads as absent rather than being truncated.
    if (it == reply.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > 0xFFFFFFFFu)
        return std::nullopt;
    return it->get<std::uint32_t>();
}

bool RemoteRegistry::valueExists(RegistryRoot root, const std::string& keyPath,
                                 const std::string& name) {
    if (root == RegistryRoot::CurrentUser) return user_->valueExists(root, keyPath, name);
    Json reply =
        machine({{"op", "registry.valueExists"}, {"path", keyPath}, {"name", name}}, false);
    return wire::flagOr(reply, "exists");
}

void RemoteRegistry::writeText(RegistryRoot root, const std::string& keyPath,
                               const std::string& name, const std::string& value) {
    if (root == RegistryRoot::CurrentUser) return user_->writeText(root, keyPath, name, value);
    // Writes pass true, so every failure, including an unreachable helper, is raised instead of
    // being lost silently.
    machine({{"op", "registry.writeText"}, {"path", keyPath}, {"name", name}, {"value", value}},
            true);
}

void RemoteRegistry::writeFlag(RegistryRoot root, const std::string& keyPath,
                               const std::string& name, std::uint32_t value) {
    if (root == RegistryRoot::CurrentUser) return user_->writeFlag(root, keyPath, name, value);
    machine({{"op", "registry.writeFlag"}, {"path", keyPath}, {"name", name}, {"value", value}},
            true);
}

bool RemoteRegistry::deleteValue(RegistryRoot root, const std::string& keyPath,
                                 const std::string& name) {
    if (root == RegistryRoot::CurrentUser) return user_->deleteValue(root, keyPath, name);
    Json reply =
        machine({{"op", "registry.deleteValue"}, {"path", keyPath}, {"name", name}}, false);
    // The helper's "deleted" answer, or false when a non-registry failure left no answer.
    return wire::flagOr(reply, "deleted");
}

}  // namespace norvak::platform::remote
