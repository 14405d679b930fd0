/*
 * Byte-level string helpers: a split that drops empty pieces before separators and caps the piece
 * count, first-or-all substring replacement, trimming, and ASCII case comparisons. Case folding
 * always goes through asciiLower, so bytes outside A-Z, including every UTF-8 byte from 0x80 up,
 * compare exactly.
 */
#include "util/strings.h"

namespace norvak::util {

namespace {

// For "a||c" with "|", the match at 1 stores "a" and moves start to 2. The empty piece at 2 only
// moves start to 3, and the tail "c" fills slot 1. Pieces past N are dropped, and so is the tail
// once all N slots are full. An empty separator leaves the whole text in slot 0.
template <std::size_t N>
std::array<std::string, N> splitInto(const std::string& text, const std::string& separator) {
    std::array<std::string, N> out;
    std::size_t filled = 0;
    std::size_t start = 0;
    if (!separator.empty()) {
        for (std::size_t at = text.find(separator, start); at != std::string::npos;
             at = text.find(separator, start)) {
            if (at > start && filled < N) out[filled++] = text.substr(start, at - start);
            start = at + separator.size();
        }
    }
    if (filled < N) out[filled] = text.substr(start);
    return out;
}

std::size_t findFrom(const std::string& text, const std::string& what, std::size_t from,
                     bool ignoreCase) {
    if (!ignoreCase) return text.find(what, from);
    if (what.size() > text.size()) return std::string::npos;
    // The case-folding search is a plain scan that compares up to what.size() bytes at each start,
    // so its cost is text length times pattern length. A start past the end finds nothing.
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && asciiLower(text[i + k]) == asciiLower(what[k])) ++k;
        if (k == what.size()) return i;
    }
    return std::string::npos;
}

}  // namespace

SplitFiveResult splitFive(const std::string& text, const std::string& separator) {
    return splitInto<5>(text, separator);
}

SplitTenResult splitTen(const std::string& text, const std::string& separator) {
    return splitInto<10>(text, separator);
}

std::string replaceText(const std::string& text, const std::string& from, const std::string& to,
                        ReplaceOptions options) {
    // An empty pattern would match at every position without advancing start, so the text comes
    // back unchanged.
    if (from.empty()) return text;
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = findFrom(text, from, 0, options.ignoreCase); at != std::string::npos;
         at = findFrom(text, from, start, options.ignoreCase)) {
        result.append(text, start, at - start).append(to);
        // The scan resumes after the match and never sees inserted text, so matches do not
        // overlap: "aaa" with "aa" to "b", replacing all, gives "ba".
        start = at + from.size();
        if (!options.replaceAll) break;
    }
    return result.append(text, start, std::string::npos);
}

std::string trimmed(const std::string& text) {
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin])) ++begin;
    while (end > begin && isTrimmed(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string asciiLowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace norvak::util
