/*
 * Rewrites arbitrary HTML into a restricted subset in one forward pass, and also resolves link
 * addresses against a page and finds a page's declared character set. A Cutter walks the input
 * once. Text is escaped except for well-formed character references. Listed tags are rewritten
 * with only their allowed, checked attributes. The content of certain elements is skipped, and all
 * other tags are dropped while their text stays. A stack of open tags lets an end tag close
 * everything opened inside it, and lets the end of run close the rest, so the output is balanced.
 * Counters bound text, elements, depth, images and tables by SafeHtmlLimits.
 */
#include "util/safe_html.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "util/strings.h"

namespace norvak::util {

namespace {

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The HTML whitespace set, without vertical tab. It separates attributes, ends word runs and is
// trimmed from addresses.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// How an attribute's value is checked before it is kept.
enum class Value { url, number, colour, align, valign, face, text };

// Pairs an attribute name a tag may keep with the check its value must pass. Input names are
// matched to it without regard to ASCII case.
struct AttributeRule {
    std::string_view name;
    Value value;
};

// What a tag is to a table.
enum class TablePart { none, table, section, row, cell };

// Only exact lower-case names match, which is the form the rule table and findTag's lowered lookup
// use.
TablePart tablePartNamed(std::string_view name) {
    if (name == "table") return TablePart::table;
    if (name == "tbody" || name == "thead" || name == "tfoot") return TablePart::section;
    if (name == "tr") return TablePart::row;
    if (name == "td" || name == "th") return TablePart::cell;
    return TablePart::none;
}

// The table part is derived from the name once, when the rule is built, so the table bounds need
// no string comparisons per tag. Void tags take no end tag and never go on the open stack.
struct TagRule {
    TagRule(std::string_view name, bool isVoid, std::vector<AttributeRule> attributes)
        : name(name),
          isVoid(isVoid),
          attributes(std::move(attributes)),
          part(tablePartNamed(name)) {}
    std::string_view name;
    bool isVoid;
    std::vector<AttributeRule> attributes;
    TablePart part;
};

// Built on the first call and never changed afterwards. findTag's map keeps pointers into this
// vector, and the open stack does too. Only tags named here are ever written, and each tag's
// attributes are written in the order listed.
const std::vector<TagRule>& tagRules() {
    // kBlock is shared by div, p and h1 to h6.
    static const std::vector<AttributeRule> kBlock{{"align", Value::align}};
    static const std::vector<AttributeRule> kCell{
        {"align", Value::align},   {"valign", Value::valign},  {"width", Value::number},
        {"height", Value::number}, {"colspan", Value::number}, {"rowspan", Value::number},
        {"bgcolor", Value::colour}};
    static const std::vector<TagRule> kRules{
        {"a", false, {{"href", Value::url}, {"title", Value::text}}},
        {"b", false, {}},
        {"big", false, {}},
        {"blockquote", false, {}},
        {"br", true, {}},
        {"center", false, {}},
        {"div", false, kBlock},
        {"em", false, {}},
        {"font", false, {{"color", Value::colour}, {"size", Value::number}, {"face", Value::face}}},
        {"h1", false, kBlock},
        {"h2", false, kBlock},
        {"h3", false, kBlock},
        {"h4", false, kBlock},
        {"h5", false, kBlock},
        {"h6", false, kBlock},
        {"hr", true, {{"width", Value::number}}},
        {"i", false, {}},
        {"img",
         true,
         {{"src", Value::url},
          {"width", Value::number},
          {"height", Value::number},
          {"alt", Value::text},
          {"align", Value::align}}},
        {"li", false, {}},
        {"ol", false, {}},
        {"p", false, kBlock},
        {"pre", false, {}},
        {"s", false, {}},
        {"small", false, {}},
        {"span", false, {}},
        {"strong", false, {}},
        {"sub", false, {}},
        {"sup", false, {}},
        {"table",
         false,
         {{"width", Value::number},
          {"border", Value::number},
          {"cellpadding", Value::number},
          {"cellspacing", Value::number},
          {"bgcolor", Value::colour},
          {"align", Value::align}}},
        {"tbody", false, {}},
        {"td", false, kCell},
        {"tfoot", false, {}},
        {"th", false, kCell},
        {"thead", false, {}},
        {"tr",
         false,
         {{"align", Value::align}, {"valign", Value::valign}, {"bgcolor", Value::colour}}},
        {"u", false, {}},
        {"ul", false, {}},
    };
    return kRules;
}

// A tag name in lower case, in a buffer of its own: every name the rules know is short, so
// a longer one is no known name (empty). Lowered once, a name is compared with plain ==,
// which keeps pages of a few hundred thousand tags quick.
class LoweredName {
  public:
    explicit LoweredName(std::string_view name) {
        // A name longer than the 12-byte buffer leaves size_ at 0, like an empty name, so callers
        // treat it as unknown. Every name in the rules and in the dropped-content set fits.
        if (name.size() > sizeof buffer_) return;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            // Only ASCII A to Z are lowered; every other byte is copied as it is.
            buffer_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        size_ = name.size();
    }
    std::string_view view() const { return {buffer_, size_}; }

