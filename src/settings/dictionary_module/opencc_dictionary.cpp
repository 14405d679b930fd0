// The dictionary module: the entries of an OpenCC dictionary (marisa format), for the
// Traditional Chinese texts. Built as libnorvak_dictionary.so and loaded with the first
// conversion, so that OpenCC and marisa are not loaded at every start of the program.
#include <opencc/Lexicon.hpp>
#include <opencc/MarisaDict.hpp>

#include <cstdio>

using DictionaryEntry = void (*)(void* context, const char* key, const char* value);

// Hands each entry's key and usual value to `entry`; false when the file is not a
// dictionary OpenCC can read, or reading it failed part-way.
extern "C" __attribute__((visibility("default"))) bool norvak_read_dictionary(std::FILE* file,
                                                                              DictionaryEntry entry,
                                                                              void* context) {
    try {
        const opencc::MarisaDictPtr dict = opencc::MarisaDict::NewFromFile(file);
        if (!dict) return false;
        const opencc::LexiconPtr lexicon = dict->GetLexicon();
        if (!lexicon) return false;
        for (const auto& item : *lexicon) {
            const std::string value = item->GetDefault();
            entry(context, item->Key().c_str(), value.c_str());
        }
        return true;
    } catch (...) {
        // OpenCC's and marisa's exceptions do not share a base; any of them means no map.
        return false;
    }
}
