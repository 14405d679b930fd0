/*
 * Wraps iconv to convert whole strings between UTF-8 and either the build's reply code page or a
 * named charset. A conversion fails as a whole with nullopt; it never returns partial text.
 */
#include "util/text_codec.h"

#include <iconv.h>

#include "build_settings.h"

namespace norvak::util {

namespace {

std::optional<std::string> convert(const char* to, const char* from, const std::string& input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // The buffer holds four output bytes per input byte plus 16. If iconv runs out of room it
    // stops with input left, which counts as failure.
    std::string output(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    std::size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    bool ok = rc != static_cast<std::size_t>(-1) && inLeft == 0;
    // The call with no input flushes any final shift state into the output.
    if (ok) ok = iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::optional<std::string> decodeReply(const std::string& bytes) {
    return convert("UTF-8", build::kReplyCodePage, bytes);
}

std::optional<std::string> decodeCharset(const std::string& bytes, const std::string& charset) {
    // Pages often name the narrower Chinese sets; GB18030 reads them all.
    static constexpr const char* kWider[][2] = {
        {"gb2312", "GB18030"}, {"gbk", "GB18030"}, {"x-gbk", "GB18030"}, {"utf8", "UTF-8"}};
    std::string name = charset;
    for (const auto& pair : kWider)
        if (charset == pair[0]) name = pair[1];
    if (name.empty()) return std::nullopt;
    return convert("UTF-8", name.c_str(), bytes);
}

std::optional<std::string> encodeReply(const std::string& utf8) {
    return convert(build::kReplyCodePage, "UTF-8", utf8);
}

}  // namespace norvak::util