  private:
    char buffer_[12] = {};
    std::size_t size_ = 0;
};

const TagRule* findTag(std::string_view name) {
    // Built once, with keys that view the rule names themselves, so "TD" and "td" find the same
    // rule after lowering.
    static const std::unordered_map<std::string_view, const TagRule*> kByName = [] {
        std::unordered_map<std::string_view, const TagRule*> byName;
        for (const TagRule& rule : tagRules()) byName.emplace(rule.name, &rule);
        return byName;
    }();
    const LoweredName lowered(name);
    if (lowered.view().empty()) return nullptr;
    auto found = kByName.find(lowered.view());
    return found == kByName.end() ? nullptr : found->second;
}

// Elements whose whole content is dropped with them.
bool dropsContent(std::string_view name) {
    // Looked up lowered, as in findTag. An unknown element not in this set loses only its tags,
    // and its text stays.
    static const std::unordered_set<std::string_view> kNames{
        "script",   "style", "title", "textarea", "iframe",   "object",   "embed",  "applet",
        "noscript", "svg",   "math",  "template", "frameset", "noframes", "select", "xmp"};
    const LoweredName lowered(name);
    return !lowered.view().empty() && kNames.contains(lowered.view());
}

// Escapes the four characters that could end text or a double-quoted attribute. Bytes at 0x80 and
// above pass unchanged, so UTF-8 text survives.
void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // A byte such as 0x01 is dropped, while tab, newline, carriage return and form
                // feed are kept.
                if (static_cast<unsigned char>(c) < 0x20 && !isSpace(c)) break;  // control
                out.push_back(c);
        }
    }
}

