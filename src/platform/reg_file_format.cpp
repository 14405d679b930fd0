/*
 * Reads and writes registry export text, which has a header line, bracketed key paths and
 * name=data value lines, and keeps only texts and dwords. parseRegFile drops a UTF-8 byte order
 * mark or converts a UTF-16LE file, checks that the bytes are UTF-8, then runs Parser over the
 * lines in order. Any failure is thrown as ParseFailure and comes back as a line-numbered error
 * with an empty document. writeRegFile writes the same form back and switches a text holding
 * control characters to hex(1) bytes. The helpers at the end check and root the paths, names and
 * texts that callers pass, and read typed values from a parsed document.
 */
#include "platform/reg_file_format.h"

#include <array>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "util/strings.h"
#include "util/utf8.h"

namespace norvak::platform {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Only roots named here pass checkKeyPath, and rootName maps the two registry roots onto the first
// two entries.
constexpr std::array<std::string_view, 5> kRootNames = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                                        "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                                        "HKEY_CURRENT_CONFIG"};
// A hex(1) line ends with a backslash before a byte would push it past this many characters.
constexpr std::size_t kWrapColumn = 78;  // where a long hex(1) line continues

// ---- Text helpers ----

using util::appendUtf8;
using util::equalsIgnoringAsciiCase;
using util::firstInvalidUtf8;
using util::startsWithIgnoringAsciiCase;

// Counts only bytes below 0x20, which includes tab, CR and LF but not DEL or any byte of a
// multi-byte UTF-8 sequence.
bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20;
}

bool hasControl(std::string_view text) {
    for (char c : text) {
        if (isControl(c)) return true;
    }
    return false;
}

// Strips only spaces and tabs from both ends; other whitespace stays.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Gives -1 for anything that is not a hexadecimal digit, and callers treat -1 as malformed input.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// UTF-16 code units to UTF-8; nullopt on an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t code = units[i];
        // A high surrogate must be followed by a low one, and the two combine. For example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::nullopt;
        }
        appendUtf8(out, code);
    }
    return out;
}

// UTF-8 to UTF-16 code units; a byte that breaks UTF-8 becomes U+FFFD.
std::vector<std::uint16_t> utf8ToUtf16(std::string_view text) {
    std::vector<std::uint16_t> units;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto decoded = util::decodeUtf8At(text, i);
        // A byte that does not start a valid sequence becomes one U+FFFD, and decoding resumes at
        // the next byte.
        if (!decoded) {
            units.push_back(0xFFFD);
            ++i;
            continue;
        }
        std::uint32_t code = decoded->value;
        // A code point above U+FFFF splits into a pair. U+1F600 minus 0x10000 is 0xF600, which
        // gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(code));
        }
        i += decoded->length;
    }
    return units;
}

// ---- Parser ----

struct ParseFailure {
    // Holds the one-based line and the reason that parseRegFile returns to its caller.
    RegParseError error;
};

