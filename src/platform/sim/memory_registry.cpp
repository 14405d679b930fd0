/*
 * Serves the Registry calls from two in-memory documents under one mutex: one for the current-user
 * root and one shared by every other root. Each call first turns the root and key path into a
 * rooted path. A path that fails this step makes reads return nothing and openKey, valueExists and
 * deleteValue return false, while writes throw RegistryError. Both typed writes end in writeValue,
 * which checks the value name and honours the root's refuse switch.
 */
#include "platform/sim/memory_registry.h"

namespace norvak::platform {

bool MemoryRegistry::openKey(RegistryRoot root, const std::string& keyPath, bool create) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return false;
    Root& store = rootFor(root);
    // An existing key opens even while writes are refused; the switch blocks only creation.
    if (store.document.hasKey(*path)) return true;
    if (!create || store.refuseWrites) return false;
    store.document.ensureKey(*path);
    return true;
}

std::optional<std::string> MemoryRegistry::readText(RegistryRoot root, const std::string& keyPath,
                                                    const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return std::nullopt;
    return readTextValue(rootFor(root).document, *path, name);
}

std::optional<std::uint32_t> MemoryRegistry::readFlag(RegistryRoot root, const std::string& keyPath,
                                                      const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return std::nullopt;
    return readFlagValue(rootFor(root).document, *path, name);
}

bool MemoryRegistry::valueExists(RegistryRoot root, const std::string& keyPath,
                                 const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return false;
    // Needs both the key and a value of that name; the value's type does not matter here.
    const RegKey* key = rootFor(root).document.findKey(*path);
    return key && key->findValue(name);
}

void MemoryRegistry::writeText(RegistryRoot root, const std::string& keyPath,
                               const std::string& name, const std::string& value) {
    // The text is checked before the name, the path or the lock, so invalid text throws even under
    // a refused root.
    if (std::string why = invalidText(value); !why.empty()) throw RegistryError(why);
    writeValue(root, keyPath, RegValue::makeText(name, value));
}

void MemoryRegistry::writeFlag(RegistryRoot root, const std::string& keyPath,
                               const std::string& name, std::uint32_t value) {
    writeValue(root, keyPath, RegValue::makeFlag(name, value));
}

void MemoryRegistry::writeValue(RegistryRoot root, const std::string& keyPath, RegValue value) {
    if (std::string why = invalidValueName(value.name); !why.empty()) throw RegistryError(why);
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) throw RegistryError("invalid key path \"" + keyPath + "\"");
    Root& store = rootFor(root);
    if (store.refuseWrites) throw RegistryError("writing under " + *path + " is refused");
    // ensureKey gives the key to store into and makes it when it is missing, the same step openKey
    // uses to create, so a write needs no earlier openKey.
    store.document.ensureKey(*path).setValue(std::move(value));
}

bool MemoryRegistry::deleteValue(RegistryRoot root, const std::string& keyPath,
                                 const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return false;
    Root& store = rootFor(root);
    RegKey* key = store.document.findKey(*path);
    // A missing key or value returns false before the refuse switch is looked at, so deleting
    // nothing never throws, even under a refused root.
    if (!key || !key->findValue(name)) return false;
    if (store.refuseWrites) throw RegistryError("writing under " + *path + " is refused");
    return key->removeValue(name);
}

void MemoryRegistry::setRefuseWrites(RegistryRoot root, bool refuse) {
    std::lock_guard lock(mutex_);
    rootFor(root).refuseWrites = refuse;
}

RegDocument MemoryRegistry::snapshot(RegistryRoot root) const {
    std::lock_guard lock(mutex_);
    // Uses the same index rule as rootFor, which cannot be called from a const method; the
    // document is returned by value, copied while the lock is held.
    return roots_[root == RegistryRoot::CurrentUser ? 0 : 1].document;
}

}  // namespace norvak::platform
