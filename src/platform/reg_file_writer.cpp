/*
 * Turns a RegDocument back into registry export text with LF endings. The output is the header and
 * a blank line, then, for each key in order, its bracketed path, its values in order and a blank
 * line. Names are quoted, with the default value written as '@'. Flags become eight lowercase hex
 * digits after "dword:". Texts holding any control character, tab included, go through
 * writeHexText as hex(1) lines, which the parser's byteList reads back.
 */
#include "platform/reg_file_format.h"

#include <cstdio>

#include "platform/reg_file_text.h"
#include "util/utf8.h"

namespace norvak::platform {

namespace {

using namespace regfile;

constexpr std::size_t kWrapColumn = 78;  // where a long hex(1) line continues

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string hexByte(std::uint8_t byte) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", byte);
    return buffer;
}

// `prefix` is the value's name and '='; the bytes wrap as the registry editor writes them.
void writeHexText(std::string& out, const std::string& prefix, std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t unit : util::utf8ToUtf16(text)) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // Two zero bytes form the UTF-16 terminator where the parser stops reading. Example: "a\n"
    // gives hex(1):61,00,0a,00,00,00.
    bytes.push_back(0);
    bytes.push_back(0);
    std::string line = prefix + "hex(1):";
    bool lineHasBytes = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string piece = hexByte(bytes[i]) + (i + 1 < bytes.size() ? "," : "");
        // A line wraps only once it holds a byte, so even a long prefix gets its first byte. Each
        // continuation starts with two blanks, and the comma stays before the backslash.
        if (lineHasBytes && line.size() + piece.size() > kWrapColumn) {
            out += line + "\\\n";
            line = "  ";
        }
        line += piece;
        lineHasBytes = true;
    }
    out += line + "\n";
}

}  // namespace

std::string writeRegFile(const RegDocument& document) {
    std::string out(kHeader);
    out += "\n\n";
    for (const RegKey& key : document.keys) {
        out += "[" + key.path + "]\n";
        for (const RegValue& value : key.values) {
            const std::string prefix = (value.name.empty() ? "@" : quote(value.name)) + "=";
            if (value.kind == RegValueKind::Flag) {
                char digits[9];
                std::snprintf(digits, sizeof digits, "%08x", value.flag);
                out += prefix + "dword:" + digits + "\n";
            } else if (hasControl(value.text)) {
                writeHexText(out, prefix, value.text);
            } else {
                out += prefix + quote(value.text) + "\n";
            }
        }
        out += "\n";
    }
    return out;
}

}  // namespace norvak::platform
