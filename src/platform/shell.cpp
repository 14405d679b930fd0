/*
 * Checks a URL against the rule that decides whether an address may be handed to a browser.
 */
#include "platform/shell.h"

namespace norvak::platform {

bool isWebUrl(const std::string& url) {
    std::size_t hostStart;
    if (url.rfind("http://", 0) == 0)
        hostStart = 7;
    else if (url.rfind("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    if (url.size() <= hostStart || url[hostStart] == '/') return false;
    for (unsigned char c : url)
        if (c <= 32 || c == 127) return false;
    return true;
}

}  // namespace norvak::platform
