/*
 * Classifies single characters, matches strings against wildcard patterns and handles string
 * lists. A match first turns the pattern into tokens, so that escapes are settled once, and then
 * walks value and tokens together. Nothing is kept between calls; the only object changed is the
 * list an entry is removed from.
 */
#include "engine/storage/wildcard.h"

#include <vector>

#include "engine/storage/os_layer.h"
#include "platform/rtl/ansi.h"
#include "platform/rtl/classes.h"

bool IsAlpha(char c) {
    // Where char is signed, bytes from 128 up are negative and would fail the range tests without
    // this cast. Byte 255 is not a letter here.
    const Byte b = static_cast<Byte>(c);
    return (b >= 'A' && b <= 'Z') || b == '_' || (b >= 'a' && b <= 'z') || (b >= 128 && b <= 254);
}

bool IsNumeric(char c) {
    return c >= '0' && c <= '9';
}

bool IsAlphaNumeric(char c) {
    return IsAlpha(c) || IsNumeric(c);
}

bool IsNonLeading(char c) {
    return c == '!' || c == '$' || c == '@';
}

bool IsSpace(char c) {
    switch (c) {
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '\\':
    case '`':
        return true;
    default:
        return false;
    }
}

namespace {

enum class TTokenKind { Star, Any, Literal };

struct TPatternToken {
    TTokenKind Kind;
    char Char;
};

std::vector<TPatternToken> TokenizePattern(const AnsiString& pattern, bool sql, const AnsiString& escape) {
    const char star = sql ? '%' : '*';
    std::vector<TPatternToken> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Tested before the wildcards, so an escaped wildcard becomes a literal. Only the first
        // character of escape counts, and one that ends the pattern stands for itself.
        if (!escape.empty() && c == escape[0] && i + 1 < pattern.size())
            tokens.push_back({TTokenKind::Literal, pattern[++i]});
        else if (c == star)
            tokens.push_back({TTokenKind::Star, c});
        else if (sql && c == '_')
            tokens.push_back({TTokenKind::Any, c});
        else
            tokens.push_back({TTokenKind::Literal, c});
    }
    return tokens;
}

} // namespace

bool MatchString(const AnsiString& value, const AnsiString& pattern, bool sqlWildcards,
                 const AnsiString& escape, bool caseSensitive) {
    const std::vector<TPatternToken> tokens = TokenizePattern(pattern, sqlWildcards, escape);
    auto same = [caseSensitive](char a, char b) {
        return caseSensitive ? a == b : AnsiUpperCase(a) == AnsiUpperCase(b);
    };
    // Every token but the star takes exactly one character, so remembering only the last star and
    // letting it take one more character on a mismatch finds a match whenever one exists.
    std::size_t v = 0, t = 0;
    std::size_t starToken = std::string::npos, starValue = 0;
    while (v < value.size()) {
        if (t < tokens.size() && tokens[t].Kind == TTokenKind::Star) {
            starToken = t++;
            starValue = v;
        } else if (t < tokens.size() &&
                   (tokens[t].Kind == TTokenKind::Any || same(tokens[t].Char, value[v]))) {
            ++t;
            ++v;
        } else if (starToken != std::string::npos) {
            // With value "abcb" and SQL pattern "%b", the b at index 1 matches but leaves c over,
            // so the star widens to take "ab", then "abc", and the last b matches.
            t = starToken + 1;
            v = ++starValue;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so an empty value matches "%" but not "_".
    while (t < tokens.size() && tokens[t].Kind == TTokenKind::Star)
        ++t;
    return t == tokens.size();
}

bool CompareTStrings(Cardinal locale, const TStrings* a, const TStrings* b) {
    // Two null lists are equal; a null list differs from an empty one.
    if (!a || !b) return !a && !b;
    if (a->Count() != b->Count()) return false;
    for (int i = 0; i < a->Count(); ++i)
        if (OSCompareStrings(locale, (*a)[i].c_str(), (*b)[i].c_str(), 0, true) != 0) return false;
    return true;
}

bool RemoveFromTStrings(const AnsiString& text, TStrings& list) {
    // Only the entry IndexOf finds goes; a further duplicate stays.
    const int index = list.IndexOf(text);
    if (index < 0) return false;
    list.Delete(index);
    return true;
}
