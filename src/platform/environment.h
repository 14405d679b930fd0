#pragma once

#include <cstdlib>
#include <string>

namespace norvak::platform {

// The value of an environment variable; empty when it is not set.
inline std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace norvak::platform
