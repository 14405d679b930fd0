/*
 * Splits pppd option text into words in a single forward scan over the index i. The index is read
 * through peek(), which returns -1 at the end, so end of text needs no separate checks. Each round
 * first skips white space, comments and backslash-newlines, then builds one word. Within a word,
 * escapes are handled before quotes, and quotes before separators.
 */
#include "support/ppp_option_reader.h"

#include <cctype>

namespace norvak::test {

namespace {

bool isOctal(int c) {
    return c >= '0' && c <= '7';
}

int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::vector<std::string> readPppOptionWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // The cast to unsigned char keeps bytes above 127 non-negative, so they never collide with -1
    // and are valid for std::isspace.
    auto peek = [&]() -> int { return i < text.size() ? static_cast<unsigned char>(text[i]) : -1; };
    for (;;) {
        // White space and comments between words.
        while (peek() != -1) {
            int c = peek();
            if (c == '#') {
                while (peek() != -1 && peek() != '\n') ++i;
            } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
                i += 2;
            } else if (std::isspace(c)) {
                ++i;
            } else {
                break;
            }
        }
        if (peek() == -1) return words;
        std::string word;
        int quote = 0;
        while (peek() != -1) {
            int c = peek();
            if (c == '\\') {
                ++i;
                int e = peek();
                // A lone backslash at the end of the text is dropped and ends the word.
                if (e == -1) break;
                if (e == '\n') {
                    ++i;
                    continue;
                }
                switch (e) {
                    case 'a':
                        word += '\a';
                        ++i;
                        continue;
                    case 'b':
                        word += '\b';
                        ++i;
                        continue;
                    case 'f':
                        word += '\f';
                        ++i;
                        continue;
                    case 'n':
                        word += '\n';
                        ++i;
                        continue;
                    case 'r':
                        word += '\r';
                        ++i;
                        continue;
                    case 's':
                        word += ' ';
                        ++i;
                        continue;
                    case 't':
                        word += '\t';
                        ++i;
                        continue;
                    default:
                        break;
                }
                if (isOctal(e)) {
                    int value = 0;
                    // The first digit is e itself, still at i, so up to three digits are read:
                    // \101 gives 65. A larger value such as \777 (511) keeps only its low byte
                    // through the char cast.
                    for (int n = 0; n < 3 && isOctal(peek()); ++n, ++i)
                        value = value * 8 + (peek() - '0');
                    word += static_cast<char>(value);
                } else if (e == 'x') {
                    ++i;
                    int value = 0;
                    // After \x, up to two hex digits are read. With none, as in \xg, the byte is 0
                    // and g is then read as an ordinary character.
                    for (int n = 0; n < 2 && hexValue(peek()) >= 0; ++n, ++i)
                        value = value * 16 + hexValue(peek());
                    word += static_cast<char>(value);
                } else {
                    word += static_cast<char>(e);
                    ++i;
                }
                continue;
            }
            // Inside quotes every character but the matching quote is literal, white space and #
            // included, so "it's" keeps its apostrophe.
            if (quote) {
                if (c == quote)
                    quote = 0;
                else
                    word += static_cast<char>(c);
                ++i;
                continue;
            }
            if (c == '"' || c == '\'') {
                quote = c;
                ++i;
                continue;
            }
            // An unquoted # ends the word without being consumed, so the next round treats it as
            // the start of a comment.
            if (std::isspace(c) || c == '#') break;
            word += static_cast<char>(c);
            ++i;
        }
        // A word made only of quotes, such as "", is still pushed, as an empty string.
        words.push_back(word);
    }
}

}  // namespace norvak::test