// Length of a character reference at the start of `text` ("&amp;", "&#65;", "&#x41;"),
// or 0 when it is not one.
std::size_t entityLength(std::string_view text) {
    // Example: "&#x41;" is accepted with length 6. "&amp" has no ';', so it returns 0 and its '&'
    // is later written as "&amp;", giving "&amp;amp".
    if (text.size() < 3 || text[0] != '&') return 0;
    std::size_t i = 1;
    if (text[i] == '#') {
        ++i;
        bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        std::size_t start = i;
        // At most 7 digits or 12 name characters are read. A longer run has no ';' right after the
        // limit, so it is no reference.
        while (
            i < text.size() && i - start < 7 &&
            (isAsciiDigit(text[i]) || (hex && std::isxdigit(static_cast<unsigned char>(text[i])))))
            ++i;
        if (i == start) return 0;
    } else {
        std::size_t start = i;
        while (i < text.size() && i - start < 12 &&
               (isAsciiAlpha(text[i]) || isAsciiDigit(text[i])))
            ++i;
        if (i == start) return 0;
    }
    return i < text.size() && text[i] == ';' ? i + 1 : 0;
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isCellOrRow(const TagRule& rule) {
    return rule.part == TablePart::cell || rule.part == TablePart::row;
}

// U+200B: lets a line break where it stands, and shows nothing.
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

// Only "&amp;" is decoded, e.g. "a.php?x=1&amp;y=2" becomes "a.php?x=1&y=2". Any other reference
// stays as written.
std::string decodeBasicEntities(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 5) == "&amp;") {
            out.push_back('&');
            i += 4;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Returns the value to write, or an empty string, which startTag takes as a rejection. The caller
// still escapes the result.
std::string checkedValue(Value kind, std::string_view raw, std::string_view pageUrl,
                         const SafeHtmlLimits& limits) {
    std::string value(raw);
    // Empty or over-long values fail before any character is checked.
    auto allOf = [&](auto predicate, std::size_t maxLength) {
        if (value.empty() || value.size() > maxLength) return false;
        return std::all_of(value.begin(), value.end(), predicate);
    };
    switch (kind) {
        case Value::url:
            return resolveWebUrl(pageUrl, decodeBasicEntities(value), limits.maxUrlLength);
        case Value::number: {
            // Digits, optionally a percentage; sizes above a screen's are capped.
            bool percent = !value.empty() && value.back() == '%';
            if (percent) value.pop_back();
            if (!allOf([](char c) { return isAsciiDigit(c); }, 6)) return {};
            // At most six digits reach stol, so it cannot overflow. Examples: "99999" is written
            // as "4096", "150%" as "100%", and "007" as "7".
            long number = std::stol(value);
            number = std::min(number, percent ? 100L : 4096L);
            return std::to_string(number) + (percent ? "%" : "");
        }
        case Value::colour:
            // Letters, digits and '#' up to 20 characters, so "#ff0000" and "red" pass but
            // anything with a semicolon, parenthesis or space does not.
            return allOf([](char c) { return c == '#' || isAsciiAlpha(c) || isAsciiDigit(c); }, 20)
                       ? value
                       : std::string();
        case Value::align:
        case Value::valign: {
            static constexpr std::array<std::string_view, 7> kAligns{
                "left", "right", "center", "justify", "top", "middle", "bottom"};
            // The match ignores case and the lowered form is written, e.g. "CENTER" becomes
            // "center". The same list serves both align and valign.
            std::string low = asciiLowered(value);
            for (std::string_view a : kAligns)
                if (low == a) return low;
            return {};
        }
        case Value::face:
            return allOf(
                       [](char c) {
                           // Bytes at 0x80 and above are allowed so UTF-8 font names pass; quotes
                           // and semicolons are not.
                           return isAsciiAlpha(c) || isAsciiDigit(c) || c == ' ' || c == ',' ||
                                  c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
                       },
                       64)
                       ? value
                       : std::string();
        case Value::text:
            return value.substr(0, 200);  // escaped where the tag is written
    }
    return {};
}

// Views into the input, valid for as long as the input is, which covers one run.
struct Attribute {
    std::string_view name;
    std::string_view value;
};

// Holds the read position and all counters of one conversion; cutToSafeHtml makes a fresh one for
// each page.
class Cutter {
  public:
    Cutter(std::string_view html, std::string_view pageUrl, const SafeHtmlLimits& limits)
        : in_(html), pageUrl_(pageUrl), limits_(limits) {
        // Text beyond maxTextBytes is never copied, so a huge input does not size the reservation;
        // the extra 1024 bytes leave room for tags.
        out_.html.reserve(std::min<std::size_t>(html.size(), limits.maxTextBytes) + 1024);
    }

    // Dispatches on each '<' and stops once the text budget is spent, leaving the rest of the
    // input unread. The closing loop then writes end tags for every element still open, innermost
    // first.
    SafePage run() {
        while (pos_ < in_.size() && !full()) {
            if (in_[pos_] == '<')
                markup();
            else
                text();
        }
        while (!open_.empty()) closeTop();
        return std::move(out_);
    }

  private:
    bool full() const { return textBytes_ >= limits_.maxTextBytes; }

    // Copies text up to the next '<', but no more than the remaining budget. pos_ still moves to
    // the '<', so a cut run is skipped rather than resumed. Example: with 10 bytes left and a
    // 25-byte run, 10 bytes are kept, and full() then ends run.
    void text() {
        std::size_t end = in_.find('<', pos_);
        if (end == std::string_view::npos) end = in_.size();
        std::size_t room = limits_.maxTextBytes - textBytes_;
        std::size_t length = std::min(end - pos_, room);
        appendText(in_.substr(pos_, length));
        // textBytes_ counts input bytes, not the escaped output, which can be longer.
        textBytes_ += length;
        pos_ = end;
    }

    // Text content: character references kept, everything else escaped; a run without a
    // break opportunity longer than maxWordBytes gets one, at a character's start.
    void appendText(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            if (isSpace(text[i])) {
                wordBytes_ = 0;
                appendEscaped(out_.html, text.substr(i, 1));
                ++i;
                continue;
            }
            // The break is inserted only before a character's first byte. With maxWordBytes 40,
            // the 41st byte of a run gets U+200B before it, unless it continues a multi-byte
            // character; then the break waits for the next character's start.
            if (wordBytes_ >= limits_.maxWordBytes && !isContinuationByte(text[i])) {
                out_.html += kZeroWidthSpace;
                wordBytes_ = 0;
            }
            // A reference is copied whole and i jumps past it, so a break is never inserted inside
            // one.
            const std::size_t reference = text[i] == '&' ? entityLength(text.substr(i)) : 0;
            if (reference > 0)
                out_.html.append(text.substr(i, reference));
            else
                appendEscaped(out_.html, text.substr(i, 1));
            const std::size_t length = std::max<std::size_t>(reference, 1);
            wordBytes_ += length;
            i += length;
        }
    }

    // Where a dropped table tag stood, the texts it kept apart stay apart.
    void separate() {
        // Adds at most one space, and none at the start of the output, so a series of dropped
        // table tags does not pile up spaces. The space is a break opportunity, hence the reset.
        if (!out_.html.empty() && out_.html.back() != ' ') out_.html += ' ';
        wordBytes_ = 0;
    }

    void markup() {
        std::string_view rest = in_.substr(pos_);
        // An unclosed comment swallows the rest of the input.
        if (rest.starts_with("<!--")) {
            std::size_t end = in_.find("-->", pos_ + 4);
            pos_ = end == std::string_view::npos ? in_.size() : end + 3;
            return;
        }
        // Declarations and processing instructions such as "<!DOCTYPE" or "<?xml" are skipped to
        // the next '>'.
        if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
            skipPast('>');
            return;
        }
        if (rest.size() >= 2 && rest[1] == '/') {
            closeTag();
            return;
        }
        if (rest.size() >= 2 && isAsciiAlpha(rest[1])) {
            startTag();
            return;
        }
        // Any other '<', including one at the very end of the input, is written as "&lt;" and
        // counts as one byte of text.
        appendText("<");  // a lone "<" is text
        ++textBytes_;
        ++pos_;
    }

    void skipPast(char c) {
        std::size_t end = in_.find(c, pos_);
        // With no c ahead, pos_ goes to the end, which ends run.
        pos_ = end == std::string_view::npos ? in_.size() : end + 1;
    }

    std::string_view readName() {
        std::size_t start = pos_;
        // The name may be empty, as in "</ >", and an empty name then matches no rule.
        while (pos_ < in_.size() && (isAsciiAlpha(in_[pos_]) || isAsciiDigit(in_[pos_]) ||
                                     in_[pos_] == '-' || in_[pos_] == ':' || in_[pos_] == '_'))
            ++pos_;
        return in_.substr(start, pos_ - start);
    }

    // Reads the attributes up to the end of the tag; false when the page ends first.
    bool readAttributes(std::vector<Attribute>& attributes) {
        // Returns false for an unterminated tag or quoted value. '/' between attributes is
        // skipped, so "<br/>" reads as a plain br. Only the first 32 attributes are kept, but all
        // are read so that the tag's end is found.
        while (pos_ < in_.size()) {
            while (pos_ < in_.size() && (isSpace(in_[pos_]) || in_[pos_] == '/')) ++pos_;
            if (pos_ >= in_.size()) return false;
            if (in_[pos_] == '>') {
                ++pos_;
                return true;
            }
            std::size_t start = pos_;
            while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '>' &&
                   in_[pos_] != '=' && in_[pos_] != '/')
                ++pos_;
            // A character such as '=' with no name before it becomes a one-character name, so the
            // loop always advances.
            if (pos_ == start) ++pos_;  // a stray character
            std::string_view name = in_.substr(start, pos_ - start);
            while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
            std::string_view value;
            if (pos_ < in_.size() && in_[pos_] == '=') {
                ++pos_;
                while (pos_ < in_.size() && isSpace(in_[pos_])) ++pos_;
                if (pos_ < in_.size() && (in_[pos_] == '"' || in_[pos_] == '\'')) {
                    char quote = in_[pos_++];
                    std::size_t end = in_.find(quote, pos_);
                    if (end == std::string_view::npos) return false;
                    value = in_.substr(pos_, end - pos_);
                    pos_ = end + 1;
                } else {
                    std::size_t vstart = pos_;
                    while (pos_ < in_.size() && !isSpace(in_[pos_]) && in_[pos_] != '>') ++pos_;
                    value = in_.substr(vstart, pos_ - vstart);
                }
            }
            if (attributes.size() < 32) attributes.push_back({name, value});
        }
        return false;
    }

    // The whole tag is read first, so pos_ is past it whatever is decided next. The element limit,
    // the table bounds, the implied end tags and the depth limit can each drop the tag while its
    // text remains.
    void startTag() {
        ++pos_;  // "<"
        std::string_view name = readName();
        std::vector<Attribute> attributes;
        if (!readAttributes(attributes)) {
            // An unterminated tag ends the conversion, and nothing after it is written.
            pos_ = in_.size();
            return;
        }
        // No allowed tag drops its content: one lookup for the usual tags.
        const TagRule* rule = findTag(name);
        if (!rule && dropsContent(name)) {
            skipContentOf(name);
            return;
        }
        // Beyond maxElements, tags are dropped but their text still flows through.
        if (!rule || elements_ >= limits_.maxElements) return;
        if (!keepTableTag(*rule)) return;
        if (!rule->isVoid) {
            closeImplied(*rule);
            // Checked after closeImplied because closing an open cell lowers openCells_: a new td
            // inside an open td first closes it, and is only then measured.
            if (!keepTableTagAt(*rule)) return;
            // A start tag dropped at maxDepth leaves no stack entry, so its end tag later finds no
            // match and writes nothing.
            if (open_.size() >= limits_.maxDepth) return;
        }
        std::string tag = "<" + std::string(rule->name);
        // Each allowed attribute is written at most once. The first input attribute of that name
        // decides, and if its value fails the check, later duplicates are not tried.
        for (const AttributeRule& allowed : rule->attributes) {
            for (const Attribute& attribute : attributes) {
                if (!equalsIgnoringAsciiCase(attribute.name, allowed.name)) continue;
                std::string value = checkedValue(allowed.value, attribute.value, pageUrl_, limits_);
                if (value.empty()) break;
                // Only an img's src goes through keepImage. When a new address would exceed
                // maxImages, the whole img is dropped; an address already listed costs nothing.
                if (allowed.value == Value::url && rule->name == "img" && !keepImage(value))
                    return;  // over the image limit: the image is dropped
                tag += " " + std::string(allowed.name) + "=\"";
                appendEscaped(tag, value);
                tag += "\"";
                break;
            }
        }
        // An img without an accepted src is not written at all.
        if (rule->name == "img" && tag.find(" src=\"") == std::string::npos) return;
        tag += ">";
        out_.html += tag;
        ++elements_;
        // tableParts_ counts every row and cell written over the whole page and never goes down.
        if (isCellOrRow(*rule)) ++tableParts_;
        if (!rule->isVoid) push(*rule);
    }

    // Tables nested no deeper than maxNestedTables, and no more rows and cells than
    // maxTableParts: a table tag beyond them is dropped, and the content it held joins the
    // cell around it. Checked before the tags that an opening tag implies are closed.
    bool keepTableTag(const TagRule& rule) {
        // Example with maxNestedTables 2: a third nested table raises droppedTables_ to 1. While
        // it is above zero, every row, cell and section tag is dropped as well, until the matching
        // end tag lowers it in dropsEndTag.
        const bool cellOrRow = isCellOrRow(rule);
        if (rule.part == TablePart::table) {
            if (tableLevel() < limits_.maxNestedTables) return true;
            ++droppedTables_;
        } else if (rule.part == TablePart::none ||
                   (droppedTables_ == 0 && (!cellOrRow || tableParts_ < limits_.maxTableParts))) {
            return true;
        }
        separate();
        return false;
    }

    // After the implied end tags: a row or cell would not open a table level of its own
    // beyond the bound (cells outside a table make one).
    bool keepTableTagAt(const TagRule& rule) {
        // Only rows and cells are measured here, against the open cells, since a cell opened
        // outside any table counts as a table level of its own.
        if (!isCellOrRow(rule) || openCells_ < limits_.maxNestedTables) return true;
        separate();
        return false;
    }

    // How many tables the page is inside here: its open tables, or its open cells where
    // a cell stands outside a table of its own.
    std::size_t tableLevel() const { return std::max(openTables_, openCells_); }

    void push(const TagRule& rule) {
        open_.push_back(&rule);
        count(rule, 1);
    }
    // Only tables and cells change a level; rows and sections change neither.
    void count(const TagRule& rule, int change) {
        if (rule.part == TablePart::table)
            openTables_ += static_cast<std::size_t>(change);
        else if (rule.part == TablePart::cell)
            openCells_ += static_cast<std::size_t>(change);
    }

    // End tags of dropped table tags are dropped with them.
    bool dropsEndTag(const TagRule& rule) {
        // Each dropped table's end tag is swallowed once and separates text as its start did. Once
        // the part limit is reached, all row and cell end tags are swallowed. Cells still open are
        // then closed by an enclosing end tag or at the end of run.
        if (rule.part == TablePart::table && droppedTables_ > 0) {
            --droppedTables_;
            separate();
            return true;
        }
        const bool cellOrRow = isCellOrRow(rule);
        return (droppedTables_ > 0 && (cellOrRow || rule.part == TablePart::section)) ||
               (cellOrRow && tableParts_ >= limits_.maxTableParts);
    }

    bool keepImage(const std::string& url) {
        // out_.images holds each distinct address once, in the order first seen.
        if (std::find(out_.images.begin(), out_.images.end(), url) != out_.images.end())
            return true;
        if (out_.images.size() >= limits_.maxImages) return false;
        out_.images.push_back(url);
        return true;
    }

    // The end tags an opening tag implies (a new cell closes the open cell, a new row the
    // open row, a list item or paragraph the open one), so that unclosed pages stay flat.
    void closeImplied(const TagRule& rule) {
        // Example: "<tr><td>a<td>b<tr><td>c" writes "</td>" before the second td, and "</td></tr>"
        // before the second tr.
        auto topIs = [&](TablePart part) { return !open_.empty() && open_.back()->part == part; };
        if (isCellOrRow(rule)) {
            while (topIs(TablePart::cell)) closeTop();
            if (rule.part == TablePart::row && topIs(TablePart::row)) closeTop();
        } else if ((rule.name == "li" || rule.name == "p") && !open_.empty() &&
                   open_.back() == &rule) {
            closeTop();
        }
    }

    // Looks for the next "</" followed by the element's name, ignoring case, and skips past its
    // '>'. With no such end tag, the rest of the input is dropped.
    void skipContentOf(std::string_view name) {
        // Linear: each "<" is looked at once.
        while (pos_ < in_.size()) {
            std::size_t lt = in_.find("</", pos_);
            if (lt == std::string_view::npos) {
                pos_ = in_.size();
                return;
            }
            pos_ = lt + 2;
            if (equalsIgnoringAsciiCase(in_.substr(pos_, name.size()), name)) {
                skipPast('>');
                return;
            }
        }
    }

    void closeTag() {
        pos_ += 2;  // "</"
        std::string_view name = readName();
        // pos_ moves past the end tag before any decision, so unknown, void and swallowed end tags
        // simply disappear.
        skipPast('>');
        const TagRule* rule = findTag(name);
        if (!rule || rule->isVoid || dropsEndTag(*rule)) return;
        // The nearest open element of that rule is found from the top, and it is closed together
        // with everything opened inside it, e.g. "<b><i>x</b>" writes "</i></b>".
        auto it = std::find(open_.rbegin(), open_.rend(), rule);
        if (it == open_.rend()) return;  // nothing to close
        std::size_t depth = static_cast<std::size_t>(open_.rend() - it);
        while (open_.size() >= depth) closeTop();
    }

    // Keeps openTables_ and openCells_ in step with the stack. Every caller checks first that the
    // stack is not empty.
    void closeTop() {
        out_.html += "</" + std::string(open_.back()->name) + ">";
        count(*open_.back(), -1);
        open_.pop_back();
    }

    std::string_view in_;
    std::string_view pageUrl_;
    const SafeHtmlLimits& limits_;
    std::size_t pos_ = 0;
    // Input bytes of text consumed, compared with maxTextBytes; lone '<' characters count too.
    std::size_t textBytes_ = 0;
    std::size_t wordBytes_ = 0;  // text since the last break opportunity
    std::size_t elements_ = 0;
    std::size_t tableParts_ = 0;
    std::size_t droppedTables_ = 0;  // opened beyond the nesting bound, not closed yet
    std::size_t openTables_ = 0;
    std::size_t openCells_ = 0;  // td and th
    // Points into the static rule vector, so the entries stay valid for the whole program.
    std::vector<const TagRule*> open_;
    SafePage out_;
};