// Parses the lines in order into document_, and keyIndex_ and valueIndex_ map lowercased names to
// positions so that repeated keys and values merge. Its string_views point into the content given
// to the constructor, which must outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view content) { splitLines(content); }

    RegDocument run() {
        bool blank = true;
        // An empty file, or one with only blank lines, is an empty document rather than an error.
        // Any other file needs the header as its first line.
        for (std::string_view line : lines_) blank = blank && trimmed(line).empty();
        if (blank) return {};
        // lines_ always has at least one entry, because splitLines pushes before it can stop, so
        // lines_[0] exists here.
        if (trimmed(lines_[0]) != kHeader) {
            fail("the first line is not \"" + std::string(kHeader) + "\"");
        }
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            const std::string_view line = trimmed(lines_[index_]);
            // Skips blank lines and lines that start with ';' (comments) wherever they appear.
            if (line.empty() || line.front() == ';') continue;
            if (line.front() == '[') {
                keyLine(line);
            } else if (line.front() == '"' || line.front() == '@') {
                valueLine(line);
            } else {
                fail("neither a key nor a value");
            }
        }
        return std::move(document_);
    }

    [[noreturn]] void fail(std::string reason) const {
        // index_ counts from zero, so the reported line is one more. byteList leaves index_ on the
        // line that failed.
        throw ParseFailure{{static_cast<int>(index_) + 1, std::move(reason)}};
    }

  private:
    // Splits on '\n' and drops one trailing '\r', so CRLF and LF files give the same lines. Text
    // that ends in '\n' yields a final empty line, which run() skips.
    void splitLines(std::string_view content) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = content.find('\n', start);
            std::string_view line = content.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.push_back(line);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }

    void keyLine(std::string_view line) {
        // A lone "[" fails here because its last character is '['. "[]" reaches checkKeyPath with
        // an empty path and fails there.
        if (line.back() != ']') fail("a key line must end with ']'");
        const std::string_view path = line.substr(1, line.size() - 2);
        // A leading '-' asks for a key to be deleted, which is rejected rather than silently
        // ignored.
        if (!path.empty() && path.front() == '-') fail("removing a key is not supported");
        checkKeyPath(path);
        const std::string lowered = util::asciiLowered(path);
        // A key repeated later in the file, in any case, reuses its first entry and first
        // spelling, so its values merge into that entry.
        auto found = keyIndex_.find(lowered);
        if (found == keyIndex_.end()) {
            found = keyIndex_.emplace(lowered, document_.keys.size()).first;
            document_.keys.push_back(RegKey{std::string(path), {}});
            // valueIndex_ grows alongside document_.keys, so both use the same index for a key.
            valueIndex_.emplace_back();
        }
        currentKey_ = found->second;
    }

    // Every backslash-separated part must be non-empty, and the first part must be one of
    // kRootNames. For example, a doubled backslash fails on the empty part between the two
    // backslashes.
    void checkKeyPath(std::string_view path) {
        if (hasControl(path)) fail("control character in a key path");
        std::size_t start = 0;
        bool first = true;
        while (true) {
            const std::size_t end = path.find('\\', start);
            // On the last part, end is npos and end - start wraps around; substr clamps that to
            // the rest of the path.
            const std::string_view part = path.substr(start, end - start);
            if (part.empty()) fail("empty key name in a key path");
            if (first) {
                bool known = false;
                for (std::string_view root : kRootNames)
                    known = known || equalsIgnoringAsciiCase(part, root);
                if (!known) fail("unknown root key \"" + std::string(part) + "\"");
                first = false;
            }
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }

    void valueLine(std::string_view line) {
        // currentKey_ stays unset until the first valid key line.
        if (!currentKey_) fail("a value before any key");
        std::size_t pos = 0;
        std::string name;
        // '@' names the default value, which is stored with an empty name.
        if (line.front() == '@') {
            pos = 1;
        } else {
            name = quoted(line, pos, false);
        }
        std::string_view rest = trimmed(line.substr(pos));
        if (rest.empty() || rest.front() != '=') fail("'=' expected after the value name");
        rest = trimmed(rest.substr(1));

        RegValue value;
        value.name = std::move(name);
        // Data kinds are told apart by prefix, with case ignored. "hex(1):" and "hex(4):" are
        // tested before the bare "hex" prefix, which catches every other hex type and rejects it.
        if (!rest.empty() && rest.front() == '"') {
            std::size_t end = 0;
            // Tabs are allowed in the data text but not in a value name.
            value.text = quoted(rest, end, true);
            if (!trimmed(rest.substr(end)).empty()) fail("unexpected text after the value");
        } else if (startsWithIgnoringAsciiCase(rest, "dword:")) {
            value.kind = RegValueKind::Flag;
            // The six characters of "dword:" are skipped, so "dword: 1A" gives 0x1A after
            // trimming.
            value.flag = dword(rest.substr(6));
        } else if (startsWithIgnoringAsciiCase(rest, "hex(1):")) {
            value.text = utf16Text(byteList(rest.substr(7)));
        } else if (startsWithIgnoringAsciiCase(rest, "hex(4):")) {
            const std::vector<std::uint8_t> bytes = byteList(rest.substr(7));
            if (bytes.size() != 4) fail("a hex(4) value needs exactly 4 bytes");
            value.kind = RegValueKind::Flag;
            // hex(4) is a little-endian dword, so bytes 78,56,34,12 give 0x12345678. The last byte
            // is widened first so that shifting it by 24 cannot overflow int.
            value.flag = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                         (static_cast<std::uint32_t>(bytes[3]) << 24);
        } else if (rest == "-") {
            fail("removing a value is not supported");
        } else if (startsWithIgnoringAsciiCase(rest, "hex")) {
            fail("unsupported value type (only texts and dwords are stored)");
        } else {
            fail("unrecognised value data");
        }
        store(std::move(value));
    }

    // A value name seen again in the same key, in any case, replaces the earlier data but keeps
    // the first spelling and position.
    void store(RegValue value) {
        RegKey& key = document_.keys[*currentKey_];
        auto& index = valueIndex_[*currentKey_];
        const auto [found, inserted] =
            index.emplace(util::asciiLowered(value.name), key.values.size());
        if (inserted) {
            key.values.push_back(std::move(value));
        } else {
            RegValue& old = key.values[found->second];
            value.name = old.name;
            old = std::move(value);
        }
    }

    // A quoted text at line[pos] with the \\ and \" escapes; pos moves past the closing quote.
    std::string quoted(std::string_view line, std::size_t& pos, bool allowTab) {
        std::string out;
        // pos is at the opening quote, so the scan starts one character later and stops at the
        // first quote that is not escaped.
        std::size_t i = pos + 1;
        for (; i < line.size() && line[i] != '"'; ++i) {
            char c = line[i];
            if (c == '\\') {
                // Only a doubled backslash and backslash-quote are escapes. A backslash before
                // anything else, or at the end of the line, fails.
                if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) {
                    fail("unknown escape in a quoted text (only \\\\ and \\\" exist)");
                }
                c = line[++i];
            } else if (isControl(c) && !(allowTab && c == '\t')) {
                fail("control character in a quoted text");
            }
            out += c;
        }
        // Reaching the end of the line without a quote means the text was never closed.
        if (i >= line.size()) fail("missing closing quote");
        // pos ends just past the closing quote, where the caller looks for '=' or checks for
        // trailing text.
        pos = i + 1;
        return out;
    }

    std::uint32_t dword(std::string_view digits) {
        digits = trimmed(digits);
        // More than eight digits cannot fit in 32 bits, so they fail here, and "dword:" with
        // nothing after it fails too.
        if (digits.empty() || digits.size() > 8) fail("a dword needs 1 to 8 hexadecimal digits");
        std::uint32_t result = 0;
        for (char c : digits) {
            const int digit = hexDigit(c);
            if (digit < 0) fail("a dword needs 1 to 8 hexadecimal digits");
            result = (result << 4) | static_cast<std::uint32_t>(digit);
        }
        return result;
    }

    // Comma-separated byte pairs; a trailing backslash continues the list on the next line.
    std::vector<std::uint8_t> byteList(std::string_view first) {
        std::string list(trimmed(first));
        // A trailing backslash pulls in the next trimmed line. index_ advances with it so that
        // run() does not read that line again as a key or value. At end of file, index_ steps back
        // so that the error names the last line.
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            if (++index_ >= lines_.size()) {
                --index_;
                fail("the value continues past the end of the file");
            }
            list += trimmed(lines_[index_]);
        }
        std::vector<std::uint8_t> bytes;
        // An empty list gives no bytes; hex(1) reads that as an empty text and hex(4) rejects it.
        if (trimmed(list).empty()) return bytes;
        std::string_view rest = list;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view token = trimmed(rest.substr(0, comma));
            // Each trimmed token between commas must be exactly two hex digits, so a trailing
            // comma leaves an empty token and fails.
            if (token.size() != 2 || hexDigit(token[0]) < 0 || hexDigit(token[1]) < 0) {
                fail("malformed byte list (two hexadecimal digits per byte, comma-separated)");
            }
            bytes.push_back(
                static_cast<std::uint8_t>(hexDigit(token[0]) * 16 + hexDigit(token[1])));
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
        return bytes;
    }

    // hex(1): UTF-16LE, ending at the first NUL (the terminator).
    std::string utf16Text(const std::vector<std::uint8_t>& bytes) {
        // Bytes pair up low byte first. The first zero unit ends the text, and anything after it
        // is dropped.
        if (bytes.size() % 2 != 0) fail("a hex(1) text needs an even number of bytes");
        std::vector<std::uint16_t> units;
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            const auto unit = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (unit == 0) break;
            units.push_back(unit);
        }
        std::optional<std::string> text = utf16ToUtf8(units);
        // utf16ToUtf8 gives nullopt for an unpaired surrogate, which is reported here.
        if (!text) fail("a hex(1) text is not valid UTF-16");
        return std::move(*text);
    }

    std::vector<std::string_view> lines_;
    std::size_t index_ = 0;
    RegDocument document_;
    std::optional<std::size_t> currentKey_;
    std::unordered_map<std::string, std::size_t> keyIndex_;
    std::vector<std::unordered_map<std::string, std::size_t>> valueIndex_;
};

