#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

namespace norvak::settings {

// Values of ClientState::UiLanguage. 0 means no language was applied yet and reads like 1.
inline constexpr int kLanguageUnset = 0;
inline constexpr int kLanguageSimplified = 1;
inline constexpr int kLanguageEnglish = 2;
inline constexpr int kLanguageTraditional = 3;

// The application title; the Simplified one is also the title at program start.
inline constexpr std::string_view kSimplifiedTitle = "Norvak动态版 v2.0";
inline constexpr std::string_view kEnglishTitle = "Norvak ADSL Client v2.0";

// A user-visible text in its two stored wordings.
struct Wording {
    std::string_view chinese;
    std::string_view english;
};

// Simplified -> Traditional Chinese, one code point for one code point (UTF-8 in and out):
// the result always has as many code points as the text. Code points without a single
// Traditional form (Latin letters, digits, punctuation, shared characters) and bytes that
// are not valid UTF-8 are kept as they are. Without its dictionary the text comes back
// unchanged. Safe to call from any thread.
std::string ToTraditional(const std::string& text);

// The character dictionary ToTraditional reads (OpenCC's STCharacters.ocd2), and the
// Taiwan variants applied after it (TWVariants.ocd2 beside it: 啓 -> 啟, 爲 -> 為).
std::string traditionalDictionaryPath();
std::string traditionalVariantsPath();

// The wording for `uiLanguage`: 2 the English text, 3 ToTraditional of the Chinese text,
// any other value the Chinese text.
std::string PickWording(int uiLanguage, const std::string& chinese, const std::string& english);
std::string PickWording(int uiLanguage, const Wording& wording);

// The caption of the main and login windows and of every message box for `uiLanguage`.
std::string applicationTitle(int uiLanguage);

// Character table behind ToTraditional, read from an OpenCC character dictionary (.ocd2)
// and, when given, a variants dictionary applied to its result (and to the characters it
// leaves alone). Only entries whose key and first value are single code points are kept,
// so a text keeps its length. Immutable once loaded: conversions need no lock.
class TraditionalTable {
  public:
    // An empty table (converting nothing) when the file is missing or not a dictionary.
    // A variants file that cannot be read leaves the character table as it is.
    static TraditionalTable load(const std::string& dictionaryPath,
                                 const std::string& variantsPath = {});

    bool empty() const { return map_.empty(); }
    std::string convert(const std::string& text) const;

  private:
    std::unordered_map<char32_t, char32_t> map_;
};

}  // namespace norvak::settings
