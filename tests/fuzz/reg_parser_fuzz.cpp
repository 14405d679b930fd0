// Feeds arbitrary bytes to the .reg parser: it must never crash or hang, and whatever it
// accepts must come back unchanged through the writer and a second parse.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/reg_file_format.h"

using norvak::platform::parseRegFile;
using norvak::platform::RegParseResult;
using norvak::platform::writeRegFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const RegParseResult first =
        parseRegFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.ok()) {
        if (first.error->line < 1 || first.error->reason.empty()) std::abort();
        return 0;
    }
    const std::string written = writeRegFile(first.document);
    const RegParseResult second = parseRegFile(written);
    if (!second.ok() || !(second.document == first.document)) std::abort();
    if (writeRegFile(second.document) != written) std::abort();
    return 0;
}
