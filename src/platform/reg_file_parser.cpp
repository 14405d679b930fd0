/*
 * Turns registry export content into a RegDocument. parseRegFile first handles the byte order
 * mark. A UTF-8 mark is dropped, and UTF-16LE content is converted to UTF-8. It then rejects
 * invalid UTF-8 and runs Parser, which splits the content into lines and reads them top to bottom:
 * the header, then key lines that select the current key, and value lines stored into that key.
 * Each error is thrown as ParseFailure with a 1-based line and caught in parseRegFile, so a result
 * holds either a document or an error with an empty document. Keys and values are matched through
 * lowercased indexes kept beside the document.
 */
#include "platform/reg_file_format.h"

#include <unordered_map>
#include <utility>

#include "platform/reg_file_text.h"
#include "util/strings.h"
#include "util/utf8.h"

namespace norvak::platform {

namespace {

using namespace regfile;
using util::equalsIgnoringAsciiCase;
using util::firstInvalidUtf8;
using util::startsWithIgnoringAsciiCase;
using util::utf16ToUtf8;

// Thrown by Parser::fail and by decodeUtf16File; it has a type of its own so that parseRegFile
// catches only parse errors.
struct ParseFailure {
    RegParseError error;
};

class Parser {
  public:
    // The lines are views into content, which must outlive the parser. Splitting always yields at
    // least one line, so lines_[0] exists in run.
    explicit Parser(std::string_view content) { splitLines(content); }

    RegDocument run() {
        bool blank = true;
        // Content made only of blanks, tabs and line breaks needs no header and parses to an empty
        // document.
        for (std::string_view line : lines_) blank = blank && trimmed(line).empty();
        if (blank) return {};
        if (trimmed(lines_[0]) != kHeader) {
            fail("the first line is not \"" + std::string(kHeader) + "\"");
        }
        // index_ is a member because byteList advances it over continuation lines, which this loop
        // then skips.
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            const std::string_view line = trimmed(lines_[index_]);
            // A ';' starts a comment only at the beginning of a trimmed line.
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

    // The reported line is index_ + 1, the line being read when the failure happens.
    [[noreturn]] void fail(std::string reason) const {
        throw ParseFailure{{static_cast<int>(index_) + 1, std::move(reason)}};
    }

  private:
    void splitLines(std::string_view content) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = content.find('\n', start);
            std::string_view line = content.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start);
            // Drops the CR of a CRLF ending so both endings give the same lines. Example:
            // "a\r\nb\n" gives "a", "b" and a final empty line.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.push_back(line);
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }

    void keyLine(std::string_view line) {
        // The trimmed line is not empty and starts with '[', so back() is valid; a lone '[' fails
        // here.
        if (line.back() != ']') fail("a key line must end with ']'");
        const std::string_view path = line.substr(1, line.size() - 2);
        // A leading '-' is the file's form for deleting a key, which the document cannot express.
        if (!path.empty() && path.front() == '-') fail("removing a key is not supported");
        checkKeyPath(path);
        // Paths are indexed lowercased, so a later [hkey_current_user\x] merges into an earlier
        // [HKEY_CURRENT_USER\X] and the first spelling is kept.
        const std::string lowered = util::asciiLowered(path);
        auto found = keyIndex_.find(lowered);
        if (found == keyIndex_.end()) {
            found = keyIndex_.emplace(lowered, document_.keys.size()).first;
            document_.keys.push_back(RegKey{std::string(path), {}});
            // valueIndex_ grows together with document_.keys, so both use the same index for a
            // key.
            valueIndex_.emplace_back();
        }
        currentKey_ = found->second;
    }