// A UTF-16LE file (after its byte order mark) as UTF-8.
std::string decodeUtf16File(std::string_view bytes) {
    // failAt counts the newlines decoded so far, so the error names the line where decoding
    // stopped.
    auto failAt = [](const std::string& text, std::string reason) {
        int line = 1;
        for (char c : text) line += c == '\n' ? 1 : 0;
        throw ParseFailure{{line, std::move(reason)}};
    };
    std::string out;
    std::vector<std::uint16_t> units;
    // Units are read in pairs, low byte first. An odd final byte is left out here and reported
    // only after the units decode.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(
            static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::vector<std::uint16_t> piece{units[i]};
        // A high surrogate is converted together with the unit after it, so a valid pair decodes
        // as one piece. A high surrogate in the last unit is converted alone and fails.
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) {
            piece.push_back(units[++i]);
        }
        std::optional<std::string> text = utf16ToUtf8(piece);
        if (!text) failAt(out, "the file is not valid UTF-16");
        out += *text;
    }
    // This comes after decoding, so an invalid unit earlier in the file is reported first.
    if (bytes.size() % 2 != 0) failAt(out, "a UTF-16 file with an odd number of bytes");
    return out;
}

// ---- Writer ----

std::string quote(std::string_view text) {
    // Escapes only backslash and quote, the two escapes that quoted() accepts, so quoted output
    // parses back to the same text.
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
    // Two lowercase digits and the terminator fill the three-byte buffer exactly.
    std::snprintf(buffer, sizeof buffer, "%02x", byte);
    return buffer;
}

