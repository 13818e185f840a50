// Text helpers: parts around separators, slashes, trimming, column layout and list conversions.

#include "foundation/fn_text.h"

#include "foundation/cc.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/ansi.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

namespace {

// An empty separator counts as not found. Plain find would report a match at from, and the callers
// would then cut the text there instead of taking their not-found path.
std::size_t Find(const AnsiString& s, const AnsiString& sep, std::size_t from = 0) {
    if (sep.empty()) return AnsiString::npos;
    return s.find(sep, from);
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The lines of a text as a string list splits them (CR LF, CR or LF; a final break adds no line).
std::vector<AnsiString> SplitLines(const AnsiString& text) {
    // Going through TStringList keeps the line rules here the same as those of the string lists
    // that the callers fill.
    TStringList list;
    list.SetText(text);
    std::vector<AnsiString> lines;
    lines.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

AnsiString TrimControlsRight(const AnsiString& s) {
    return TrimRight(s);
}

// Only the first tab is replaced; later ones stay in the line. With width 5, "ab", tab, "c"
// becomes "ab   c". A first column of width or more characters gets no padding, so the two parts
// then join directly.
AnsiString ReplaceTabInLine(const AnsiString& line, int width) {
    const std::size_t tab = line.find('\t');
    if (tab == AnsiString::npos) return line;
    // A tab that ends the line has no second column to align, so it is dropped without padding.
    if (tab + 1 == line.size()) return line.substr(0, tab);
    return AlignString(line.substr(0, tab), width, jaLeft, ' ') + line.substr(tab + 1);
}

} // namespace

// ---- Parts of a text ----

AnsiString GetBefore(const AnsiString& s, const AnsiString& sep) {
    // Without the separator the whole text is the answer; GetBefor differs in just this case and
    // gives an empty text.
    const std::size_t p = Find(s, sep);
    return p == AnsiString::npos ? s : s.substr(0, p);
}

AnsiString GetBefore(const AnsiString& s, char sep) {
    return GetBefore(s, AnsiString(1, sep));
}

AnsiString GetBefor(const AnsiString& s, const AnsiString& sep) {
    const std::size_t p = Find(s, sep);
    return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString GetBefor(const AnsiString& s, char sep) {
    return GetBefor(s, AnsiString(1, sep));
}

AnsiString GetAfter(const AnsiString& s, const AnsiString& sep) {
    const std::size_t p = Find(s, sep);
    return p == AnsiString::npos ? AnsiString() : s.substr(p + sep.size());
}

AnsiString GetAfter(const AnsiString& s, char sep) {
    return GetAfter(s, AnsiString(1, sep));
}

// The search for second starts behind first, so both may be the same: "a|b|c" with "|" twice gives
// "b". An empty text can mean a missing separator as well as nothing between the two.
AnsiString GetBetween(const AnsiString& s, const AnsiString& first, const AnsiString& second) {
    const std::size_t p = Find(s, first);
    if (p == AnsiString::npos) return AnsiString();
    const std::size_t start = p + first.size();
    const std::size_t q = Find(s, second, start);
    if (q == AnsiString::npos) return AnsiString();
    return s.substr(start, q - start);
}

AnsiString GetBetween(const AnsiString& s, char first, char second) {
    return GetBetween(s, AnsiString(1, first), AnsiString(1, second));
}

// Both separators stay and only the text between them is exchanged. If either is missing, s is
// left unchanged.
void SetBetween(AnsiString& s, const AnsiString& value, const AnsiString& first, const AnsiString& second) {
    const std::size_t p = Find(s, first);
    if (p == AnsiString::npos) return;
    const std::size_t start = p + first.size();
    const std::size_t q = Find(s, second, start);
    if (q == AnsiString::npos) return;
    s.replace(start, q - start, value);
}

// ---- Slashes ----

AnsiString AddSlash(const AnsiString& s) {
    // Either kind of slash at the end is enough. An empty text passes this test and comes back as
    // "/".
    if (!s.empty() && (s.back() == '/' || s.back() == '\\')) return s;
    // A network name ("\\host\share") keeps the separators it is written with.
    const bool network = s.size() > 1 && s[0] == '\\' && s[1] == '\\';
    return s + (network ? '\\' : '/');
}

// At most one slash goes: "a//" becomes "a/", and a lone "/" becomes empty.
AnsiString DelSlash(const AnsiString& s) {
    if (!s.empty() && (s.back() == '\\' || s.back() == '/')) return s.substr(0, s.size() - 1);
    return s;
}

AnsiString DelFirstSlash(const AnsiString& s) {
    if (!s.empty() && (s.front() == '\\' || s.front() == '/')) return s.substr(1);
    return s;
}

// Unlike AddSlash, only "/" counts as already present, and "/" is added even to a network name.
AnsiString AddForwardSlash(const AnsiString& s) {
    if (!s.empty() && s.back() == '/') return s;
    return s + '/';
}

// ---- Trimming given characters ----

AnsiString TrimLeft(const AnsiString& s, char c1, char c2) {
    // c1 and c2 form a set, so they may be mixed in any order and number; the one-character
    // overloads pass the same character twice.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == c1 || s[i] == c2))
        ++i;
    return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s, char c1, char c2) {
    std::size_t n = s.size();
    while (n > 0 && (s[n - 1] == c1 || s[n - 1] == c2))
        --n;
    return s.substr(0, n);
}

AnsiString Trim(const AnsiString& s, char c1, char c2) {
    return TrimRight(TrimLeft(s, c1, c2), c1, c2);
}
AnsiString Trim(const AnsiString& s, char c) {
    return Trim(s, c, c);
}
AnsiString TrimLeft(const AnsiString& s, char c) {
    return TrimLeft(s, c, c);
}
AnsiString TrimRight(const AnsiString& s, char c) {
    return TrimRight(s, c, c);
}
AnsiString TrimBtmCR(const AnsiString& s) {
    return TrimRight(s, '\r', '\n');
}
AnsiString TrimCR(const AnsiString& s) {
    return Trim(s, '\r', '\n');
}

// Blank lines go only at the two ends; those between filled lines stay, though emptied by the
// right trim. A list of nothing but blank lines is emptied by the first loop, which is why both
// loops test Count first.
void TrimLines(TStrings& list) {
    detail::WithinUpdate(list, [&] {
        while (list.Count() > 0 && Trim(list[0]).empty())
            list.Delete(0);
        while (list.Count() > 0 && Trim(list[list.Count() - 1]).empty())
            list.Delete(list.Count() - 1);
        for (int i = 0; i < list.Count(); ++i) {
            const AnsiString trimmed = TrimControlsRight(list[i]);
            // Lines that the trim does not alter are not written back to the list.
            if (trimmed != list[i]) list.SetStrings(i, trimmed);
        }
    });
}

void RemoveEmptyLines(TStrings& list) {
    detail::WithinUpdate(list, [&] {
        // Running from the end keeps the indexes still to be visited valid after a Delete.
        for (int i = list.Count() - 1; i >= 0; --i)
            if (Trim(list[i]).empty()) list.Delete(i);
    });
}

// ---- Indenting and lists ----

AnsiString Indent(int n) {
    return StringOfChar(' ', n);
}

void IndentSL(TStrings& list, int n) {
    if (n <= 0) return;
    const AnsiString pad = Indent(n);
    detail::WithinUpdate(list, [&] {
        for (int i = 0; i < list.Count(); ++i)
            list.SetStrings(i, pad + list[i]);
    });
}

// The text is split into a separate vector before the first Add. The new lines go behind those
// already in the list, and blank lines get the indent too.
void AppendIndentSL(TStrings& list, const AnsiString& text, int n) {
    const AnsiString pad = Indent(n);
    detail::WithinUpdate(list, [&] {
        for (const AnsiString& line : SplitLines(text))
            list.Add(pad + line);
    });
}

void AppendSL(TStrings& list, const AnsiString& text) {
    AppendIndentSL(list, text, 0);
}

// The replacement works on the joined text, so a CR LF inside an entry turns into sep as well.
AnsiString ListToStr(const TStrings& list, const AnsiString& sep) {
    return StringReplace(list.Text(), "\r\n", sep, rfReplaceAll);
}

// Replaces the list's content. Line breaks already in text split it just as sep does, and a sep at
// the very end adds no entry: "a;b;" with ";" gives "a" and "b".
void StrToList(TStrings& list, const AnsiString& sep, const AnsiString& text) {
    list.SetText(StringReplace(text, sep, "\r\n", rfReplaceAll));
}

// Cuts at fixed positions without regard to words: "abcdefg" with width 3 gives "abc", "def", "g".
// The list is cleared even when text is empty.
int StrToPage(const AnsiString& text, TStrings& list, int width) {
    list.Clear();
    if (text.empty()) return 0;
    // A width of zero or less puts the whole text into one entry; a step of 0 would never end the
    // loop below.
    const std::size_t step = width > 0 ? static_cast<std::size_t>(width) : text.size();
    detail::WithinUpdate(list, [&] {
        for (std::size_t i = 0; i < text.size(); i += step)
            list.Add(text.substr(i, step));
    });
    return list.Count();
}

// Wraps by inserting a CR behind the last blank, tab, hyphen or full stop outside quotes. With
// width 5, "aaa bbb ccc" becomes "aaa ", CR, "bbb ", CR, "ccc". A line without such a place stays
// longer than the width.
AnsiString StrToMemo(const AnsiString& text, int width) {
    const std::size_t maxCol = width <= 1 ? 80 : static_cast<std::size_t>(width);
    const AnsiString source = StringReplace(text, AnsiString(1, '\x1A'), "\r\n", rfReplaceAll);
    AnsiString out;
    out.reserve(source.size() + source.size() / maxCol + 1);
    std::size_t lineLen = 0;
    std::size_t breakAt = AnsiString::npos; // where a CR may go in out
    char quote = 0;
    for (char c : source) {
        out += c;
        // A line break in the source starts the count afresh and also ends an open quote, so an
        // unclosed quote affects only its own line.
        if (IsLineBreak(c)) {
            lineLen = 0;
            breakAt = AnsiString::npos;
            quote = 0;
            continue;
        }
        ++lineLen;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ' ' || c == '\t' || c == '-' || c == '.') {
            breakAt = out.size();
        }
        // When the overflowing character is itself a break place, breakAt equals out.size() and
        // nothing follows it yet. The CR then waits for the next character, so no empty line
        // arises at the end of the text.
        if (lineLen > maxCol && breakAt != AnsiString::npos && breakAt < out.size()) {
            out.insert(breakAt, 1, '\r');
            // What stands behind the inserted CR already belongs to the new line. In the example
            // above, out holds 7 characters after the first insert at 4, so the new line starts
            // with 7 - 4 - 1 = 2.
            lineLen = out.size() - breakAt - 1;
            breakAt = AnsiString::npos;
        }
    }
    return out;
}

// Appends to the list and returns the number of entries found in content, not the list's total.
// Quote marks stay in the entries, and separators or line breaks between them do not split; an
// unclosed quote runs to the end of content.
int ExtractStrings2(const AnsiString& separators, const AnsiString& whiteSpace, const AnsiString& content,
                    TStrings& list) {
    auto isSep = [&](char c) { return separators.find(c) != AnsiString::npos; };
    auto isWhite = [&](char c) { return IsLineBreak(c) || whiteSpace.find(c) != AnsiString::npos; };
    int count = 0;
    std::size_t i = 0;
    const std::size_t n = content.size();
    detail::WithinUpdate(list, [&] {
        while (i < n) {
            // White space and line breaks are skipped only in front of an entry; blanks before the
            // next separator stay part of it. Skipping breaks here also means that CR LF and blank
            // lines yield no empty entries.
            while (i < n && isWhite(content[i]))
                ++i;
            if (i >= n) break;
            const std::size_t head = i;
            char quote = 0;
            while (i < n) {
                const char c = content[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (isSep(c) || IsLineBreak(c)) {
                    break;
                }
                ++i;
            }
            // Two separators in a row give an empty entry: "a,,b" with "," gives "a", "", "b". A
            // separator at the very end gives none, because the outer loop stops there.
            list.Add(content.substr(head, i - head));
            ++count;
            ++i; // past the separator
        }
    });
    return count;
}

// ---- Column layout ----

AnsiString AlignString(const AnsiString& s, int width, TJAlignment alignment, char fill) {
    // The fills tab and comma select a delimited format in which width and alignment play no part.
    // For the comma the field is quoted and its inner quotes are doubled, so a"b becomes "a""b",
    // with the comma behind it.
    if (fill == '\t') return s + '\t';
    if (fill == ',') return '"' + StringReplace(s, "\"", "\"\"", rfReplaceAll) + "\",";
    const int len = static_cast<int>(s.size());
    // Text that is too long is returned uncut; AlignStrChop is the variant that cuts it first.
    if (len >= width) return s;
    switch (alignment) {
    case jaRight:
        return AnsiString(width - len, fill) + s;
    case jaCenter: {
        // Halving both numbers separately keeps before within the free space. Width 8 and length 3
        // give 4 - 1 = 3 in front and 8 - 3 - 3 = 2 behind.
        const int before = width / 2 - len / 2;
        return AnsiString(before, fill) + s + AnsiString(width - len - before, fill);
    }
    case jaJustify: {
        // Justifying ignores fill and drops outer blanks. A single word comes back unpadded and
        // can therefore be shorter than width.
        AnsiString text = s;
        JustifyString(text, width);
        return text;
    }
    case jaLeft:
    default:
        return s + AnsiString(width - len, fill);
    }
}

AnsiString AlignStrChop(const AnsiString& s, int width, TJAlignment alignment, char fill) {
    // A negative width must become 0 before the cast, since as an unsigned number it would be huge
    // and cut nothing. The cut comes before the quoting of a comma fill, so width limits the raw
    // text and not the result.
    return AlignString(s.substr(0, static_cast<std::size_t>(std::max(width, 0))), width, alignment, fill);
}

// Widens the gaps between words until s has width characters and returns the number of blanks
// added. Text that is already wide enough only loses its outer blanks.
int JustifyString(AnsiString& s, int width) {
    s = Trim(s, ' ');
    // After the trim, any blank left stands between two words. From here on there is at least one
    // gap, which the modulo below relies on, and one word more than gaps.
    if (s.find(' ') == AnsiString::npos) return 0;
    std::vector<AnsiString> words;
    std::vector<AnsiString> gaps;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find(' ', i);
        if (j == AnsiString::npos) j = s.size();
        words.push_back(s.substr(i, j - i));
        i = s.find_first_not_of(' ', j);
        if (i == AnsiString::npos) break;
        gaps.push_back(s.substr(j, i - j));
    }
    int added = 0;
    // Blanks are dealt out in turn from the left, so gaps grow by amounts that differ by one at
    // most. "a b c" at width 8 needs 3: two go to the first gap, one to the second, giving "a   b
    // c".
    for (int len = static_cast<int>(s.size()); len < width; ++len, ++added)
        gaps[added % gaps.size()] += ' ';
    AnsiString out = words[0];
    for (std::size_t k = 0; k < gaps.size(); ++k)
        out += gaps[k] + words[k + 1];
    s = out;
    return added;
}

AnsiString MakeLine(int width) {
    return StringOfChar('\x97', width);
}

// The result counts the tab itself, so as the width for ReplaceTabsWithSpaces it leaves at least
// one blank behind the longest first column. Lines without a tab do not count; with no tab at all
// the answer is 0.
int TabulaColumn1MaxLength(const AnsiString& text) {
    int best = 0;
    for (const AnsiString& line : SplitLines(text)) {
        const std::size_t tab = line.find('\t');
        if (tab != AnsiString::npos) best = std::max(best, static_cast<int>(tab) + 1);
    }
    return best;
}

void ReplaceTabsWithSpaces(TStrings& list, int width) {
    detail::WithinUpdate(list, [&] {
        for (int i = 0; i < list.Count(); ++i) {
            const AnsiString line = ReplaceTabInLine(list[i], width);
            if (line != list[i]) list.SetStrings(i, line);
        }
    });
}

AnsiString ReplaceTabsWithSpaces(const AnsiString& text, int width) {
    TStringList list;
    list.SetText(text);
    ReplaceTabsWithSpaces(list, width);
    return list.Text();
}

// ---- Names and numbers as text ----

AnsiString TitleString(const AnsiString& s) {
    // Lowering everything first turns "JOHN smith" into "John Smith". Only a blank starts a new
    // word, so "anna-maria" becomes "Anna-maria".
    AnsiString out = AnsiLowerCase(s);
    for (std::size_t i = 0; i < out.size(); ++i)
        if (i == 0 || out[i - 1] == ' ') out[i] = AnsiUpperCase(out[i]);
    return out;
}

AnsiString VarNameToStr(const AnsiString& name, const AnsiString& sep) {
    AnsiString out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Every character up to 'Z' in the code table starts a new part, digits included:
        // "LastName2" with a blank gives "Last Name 2". The unsigned cast keeps bytes from 0x80 up
        // from comparing as negative and being split off.
        if (i > 0 && static_cast<unsigned char>(name[i]) <= 'Z') out += sep;
        out += name[i];
    }
    return out;
}

AnsiString utoa62(UInt64 value, int base) {
    const UInt64 b = static_cast<UInt64>(std::clamp(base, 2, 62));
    AnsiString out;
    // The digits come out lowest first, hence the reverse at the end. Testing after the step gives
    // the value 0 its one digit.
    do {
        out += base62[value % b];
        value /= b;
    } while (value != 0);
    return reverse(out);
}

AnsiString reverse(const AnsiString& s) {
    return AnsiString(s.rbegin(), s.rend());
}

// Shortens s in place. The '\0' for an empty text looks the same as a real '\0' at the end, so
// callers that need the difference must test s first.
char chop(AnsiString& s) {
    if (s.empty()) return '\0';
    const char c = s.back();
    s.pop_back();
    return c;
}

AnsiString HtmlEscape(const AnsiString& s) {
    AnsiString out;
    out.reserve(s.size());
    // One pass over the source means that the "&" of an inserted entity is not escaped again.
    // Characters not listed, the apostrophe among them, pass unchanged.
    for (const char c : s) {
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
            out += c;
        }
    }
    return out;
}