bool webScheme(std::string_view scheme) {
    return equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "https");
}

// "scheme://authority" of an absolute http(s) URL, and where its path starts.
bool splitOrigin(std::string_view url, std::string_view& origin, std::size_t& pathStart) {
    // The origin runs from the scheme through the host and any port, up to the first '/', '?' or
    // '#' after "://". A scheme other than http or https, or an empty host, fails.
    std::size_t colon = url.find("://");
    if (colon == std::string_view::npos || !webScheme(url.substr(0, colon))) return false;
    std::size_t hostStart = colon + 3;
    std::size_t end = url.find_first_of("/?#", hostStart);
    if (end == std::string_view::npos) end = url.size();
    if (end == hostStart) return false;  // no host
    origin = url.substr(0, end);
    pathStart = end;
    return true;
}

// Any whitespace, control byte, DEL, quote, angle bracket, backslash or backtick makes the address
// refused rather than altered; bytes above 0x7F pass.
bool cleanUrlText(std::string_view text) {
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
            c == '`')
            return false;
    }
    return true;
}

}  // namespace

// After trimming, an address with its own scheme is kept as it is. Otherwise it is built from the
// base: "//" takes the base's scheme, "/" its origin, "?" its path, and a plain name the base's
// directory up to its last '/'. Every result must be an http or https address with a host, within
// maxLength, or the call returns empty.
std::string resolveWebUrl(std::string_view base, std::string_view reference,
                          std::size_t maxLength) {
    while (!reference.empty() && isSpace(reference.front())) reference.remove_prefix(1);
    while (!reference.empty() && isSpace(reference.back())) reference.remove_suffix(1);
    if (reference.empty() || reference.size() > maxLength || !cleanUrlText(reference)) return {};
    std::string result;
    std::size_t schemeEnd = reference.find(':');
    std::size_t firstDelimiter = reference.find_first_of("/?#");
    // A ':' ends a scheme only when it comes before any '/', '?' or '#' and the text starts with a
    // letter, so "a/b:c" is relative.
    bool hasScheme = schemeEnd != std::string_view::npos && schemeEnd > 0 &&
                     (firstDelimiter == std::string_view::npos || schemeEnd < firstDelimiter) &&
                     isAsciiAlpha(reference[0]);
    std::string_view origin;
    std::size_t pathStart = 0;
    if (hasScheme) {
        result = std::string(reference);
    } else {
        // A relative reference needs a base that is itself an http or https address with a host.
        if (!cleanUrlText(base) || !splitOrigin(base, origin, pathStart)) return {};
        if (reference.starts_with("//")) {
            // The base keeps its scheme and colon, and the reference supplies "//" and the host.
            result = std::string(base.substr(0, base.find(':') + 1)) + std::string(reference);
        } else if (reference.front() == '/') {
            result = std::string(origin) + std::string(reference);
        } else if (reference.front() == '#') {
            return {};  // a place in this page: nothing to fetch or open
        } else {
            // The base's query and fragment are cut off before its directory is taken. Example: a
            // base path "/d/p.html?x" with reference "img.png" gives the origin plus "/d/img.png".
            // Dot segments stay as written.
            std::string_view path = base.substr(pathStart);
            path = path.substr(0, path.find_first_of("?#"));
            if (reference.front() == '?') {
                result = std::string(origin) + std::string(path.empty() ? "/" : path) +
                         std::string(reference);
            } else {
                std::size_t slash = path.rfind('/');
                std::string directory =
                    slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
                result = std::string(origin) + directory + std::string(reference);
            }
        }
    }
    // This final check also refuses an address that has its own scheme when that scheme is not
    // http or https.
    if (result.size() > maxLength || !splitOrigin(result, origin, pathStart)) return {};
    // The host part holds no user information (which hides the real host from readers).
    if (origin.find('@') != std::string_view::npos) return {};
    return result;
}