// `prefix` is the value's name and '='; the bytes wrap as the registry editor writes them.
void writeHexText(std::string& out, const std::string& prefix, std::string_view text) {
    // The text is written as UTF-16LE plus a two-byte NUL terminator; utf16Text stops at that
    // terminator when the file is read back.
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t unit : utf8ToUtf16(text)) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    std::string line = prefix + "hex(1):";
    bool lineHasBytes = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every byte except the last carries its comma, so the list has no trailing comma for
        // byteList to reject.
        std::string piece = hexByte(bytes[i]) + (i + 1 < bytes.size() ? "," : "");
        // Before a byte would pass kWrapColumn, the line ends with a backslash and the next line
        // starts with two spaces. The first byte always stays on the prefix line, however long the
        // name is.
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

// ---- Model ----

RegValue RegValue::makeText(std::string name, std::string text) {
    // The dword is zero for a text value.
    return RegValue{std::move(name), RegValueKind::Text, std::move(text), 0};
}

RegValue RegValue::makeFlag(std::string name, std::uint32_t flag) {
    return RegValue{std::move(name), RegValueKind::Flag, {}, flag};
}

const RegValue* RegKey::findValue(std::string_view name) const {
    for (const RegValue& value : values) {
        if (equalsIgnoringAsciiCase(value.name, name)) return &value;
    }
    return nullptr;
}

