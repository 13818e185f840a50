// Splitting text into full-text index words, with the filter hooks and the default stop words and
// character sets.

#include <cstdint>

#include "engine/storage/data_engine.h"
#include "engine/storage/locale_string_list.h"

namespace {

// Longer words are cut, so two words that share their first 61 bytes become one entry.
constexpr std::size_t kMaxWordLength = 61;
// Occurrence counts stop here instead of growing on.
constexpr std::uintptr_t kMaxCount = 65535;

const char* const kStopWords[] = {"A",   "AN",   "AND",  "BE",    "FOR",  "HOW", "IN",   "IS",
                                  "IT",  "OF",   "ON",   "OR",    "THAT", "THE", "THIS", "TO",
                                  "WAS", "WHAT", "WHEN", "WHICH", "WHY",  "WILL"};

// The word list's object slots carry plain numbers, a count or a position. They must not be
// dereferenced or freed as objects.
TObject* AsObject(std::uintptr_t value) {
    return reinterpret_cast<TObject*>(value);
}
std::uintptr_t AsNumber(TObject* object) {
    return reinterpret_cast<std::uintptr_t>(object);
}

} // namespace

TCharSet TDataEngine::GetDefaultTextIndexSpaceChars() {
    TCharSet set;
    // Starts at 1: byte 0 is in neither default set, so BuildWordList skips it without ending the
    // word.
    for (int c = 1; c <= 32; ++c)
        set.set(std::size_t(c));
    for (char c : AnsiString("*+,-./:;<=>\\`"))
        set.set(static_cast<Byte>(c));
    return set;
}

TCharSet TDataEngine::GetDefaultTextIndexIncludeChars() {
    TCharSet set;
    for (int c = '0'; c <= '9'; ++c)
        set.set(std::size_t(c));
    for (int c = 'A'; c <= 'Z'; ++c)
        set.set(std::size_t(c));
    for (int c = 'a'; c <= 'z'; ++c)
        set.set(std::size_t(c));
    set.set('_');
    // Bytes from 128 to 254 belong to words, so text outside ASCII is indexed; 255 is left out.
    for (int c = 128; c <= 254; ++c)
        set.set(std::size_t(c));
    return set;
}

void TDataEngine::GetDefaultTextIndexParams(TStrings& stopWords, TCharSet& spaceChars,
                                            TCharSet& includeChars) const {
    // The stop words are added to what the list already holds, while the two character sets are
    // replaced.
    for (const char* word : kStopWords)
        stopWords.Add(word);
    spaceChars = GetDefaultTextIndexSpaceChars();
    includeChars = GetDefaultTextIndexIncludeChars();
}

AnsiString TDataEngine::TextIndexFilter(const AnsiString& tableName, const AnsiString& fieldName,
                                        const AnsiString& text) {
    if (!fTextIndexFilter) return text;
    // The filter works on a copy, so text it had half changed before failing is thrown away with
    // it.
    AnsiString filtered = text;
    try {
        fTextIndexFilter(tableName, fieldName, filtered);
    } catch (...) {
        return text; // a failing filter never fails the indexing
    }
    return filtered;
}

bool TDataEngine::TextIndexTokenFilter(const AnsiString& tableName, const AnsiString& fieldName,
                                       const AnsiString& word) {
    if (!fTokenFilter) return true;
    bool include = true;
    try {
        fTokenFilter(tableName, fieldName, word, include);
    } catch (...) {
        // A failing filter keeps the word, even if it had already set include to false.
        return true;
    }
    return include;
}

// Fills the list with the distinct words and a number for each: how often it occurs, or the byte
// position where it first starts. With the default sets and no filter, "cat dog cat" gives cat 2
// and dog 1 when counting, otherwise cat 0 and dog 4.
void TDataEngine::BuildWordList(const AnsiString& tableName, const AnsiString& fieldName, const char* text,
                                Integer length, TLocaleStringList& list, const TCharSet& spaceChars,
                                const TCharSet& includeChars, bool countOccurrences, bool allowWildcard) {
    list.Clear();
    AnsiString word;
    Integer wordStart = -1;
    auto endWord = [&] {
        // Separators in a row, or at the start of the text, end no word.
        if (word.empty()) return;
        if (TextIndexTokenFilter(tableName, fieldName, word)) {
            int index;
            if (list.Find(word, index)) {
                if (countOccurrences) {
                    std::uintptr_t count = AsNumber(list.Objects(index));
                    if (count < kMaxCount) list.SetObjects(index, AsObject(count + 1));
                }
            } else {
                list.AddObject(word, AsObject(countOccurrences ? 1 : std::uintptr_t(wordStart)));
            }
        }
        word.clear();
        wordStart = -1;
    };
    for (Integer i = 0; i < length; ++i) {
        Byte c = static_cast<Byte>(text[i]);
        // The asterisk is a separator in the default set, so a search pattern has to claim it
        // before the sets are asked.
        bool wildcard = allowWildcard && c == '*';
        if (!spaceChars[c] || wildcard) {
            // A character in neither set is dropped without ending the word: with the default sets
            // "don't" becomes "dont".
            if (includeChars[c] || wildcard) {
                if (word.empty()) wordStart = i;
                // Characters past the limit are passed over, but the word lasts until the next
                // separator, so its tail does not become a word of its own.
                if (word.size() < kMaxWordLength) word += char(c);
            }
        } else {
            endWord();
        }
    }
    // The last word has no separator behind it.
    endWord();
}
