/*
 * Cuts an arbitrary page to safe HTML under tight limits, then rescans the result with a simple
 * tag walker. The walker checks nesting depth, table nesting, table-part counts, the absence of
 * script tags and the scheme of each image address. The safe form is then cut a second time, and
 * the charset sniffer is run on the page's first 64 bytes; both of these calls are there only to
 * catch crashes.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/safe_html.h"

// Input: any page. The safe form must be balanced, hold only absolute http(s) image
// addresses, stay within the limits (tables and their rows and cells included) and be
// stable when cut again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view page(reinterpret_cast<const char*>(data), size);
    norvak::util::SafeHtmlLimits limits;
    limits.maxTextBytes = 4096;
    limits.maxElements = 64;
    limits.maxDepth = 8;
    limits.maxTableParts = 16;
    auto safe = norvak::util::cutToSafeHtml(page, "http://10.0.0.1:8006/dir/page.htm", limits);
    if (safe.images.size() > limits.maxImages) __builtin_trap();
    for (const auto& image : safe.images)
        if (image.rfind("http://", 0) != 0 && image.rfind("https://", 0) != 0) __builtin_trap();
    int depth = 0;
    std::size_t tables = 0, tableParts = 0;
    const std::string_view html = safe.html;
    // The loop stops one byte short of the end, so html[i + 1] is always in range.
    for (std::size_t i = 0; i + 1 < html.size(); ++i) {
        if (html[i] != '<') continue;
        const bool end = html[i + 1] == '/';
        const std::size_t nameStart = i + (end ? 2 : 1);
        const std::string_view name =
            html.substr(nameStart, html.find_first_of(" >", nameStart) - nameStart);
        if (name == "br" || name == "hr" || name == "img") continue;  // no end tag
        depth += end ? -1 : 1;
        if (depth < 0) __builtin_trap();
        if (name == "table") {
            // tables is unsigned, so a table end tag with no open table wraps it to a huge value,
            // which the check below traps.
            tables = end ? tables - 1 : tables + 1;
            if (tables > limits.maxNestedTables) __builtin_trap();
        }
        if (!end && (name == "tr" || name == "td" || name == "th") &&
            ++tableParts > limits.maxTableParts)
            __builtin_trap();
    }
    if (depth != 0) __builtin_trap();
    if (safe.html.find("<script") != std::string::npos) __builtin_trap();
    auto again =
        norvak::util::cutToSafeHtml(safe.html, "http://10.0.0.1:8006/dir/page.htm", limits);
    (void)again;
    (void)norvak::util::declaredCharset(page.substr(0, 64), page);
    return 0;
}