// Looks first in the Content-Type header, then in meta tags within the first 4096 bytes of the
// page, both in lower case. Returns the name in lower case, or empty when neither holds a usable
// one.
std::string declaredCharset(std::string_view contentType, std::string_view page) {
    // A name must start with a letter or digit, hold only letters, digits, '-', '_', '.' or ':',
    // be at most 40 characters, and be followed by the end of text or a delimiter.
    auto charsetAfter = [](std::string_view text, std::size_t at) -> std::string {
        at += 7;  // "charset"
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at >= text.size() || text[at] != '=') return {};
        ++at;
        while (at < text.size() && (isSpace(text[at]) || text[at] == '"' || text[at] == '\'')) ++at;
        std::size_t start = at;
        while (at < text.size() &&
               (isAsciiAlpha(text[at]) || isAsciiDigit(text[at]) || text[at] == '-' ||
                text[at] == '_' || text[at] == '.' || text[at] == ':'))
            ++at;
        if (at == start || at - start > 40 ||
            !(isAsciiAlpha(text[start]) || isAsciiDigit(text[start])))
            return {};
        // The name ends the value: "utf-8//TRANSLIT" or "../x" are no charset names.
        if (at < text.size() && !isSpace(text[at]) && text[at] != ';' && text[at] != '"' &&
            text[at] != '\'' && text[at] != '>' && text[at] != ',' && text[at] != '/')
            return {};
        // A name directly before "/>" still passes.
        if (at + 1 < text.size() && text[at] == '/' && text[at + 1] != '>') return {};
        return asciiLowered(text.substr(start, at - start));
    };
    std::string header = asciiLowered(contentType);
    // A header without a usable name falls through to the page's meta tags.
    if (std::size_t at = header.find("charset"); at != std::string::npos) {
        std::string name = charsetAfter(header, at);
        if (!name.empty()) return name;
    }
    // The declaration must come early in the page.
    std::string head = asciiLowered(page.substr(0, std::min<std::size_t>(page.size(), 4096)));
    // Every meta tag in the first 4096 bytes is tried in order and the first valid name wins. A
    // tag not closed within that window ends the search.
    for (std::size_t meta = head.find("<meta"); meta != std::string::npos;
         meta = head.find("<meta", meta + 5)) {
        std::size_t end = head.find('>', meta);
        if (end == std::string::npos) break;
        std::string_view tag = std::string_view(head).substr(meta, end - meta);
        if (std::size_t at = tag.find("charset"); at != std::string_view::npos) {
            std::string name = charsetAfter(tag, at);
            if (!name.empty()) return name;
        }
    }
    return {};
}

SafePage cutToSafeHtml(std::string_view html, std::string_view pageUrl,
                       const SafeHtmlLimits& limits) {
    // A fresh Cutter per call. It keeps a reference to limits, which lives until run returns here.
    return Cutter(html, pageUrl, limits).run();
}

}  // namespace norvak::util
