#pragma once

#include <string>

#include "holders/text_holder.h"
#include "platform/registry.h"

namespace norvak::holders {

// Registry cursor with the text operations of `strings`: a root, an open key and a
// current value name. Reads of missing values give "" or false; a read of the other
// type and a refused write throw platform::RegistryError, which callers catch.
class strings4 : public strings {
  public:
    explicit strings4(platform::Registry& registry, platform::HttpClient* http = nullptr)
        : strings(http), registry_(registry) {}

    void SetRootKey(platform::RegistryRoot root) { root_ = root; }
    // One leading backslash is dropped. A failure to open is not reported: later reads
    // then find nothing and later writes fail.
    void OpenRegKey(const std::string& keyPath, bool create);
    void SetValueName(const std::string& name) { valueName_ = name; }

    std::string ReadTextValue(bool store);
    bool ReadFlagValue();
    void WriteTextValue(const std::string& text);
    void WriteFlagValue(bool flag);
    bool ValueExists(const std::string& name);

  private:
    platform::Registry& registry_;
    platform::RegistryRoot root_ = platform::RegistryRoot::CurrentUser;
    std::string keyPath_;
    bool keyOpen_ = false;
    std::string valueName_;
};

}  // namespace norvak::holders
