#include "settings/languages.h"

#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

#include "util/utf8.h"

namespace norvak::settings {
namespace {

// The single code point that `text` consists of, if it is exactly one.
std::optional<char32_t> singleCodePoint(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto decoded = util::decodeUtf8At(text, 0);
    if (!decoded || decoded->length != text.size()) return std::nullopt;
    return decoded->value;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// OpenCC leaks its header buffer when it refuses a file, so foreign files are turned away
// here. Leaves the file at its start.
bool hasDictionaryHeader(FILE* file) {
    constexpr std::string_view header = "OPENCC_MARISA_0.2.5";
    char start[header.size()];
    const bool matches = std::fread(start, 1, header.size(), file) == header.size() &&
                         std::string_view(start, header.size()) == header;
    return std::fseek(file, 0, SEEK_SET) == 0 && matches;
}

const TraditionalTable& sharedTable() {
    // Loaded once on first use; function-local statics are initialised thread-safely.
    static const TraditionalTable table =
        TraditionalTable::load(traditionalDictionaryPath(), traditionalVariantsPath());
    return table;
}

using CharacterMap = std::unordered_map<char32_t, char32_t>;

// The one-character entries of a dictionary; empty when it cannot be read.
CharacterMap readCharacterMap(const std::string& path) {
    CharacterMap map;
    try {
        // Opened here rather than by OpenCC so that the file is closed when loading throws.
        const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        if (!file || !hasDictionaryHeader(file.get())) return map;
        const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(file.get());
        if (!dict) return map;
        const opencc::LexiconPtr lexicon = dict->GetLexicon();
        if (!lexicon) return map;
        for (const auto& entry : *lexicon) {
            // A character with several forms takes the first, the usual one.
            const auto from = singleCodePoint(entry->Key());
            const auto to = singleCodePoint(entry->GetDefault());
            if (from && to && *from != *to) map.emplace(*from, *to);
        }
    } catch (...) {
        // OpenCC's and marisa's exceptions do not share a base; any of them means no map.
        map.clear();
    }
    return map;
}

}  // namespace

TraditionalTable TraditionalTable::load(const std::string& dictionaryPath,
                                        const std::string& variantsPath) {
    TraditionalTable table;
    table.map_ = readCharacterMap(dictionaryPath);
    if (table.map_.empty() || variantsPath.empty()) return table;
    const CharacterMap variants = readCharacterMap(variantsPath);
    // The variants step after the conversion: Simplified -> Traditional -> Taiwan form.
    for (auto& [from, to] : table.map_) {
        if (auto variant = variants.find(to); variant != variants.end()) to = variant->second;
    }
    for (const auto& [from, to] : variants) table.map_.try_emplace(from, to);
    std::erase_if(table.map_, [](const auto& entry) { return entry.first == entry.second; });
    return table;
}

std::string TraditionalTable::convert(const std::string& text) const {
    if (map_.empty()) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto decoded = util::decodeUtf8At(text, pos);
        if (!decoded) {
            out += text[pos++];  // not UTF-8: the byte passes through
            continue;
        }
        const auto found = map_.find(decoded->value);
        if (found == map_.end()) {
            out.append(text, pos, decoded->length);
        } else {
            util::appendUtf8(out, found->second);
        }
        pos += decoded->length;
    }
    return out;
}

std::string traditionalDictionaryPath() {
    return NORVAK_OPENCC_DICTIONARY;
}

std::string traditionalVariantsPath() {
    const std::string dictionary = traditionalDictionaryPath();
    const std::size_t slash = dictionary.rfind('/');
    return (slash == std::string::npos ? std::string() : dictionary.substr(0, slash + 1)) +
           "TWVariants.ocd2";
}

std::string ToTraditional(const std::string& text) {
    return sharedTable().convert(text);
}

std::string PickWording(int uiLanguage, const std::string& chinese, const std::string& english) {
    if (uiLanguage == kLanguageEnglish) return english;
    if (uiLanguage == kLanguageTraditional) return ToTraditional(chinese);
    return chinese;
}

std::string PickWording(int uiLanguage, const Wording& wording) {
    if (uiLanguage == kLanguageEnglish) return std::string(wording.english);
    if (uiLanguage == kLanguageTraditional) return ToTraditional(std::string(wording.chinese));
    return std::string(wording.chinese);
}

std::string applicationTitle(int uiLanguage) {
    return PickWording(uiLanguage, Wording{kSimplifiedTitle, kEnglishTitle});
}

}  // namespace norvak::settings
