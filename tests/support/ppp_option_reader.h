#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvak::test {

// The words of a pppd options file, read by the rules pppd documents for its option files
// and the C-style escapes its parser accepts: words split at white space; double or single
// quotes group a word's characters; a backslash escapes the next character, with \a \b \f
// \n \r \s \t, up to three octal digits and \x with up to two hex digits standing for
// bytes; "#" outside a word starts a comment to the end of the line; backslash-newline is
// ignored.
std::vector<std::string> readPppOptionWords(std::string_view text);

}  // namespace norvak::test
