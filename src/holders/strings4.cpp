/*
 * Maps each cursor operation onto a platform::Registry call addressed by the stored root, key path
 * and value name. OpenRegKey has to run first, because each read and write checks the open flag it
 * sets. Until then, reads give "" or false and writes throw.
 */
#include "holders/strings4.h"

namespace norvak::holders {

void strings4::OpenRegKey(const std::string& keyPath, bool create) {
    // A path of "\Software" is stored as "Software"; an empty path is kept empty.
    keyPath_ = (!keyPath.empty() && keyPath.front() == '\\') ? keyPath.substr(1) : keyPath;
    keyOpen_ = registry_.openKey(root_, keyPath_, create);
}

std::string strings4::ReadTextValue(bool store) {
    std::string text;
    if (keyOpen_) text = registry_.readText(root_, keyPath_, valueName_).value_or(std::string());
    // With store set, the text read replaces the held text, even when it is "" because the key is
    // closed.
    if (store) SetText(text);
    return text;
}

bool strings4::ReadFlagValue() {
    if (!keyOpen_) return false;
    // Any nonzero stored flag reads as true; a missing value reads as false.
    return registry_.readFlag(root_, keyPath_, valueName_).value_or(0) != 0;
}

void strings4::WriteTextValue(const std::string& text) {
    if (!keyOpen_) throw platform::RegistryError("registry key is not open: " + keyPath_);
    registry_.writeText(root_, keyPath_, valueName_, text);
}

void strings4::WriteFlagValue(bool flag) {
    if (!keyOpen_) throw platform::RegistryError("registry key is not open: " + keyPath_);
    registry_.writeFlag(root_, keyPath_, valueName_, flag ? 1 : 0);
}

bool strings4::ValueExists(const std::string& name) {
    return keyOpen_ && registry_.valueExists(root_, keyPath_, name);
}

}  // namespace norvak::holders
