/*
 * Maps the hot key table's virtual key codes to their key names.
 */
#include "platform/hot_keys.h"

namespace norvak::platform {

std::optional<std::string> hotKeyName(unsigned virtualKey) {
    // Subtracting 0x6F turns 0x75..0x7B into 6..12, so 0x77 gives "F8".
    if (virtualKey >= 0x75 && virtualKey <= 0x7B) return "F" + std::to_string(virtualKey - 0x6F);
    if (virtualKey == 0x24) return "HOME";
    if (virtualKey == 0x23) return "END";
    return std::nullopt;
}

}  // namespace norvak::platform