    void checkKeyPath(std::string_view path) {
        if (hasControl(path)) fail("control character in a key path");
        std::size_t start = 0;
        bool first = true;
        while (true) {
            const std::size_t end = path.find('\\', start);
            const std::string_view part = path.substr(start, end - start);
            // Catches an empty path, a leading or trailing backslash, and two backslashes in a
            // row.
            if (part.empty()) fail("empty key name in a key path");
            if (first) {
                bool known = false;
                // Only the first component must be one of the five root names, matched without
                // regard to ASCII case.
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
        // currentKey_ stays empty until the first key line.
        if (!currentKey_) fail("a value before any key");
        std::size_t pos = 0;
        std::string name;
        if (line.front() == '@') {
            pos = 1;
        } else {
            // Names reject tabs while texts accept them. A quoted empty name ends up with the same
            // empty name as '@'.
            name = quoted(line, pos, false);
        }
        std::string_view rest = trimmed(line.substr(pos));
        if (rest.empty() || rest.front() != '=') fail("'=' expected after the value name");
        rest = trimmed(rest.substr(1));

        RegValue value;
        value.name = std::move(name);
        if (!rest.empty() && rest.front() == '"') {
            std::size_t end = 0;
            value.text = quoted(rest, end, true);
            if (!trimmed(rest.substr(end)).empty()) fail("unexpected text after the value");
        } else if (startsWithIgnoringAsciiCase(rest, "dword:")) {
            value.kind = RegValueKind::Flag;
            value.flag = dword(rest.substr(6));
        } else if (startsWithIgnoringAsciiCase(rest, "hex(1):")) {
            value.text = utf16Text(byteList(rest.substr(7)));
        } else if (startsWithIgnoringAsciiCase(rest, "hex(4):")) {
            const std::vector<std::uint8_t> bytes = byteList(rest.substr(7));
            if (bytes.size() != 4) fail("a hex(4) value needs exactly 4 bytes");
            value.kind = RegValueKind::Flag;
            // Little-endian: hex(4):78,56,34,12 gives 0x12345678. The last byte is cast first
            // because the promoted int, shifted into its sign bit, would overflow.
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

    void store(RegValue value) {
        // A repeated name, matched without ASCII case, replaces the earlier value in its position
        // and keeps the first spelling. The kind may change, for example a dword replacing a text.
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
        // line[pos] is the opening quote. Example: for "a\"b"= at pos 0, the result is a"b and pos
        // ends at 6, on the '='.
        std::size_t i = pos + 1;
        for (; i < line.size() && line[i] != '"'; ++i) {
            char c = line[i];
            if (c == '\\') {
                // Any other backslash pair fails. The content was already checked as UTF-8, so no
                // encoding check is needed here.
                if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) {
                    fail("unknown escape in a quoted text (only \\\\ and \\\" exist)");
                }
                c = line[++i];
            } else if (isControl(c) && !(allowTab && c == '\t')) {
                fail("control character in a quoted text");
            }
            out += c;
        }
        if (i >= line.size()) fail("missing closing quote");
        pos = i + 1;
        return out;
    }

    std::uint32_t dword(std::string_view digits) {
        digits = trimmed(digits);
        // At most 8 digits keeps the result within 32 bits with no overflow check. Example:
        // dword:0000001f gives 31.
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
        // Each continuation line is trimmed and appended once the backslash is dropped, so
        // "01,02,\" followed by "  03" reads as 01,02,03.
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            // On overrun, index_ is stepped back so the error names the file's last line rather
            // than one past it.
            if (++index_ >= lines_.size()) {
                --index_;
                fail("the value continues past the end of the file");
            }
            list += trimmed(lines_[index_]);
        }
        std::vector<std::uint8_t> bytes;
        // An empty list is zero bytes. An empty hex(1) text is accepted, while an empty hex(4)
        // then fails its size check.
        if (trimmed(list).empty()) return bytes;
        std::string_view rest = list;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view token = trimmed(rest.substr(0, comma));
            // A trailing comma leaves an empty token and fails here.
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
        // Units are read low byte first, and reading stops at the first zero unit, so bytes after
        // it are ignored. Example: 61,00,00,00 gives "a".
        if (bytes.size() % 2 != 0) fail("a hex(1) text needs an even number of bytes");
        std::vector<std::uint16_t> units;
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            const auto unit = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8));
            if (unit == 0) break;
            units.push_back(unit);
        }
        std::optional<std::string> text = utf16ToUtf8(units);
        // The decoded text may hold control characters such as line breaks, which a quoted text
        // rejects.
        if (!text) fail("a hex(1) text is not valid UTF-16");
        return std::move(*text);
    }

    std::vector<std::string_view> lines_;
    // The line being read; fail also uses it for the line number.
    std::size_t index_ = 0;
    RegDocument document_;
    // Index into document_.keys of the key that value lines go to.
    std::optional<std::size_t> currentKey_;
    // Maps a lowercased key path to its index in document_.keys.
    std::unordered_map<std::string, std::size_t> keyIndex_;
    // One map per key, parallel to document_.keys, from a lowercased value name to its index in
    // that key's values.
    std::vector<std::unordered_map<std::string, std::size_t>> valueIndex_;
};

// A UTF-16LE file (after its byte order mark) as UTF-8.
std::string decodeUtf16File(std::string_view bytes) {
    // The line is one more than the line breaks decoded so far, since the failing piece is not yet
    // in the text.
    auto failAt = [](const std::string& text, std::string reason) {
        int line = 1;
        for (char c : text) line += c == '\n' ? 1 : 0;
        throw ParseFailure{{line, std::move(reason)}};
    };
    std::string out;
    std::vector<std::uint16_t> units;
    // A final odd byte is left out here and reported after decoding.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(
            static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                       (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::vector<std::uint16_t> piece{units[i]};
        if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) {
            piece.push_back(units[++i]);
        }
        std::optional<std::string> text = utf16ToUtf8(piece);
        if (!text) failAt(out, "the file is not valid UTF-16");
        out += *text;
    }
    // Checked after decoding, so an earlier invalid unit is reported first and the line counts the
    // whole text.
    if (bytes.size() % 2 != 0) failAt(out, "a UTF-16 file with an odd number of bytes");
    return out;
}

}  // namespace

RegParseResult parseRegFile(std::string_view content) {
    RegParseResult result;
    try {
        std::string converted;
        if (content.starts_with("\xEF\xBB\xBF")) {
            content.remove_prefix(3);
        } else if (content.starts_with("\xFF\xFE")) {
            // converted lives to the end of the try block, so content and the parser's line views
            // stay valid while parsing.
            converted = decodeUtf16File(content.substr(2));
            content = converted;
        }
        if (const std::size_t bad = firstInvalidUtf8(content); bad != std::string_view::npos) {
            int line = 1;
            // The line is 1 plus the line breaks before the first bad byte. They are counted in
            // the text left after the byte order mark was handled.
            for (std::size_t i = 0; i < bad; ++i) line += content[i] == '\n' ? 1 : 0;
            return {{}, RegParseError{line, "the text is not valid UTF-8"}};
        }
        result.document = Parser(content).run();
    } catch (const ParseFailure& failure) {
        // An error result always carries an empty document.
        result.document = {};
        result.error = failure.error;
    }
    return result;
}

}  // namespace norvak::platform
