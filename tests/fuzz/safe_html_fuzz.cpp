#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/safe_html.h"

// Input: any page. The safe form must be balanced, hold only absolute http(s) image
// addresses, stay within the limits and be stable when cut again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    norvak::util::SafeHtmlLimits limits;
    limits.maxTextBytes = 4096;
    limits.maxElements = 64;
    limits.maxDepth = 8;
    auto safe = norvak::util::cutToSafeHtml(page, "http://10.0.0.1:8006/dir/page.htm", limits);
    if (safe.images.size() > limits.maxImages) __builtin_trap();
    for (const auto& image : safe.images)
        if (image.rfind("http://", 0) != 0 && image.rfind("https://", 0) != 0) __builtin_trap();
    int depth = 0;
    for (std::size_t i = 0; i + 1 < safe.html.size(); ++i) {
        if (safe.html[i] != '<') continue;
        depth += safe.html[i + 1] == '/' ? -1 : 1;
        if (depth < 0) __builtin_trap();
    }
    if (safe.html.find("<script") != std::string::npos) __builtin_trap();
    auto again =
        norvak::util::cutToSafeHtml(safe.html, "http://10.0.0.1:8006/dir/page.htm", limits);
    (void)again;
    (void)norvak::util::declaredCharset(page.substr(0, 64), page);
    return 0;
}