// A match in any case keeps the stored spelling of the name and replaces only the kind and data.
void RegKey::setValue(RegValue value) {
    for (RegValue& old : values) {
        if (equalsIgnoringAsciiCase(old.name, value.name)) {
            value.name = old.name;
            old = std::move(value);
            return;
        }
    }
    values.push_back(std::move(value));
}

// Only the first value matching in any case is erased.
bool RegKey::removeValue(std::string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (equalsIgnoringAsciiCase(it->name, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

const RegKey* RegDocument::findKey(std::string_view path) const {
    for (const RegKey& key : keys) {
        if (equalsIgnoringAsciiCase(key.path, path)) return &key;
    }
    return nullptr;
}

RegKey* RegDocument::findKey(std::string_view path) {
    return const_cast<RegKey*>(std::as_const(*this).findKey(path));
}

bool RegDocument::hasKey(std::string_view path) const {
    // A path with no backslash is a root and is always present.
    if (path.find('\\') == std::string_view::npos) return true;  // a root
    for (const RegKey& key : keys) {
        if (equalsIgnoringAsciiCase(key.path, path)) return true;
        // A deeper key implies that this path exists. The backslash test keeps "A\Bx" from
        // counting as a child of "A\B".
        if (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
            startsWithIgnoringAsciiCase(key.path, path)) {
            return true;
        }
    }
    return false;
}

// Each missing ancestor below the root is added before the key itself, so a three-part path adds
// its two-part prefix first and never adds the root alone.
RegKey& RegDocument::ensureKey(std::string_view path) {
    std::size_t end = path.find('\\');
    while (end != std::string_view::npos) {
        end = path.find('\\', end + 1);
        const std::string_view prefix = path.substr(0, end);
        if (prefix.size() < path.size() && !findKey(prefix)) {
            keys.push_back(RegKey{std::string(prefix), {}});
        }
    }
    if (RegKey* key = findKey(path)) return *key;
    // The reference returned is into keys, so a later push_back can invalidate it.
    keys.push_back(RegKey{std::string(path), {}});
    return keys.back();
}

std::string RegParseError::describe() const {
    return "line " + std::to_string(line) + ": " + reason;
}

// ---- Parsing and writing ----

RegParseResult parseRegFile(std::string_view content) {
    RegParseResult result;
    try {
        std::string converted;
        // A UTF-8 byte order mark is dropped. FF FE marks a UTF-16LE file, which is decoded into
        // converted; converted must stay alive while content views it below.
        if (content.starts_with("\xEF\xBB\xBF")) {
            content.remove_prefix(3);
        } else if (content.starts_with("\xFF\xFE")) {
            converted = decodeUtf16File(content.substr(2));
            content = converted;
        }
        // The check runs before parsing, so Parser only sees valid UTF-8. The reported line counts
        // the newlines before the first bad byte.
        if (const std::size_t bad = firstInvalidUtf8(content); bad != std::string_view::npos) {
            int line = 1;
            for (std::size_t i = 0; i < bad; ++i) line += content[i] == '\n' ? 1 : 0;
            return {{}, RegParseError{line, "the text is not valid UTF-8"}};
        }
        // Parser keeps views into content, which stays valid until run() returns.
        result.document = Parser(content).run();
    } catch (const ParseFailure& failure) {
        // Any failure resets the document, so no partly parsed keys are returned with the error.
        result.document = {};
        result.error = failure.error;
    }
    return result;
}

std::string writeRegFile(const RegDocument& document) {
    std::string out(kHeader);
    out += "\n\n";
    for (const RegKey& key : document.keys) {
        out += "[" + key.path + "]\n";
        for (const RegValue& value : key.values) {
            // An empty name is written as '@', the default value, matching how valueLine reads it
            // back.
            const std::string prefix = (value.name.empty() ? "@" : quote(value.name)) + "=";
            if (value.kind == RegValueKind::Flag) {
                char digits[9];
                // A dword is written as eight lowercase hex digits, so 26 becomes dword:0000001a.
                std::snprintf(digits, sizeof digits, "%08x", value.flag);
                out += prefix + "dword:" + digits + "\n";
            } else if (hasControl(value.text)) {
                writeHexText(out, prefix, value.text);
            } else {
                out += prefix + quote(value.text) + "\n";
            }
        }
        // A blank line follows each key's values.
        out += "\n";
    }
    return out;
}

// ---- Port rules ----

std::string_view rootName(RegistryRoot root) {
    // Any root other than CurrentUser maps to HKEY_LOCAL_MACHINE.
    return root == RegistryRoot::CurrentUser ? kRootNames[0] : kRootNames[1];
}

std::optional<std::string> rootedKeyPath(RegistryRoot root, std::string_view relativePath) {
    // Only one leading and one trailing backslash are dropped. If an edge backslash is still left
    // after that, or a doubled backslash appears inside, the result is nullopt.
    if (relativePath.starts_with('\\')) relativePath.remove_prefix(1);
    if (relativePath.ends_with('\\')) relativePath.remove_suffix(1);
    std::string path(rootName(root));
    // An empty relative path gives the root name alone, such as "HKEY_CURRENT_USER"; "Software\X"
    // under CurrentUser gives "HKEY_CURRENT_USER\Software\X".
    if (relativePath.empty()) return path;
    if (hasControl(relativePath) || firstInvalidUtf8(relativePath) != std::string_view::npos) {
        return std::nullopt;
    }
    if (relativePath.starts_with('\\') || relativePath.ends_with('\\') ||
        relativePath.find("\\\\") != std::string_view::npos) {
        return std::nullopt;
    }
    return path + "\\" + std::string(relativePath);
}

// An empty result means the name is acceptable.
std::string invalidValueName(std::string_view name) {
    if (hasControl(name)) return "a value name cannot hold a control character";
    if (firstInvalidUtf8(name) != std::string_view::npos) return "the value name is not UTF-8";
    return {};
}

std::string invalidText(std::string_view text) {
    // NUL is rejected because hex(1) text stops at its first zero unit, so a NUL would cut the
    // text short when read back. Other control characters are allowed and are written as hex(1).
    if (text.find('\0') != std::string_view::npos) return "a text cannot hold a NUL character";
    if (firstInvalidUtf8(text) != std::string_view::npos) return "the text is not UTF-8";
    return {};
}

namespace {

const RegValue* findValueIn(const RegDocument& document, std::string_view keyPath,
                            std::string_view name) {
    // The result is null when the key or the value is missing, and both lookups ignore case.
    const RegKey* key = document.findKey(keyPath);
    return key ? key->findValue(name) : nullptr;
}

[[noreturn]] void throwWrongType(std::string_view keyPath, std::string_view name,
                                 const char* holds) {
    throw RegistryError("value \"" + std::string(name) + "\" of " + std::string(keyPath) +
                        " holds " + holds);
}

}  // namespace

std::optional<std::string> readTextValue(const RegDocument& document, std::string_view keyPath,
                                         std::string_view name) {
    const RegValue* value = findValueIn(document, keyPath, name);
    if (!value) return std::nullopt;
    // A missing value gives nullopt, but a value of the other kind throws RegistryError instead.
    if (value->kind != RegValueKind::Text) throwWrongType(keyPath, name, "a dword, not a text");
    return value->text;
}

std::optional<std::uint32_t> readFlagValue(const RegDocument& document, std::string_view keyPath,
                                           std::string_view name) {
    const RegValue* value = findValueIn(document, keyPath, name);
    if (!value) return std::nullopt;
    if (value->kind != RegValueKind::Flag) throwWrongType(keyPath, name, "a text, not a dword");
    return value->flag;
}

}  // namespace norvak::platform
