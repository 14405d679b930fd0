/*
 * Parses arbitrary bytes as a line list document, then checks that every parsed entry can be found
 * again by name in its own area, and that each non-empty value parses without crashing.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "service/line_list.h"
#include "service/line_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    norvak::service::LineListDocument doc(text);
    for (const auto& area : doc.areas()) {
        for (const auto& entry : area.entries) {
            if (doc.findEntry(area, entry.name) == nullptr) __builtin_trap();
            if (!entry.value.empty())
                (void)norvak::service::ParseLineValue(entry.name, entry.value);
        }
    }
    return 0;
}
