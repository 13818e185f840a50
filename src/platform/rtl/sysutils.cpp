/*
 * Works on AnsiString values: 1-based searching and slicing, case mapping, comparison, quoting,
 * line wrapping, integer and boolean conversion, and path splitting. No state is kept between
 * calls, so a result depends on the arguments alone. Many public functions are thin wrappers over
 * the helpers in detail: comparisons run CompareFolded with different byte mappings, signed
 * integer parsing ends in ParseInteger, quoted texts are read by ReadQuoted, and path functions
 * cut at the indexes from NameStart and ExtStart. A change to one helper therefore reaches several
 * callers; the boolean parser, for example, also accepts what the 64-bit integer parser accepts.
 * Helpers count from 0, and the public functions convert to and from positions that start at 1.
 */
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "platform/rtl/exceptions.h"

namespace detail {
namespace {

// Plain char may be signed, so bytes from 128 up could compare as negative; going through unsigned
// char keeps them above the ASCII range.
inline unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}

inline char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Compares two texts byte by byte after mapping each byte through fold.
template <typename Fold> int CompareFolded(const AnsiString& a, const AnsiString& b, Fold fold) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = U(fold(a[i]));
        const int cb = U(fold(b[i]));
        // The first differing byte decides, and the result is the distance between the folded
        // bytes, not just -1 or 1. Callers may rely on the sign only.
        if (ca != cb) return ca - cb;
    }
    // With an equal common part the shorter text sorts first: "ab" against "abc" gives 0 - 1 = -1.
    // Comparing the sizes instead of subtracting them avoids squeezing a large unsigned difference
    // into an int.
    return Sign(static_cast<int>(a.size() > b.size()) - static_cast<int>(a.size() < b.size()));
}

inline bool IsPathDelim(char c) {
    return c == '\\' || c == '/';
}

// Index just past the folder part of a path (0 when the path has no folder part): after its last '\'
// or '/', or after a leading drive "X:".
std::size_t NameStart(const AnsiString& path) {
    // The last delimiter wins over the drive test, so "C:\a.txt" yields 3, while "C:a.txt" has no
    // delimiter and yields 2.
    const std::size_t slash = path.find_last_of("\\/");
    if (slash != AnsiString::npos) return slash + 1;
    if (path.size() >= 2 && path[1] == ':' && IsCharAlpha(path[0])) return 2;
    return 0;
}

// Index of the dot that starts the extension of the last name in path, or npos.
std::size_t ExtStart(const AnsiString& path) {
    const std::size_t dot = path.rfind('.');
    // A dot inside the folder part does not count: in "v1.2/readme" the dot is at 2 but the name
    // starts at 5, so there is no extension. A name such as ".cfg" is all extension.
    return (dot != AnsiString::npos && dot >= NameStart(path)) ? dot : AnsiString::npos;
}

// Reads an integer text into a 64-bit unsigned magnitude within the limits of the target type.
// hexLimit is the largest hexadecimal value (read as two's complement later); posLimit the largest
// positive decimal value (the negative limit is one more).
bool ParseInteger(const AnsiString& s, UInt64 hexLimit, UInt64 posLimit, UInt64& bits) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    // The sign is read before the hexadecimal prefix, so "-$10" is accepted and means -16.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // At least one digit must follow. An empty text, a lone sign, "$" and "0x" all stop here.
    if (i >= s.size()) return false;
    const UInt64 base = hex ? 16 : 10;
    // Negative decimals get one more because two's complement reaches one further down: a 32-bit
    // type takes "-2147483648" but not "2147483648". The hexadecimal limit is the same for both
    // signs.
    const UInt64 limit = hex ? hexLimit : posLimit + (negative ? 1 : 0);
    UInt64 magnitude = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        // Tests before multiplying, so magnitude itself cannot overflow. With limit 2147483647 and
        // magnitude 214748364, digit 7 passes because 2147483640 / 10 is 214748364; digit 8 fails
        // because 2147483639 / 10 is 214748363.
        if (magnitude > (limit - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    // Negates in unsigned arithmetic, which is defined for each magnitude, including the one that
    // has no positive signed counterpart. bits is written only on success.
    bits = negative ? UInt64{0} - magnitude : magnitude;
    return true;
}

// Integer parsing for a signed type T: hexadecimal may use all bits of T, decimal must fit.
template <typename T> bool TryParseInt(const AnsiString& s, T& value) {
    using Unsigned = std::make_unsigned_t<T>;
    UInt64 bits = 0;
    if (!ParseInteger(s, std::numeric_limits<Unsigned>::max(), std::numeric_limits<T>::max(), bits))
        return false;
    // Cuts the 64-bit pattern to the width of T before reading it as signed, so "$FFFFFFFF"
    // becomes -1 for a 32-bit T. On failure value keeps what the caller had in it.
    value = static_cast<T>(static_cast<Unsigned>(bits));
    return true;
}

template <typename T> T ParseIntOrThrow(const AnsiString& s) {
    T value = 0;
    if (!TryParseInt(s, value)) throw EConvertError("'" + s + "' is not a valid integer value");
    return value;
}

template <typename T> T ParseIntOr(const AnsiString& s, T def) {
    T value = 0;
    return TryParseInt(s, value) ? value : def;
}

// Collects digits from the lowest up, pads at the end and then reverses, so the padding lands in
// front: 0xAB with digits 4 goes "BA", "BA00", "00AB". The loop body runs at least once, which
// gives "0" for zero. A digits value below the natural length never shortens the result.
AnsiString ToHex(UInt64 value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    AnsiString out;
    do {
        out += kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(out.size()) < digits) out.append(static_cast<std::size_t>(digits) - out.size(), '0');
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace
} // namespace detail

// ---- Searching and slicing ----

int Pos(const AnsiString& sub, const AnsiString& s) {
    return PosEx(sub, s, 1);
}
int Pos(char c, const AnsiString& s) {
    return PosEx(c, s, 1);
}

int PosEx(const AnsiString& sub, const AnsiString& s, int offset) {
    // The empty sub needs its own test, since find would report a match at the starting index.
    // Checking offset here also keeps offset - 1 from turning into a huge unsigned value.
    if (sub.empty() || offset < 1 || offset > static_cast<int>(s.size())) return 0;
    // The search starts at an offset, but the result still counts from the start of s: PosEx("a",
    // "banana", 3) gives 4.
    const std::size_t at = s.find(sub, static_cast<std::size_t>(offset - 1));
    return at == AnsiString::npos ? 0 : static_cast<int>(at) + 1;
}

int PosEx(char c, const AnsiString& s, int offset) {
    return PosEx(AnsiString(1, c), s, offset);
}

AnsiString Copy(const AnsiString& s, int index, int count) {
    // Raising index does not reduce count, so Copy("abc", -1, 2) gives "ab".
    if (index < 1) index = 1;
    const std::size_t start = static_cast<std::size_t>(index - 1);
    // substr throws when the start lies past the end, so that case is answered with an empty text
    // first.
    if (count <= 0 || start >= s.size()) return {};
    return s.substr(start, static_cast<std::size_t>(count));
}

void Delete(AnsiString& s, int index, int count) {
    // Unlike Copy, an index below 1 is not moved to the front; the text stays as it is. A count
    // that runs past the end is clipped by erase.
    if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size()) return;
    s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void Insert(const AnsiString& sub, AnsiString& s, int index) {
    const std::size_t at = index < 1 ? 0 : std::min(static_cast<std::size_t>(index - 1), s.size());
    s.insert(at, sub);
}

int LastDelimiter(const AnsiString& delimiters, const AnsiString& s) {
    const std::size_t at = s.find_last_of(delimiters);
    return at == AnsiString::npos ? 0 : static_cast<int>(at) + 1;
}

bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index) {
    if (index < 1 || static_cast<std::size_t>(index) > s.size()) return false;
    return delimiters.find(s[static_cast<std::size_t>(index - 1)]) != AnsiString::npos;
}

AnsiString StringOfChar(char c, int count) {
    return count > 0 ? AnsiString(static_cast<std::size_t>(count), c) : AnsiString();
}

// ---- Trimming and case ----

AnsiString Trim(const AnsiString& s) {
    return TrimLeft(TrimRight(s));
}

AnsiString TrimLeft(const AnsiString& s) {
    std::size_t i = 0;
    // The unsigned comparison matters: with a signed char, accented letters would count as below
    // the blank and be trimmed away.
    while (i < s.size() && detail::U(s[i]) <= ' ')
        ++i;
    return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s) {
    std::size_t n = s.size();
    while (n > 0 && detail::U(s[n - 1]) <= ' ')
        --n;
    return s.substr(0, n);
}

AnsiString UpperCase(const AnsiString& s) {
    AnsiString out(s);
    for (char& c : out)
        c = detail::AsciiUpper(c);
    return out;
}

AnsiString LowerCase(const AnsiString& s) {
    AnsiString out(s);
    for (char& c : out)
        c = detail::AsciiLower(c);
    return out;
}

// ---- Comparison ----

int CompareStr(const AnsiString& a, const AnsiString& b) {
    return detail::CompareFolded(a, b, [](char c) { return c; });
}

int CompareText(const AnsiString& a, const AnsiString& b) {
    return detail::CompareFolded(a, b, detail::AsciiUpper);
}

bool SameText(const AnsiString& a, const AnsiString& b) {
    return CompareText(a, b) == 0;
}

int AnsiCompareText(const AnsiString& a, const AnsiString& b) {
    return detail::CompareFolded(a, b, [](char c) { return AnsiLowerCase(c); });
}

int AnsiCompareStr(const AnsiString& a, const AnsiString& b) {
    // A result of 0 here also proves equal lengths, which is why the loop below can index b with
    // positions of a. Case is looked at only after the whole folded texts match, so "A" still
    // sorts before "b".
    if (const int folded = AnsiCompareText(a, b); folded != 0) return folded;
    // Same letters: the first case difference decides, small before capital.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return IsCharLower(a[i]) ? -1 : 1;
    }
    return 0;
}

bool AnsiSameText(const AnsiString& a, const AnsiString& b) {
    return AnsiCompareText(a, b) == 0;
}
bool AnsiSameStr(const AnsiString& a, const AnsiString& b) {
    return a == b;
}

// ---- Replacing, wrapping, quoting ----

AnsiString StringReplace(const AnsiString& s, const AnsiString& oldPattern, const AnsiString& newPattern,
                         TReplaceFlags flags) {
    if (oldPattern.empty()) return s;
    const bool ignoreCase = flags & rfIgnoreCase;
    // Matches are searched in the folded copies but the output is cut from s with the same
    // indexes. This needs a case mapping that keeps one byte per byte.
    const AnsiString haystack = ignoreCase ? AnsiUpperCase(s) : s;
    const AnsiString needle = ignoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
    AnsiString out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = haystack.find(needle, from);
        if (at == AnsiString::npos) break;
        out.append(s, from, at - from);
        out += newPattern;
        // Continues behind the match in the source, so inserted text is not searched again:
        // replacing "aa" by "a" throughout "aaa" gives "aa", and a newPattern that contains
        // oldPattern cannot loop forever.
        from = at + needle.size();
        if (!(flags & rfReplaceAll)) break;
    }
    out.append(s, from, AnsiString::npos);
    return out;
}

// Copies character by character and inserts breakStr afterwards, at the last remembered break
// position, once the next character would not fit. With maxCol 5 and breaks at blanks, "ab cd ef"
// is cut when the second blank arrives: breakStr goes in at index 3, "cd" counts as 2 columns, and
// the second line becomes "cd ef".
AnsiString WrapText(const AnsiString& line, const AnsiString& breakStr, const AnsiString& breakChars,
                    int maxCol) {
    AnsiString out;
    out.reserve(line.size() + line.size() / 8);
    int col = 0;                            // characters on the current output line
    std::size_t breakAt = AnsiString::npos; // output index just past the last break character
    for (char c : line) {
        if (c == '\r' || c == '\n') {
            out += c;
            col = 0;
            breakAt = AnsiString::npos;
            continue;
        }
        // Without a remembered break position the line simply grows past maxCol until a break
        // character turns up.
        if (col + 1 > maxCol && breakAt != AnsiString::npos) {
            out.insert(breakAt, breakStr);
            // The characters behind the inserted break already belong to the new line, so col
            // restarts at their number rather than at 0.
            col = static_cast<int>(out.size() - (breakAt + breakStr.size()));
            breakAt = AnsiString::npos;
        }
        out += c;
        ++col;
        // Recorded after the append, so the break character itself stays on the line it ends.
        if (breakChars.find(c) != AnsiString::npos) breakAt = out.size();
    }
    return out;
}

AnsiString WrapText(const AnsiString& line, int maxCol) {
    return WrapText(line, "\r\n", " -\t", maxCol);
}

AnsiString QuotedStr(const AnsiString& s) {
    return AnsiQuotedStr(s, '\'');
}

AnsiString AnsiQuotedStr(const AnsiString& s, char quote) {
    AnsiString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (char c : s) {
        out += c;
        if (c == quote) out += quote;
    }
    out += quote;
    return out;
}

namespace detail {
namespace {

// Reads the quoted text at the start of src. Returns whether a closing quote was found; end is the index
// just past it (or src.size()).
bool ReadQuoted(const AnsiString& src, char quote, AnsiString& content, std::size_t& end) {
    // Starts behind the opening quote; callers must have checked that src[0] is that quote.
    std::size_t i = 1;
    while (i < src.size()) {
        if (src[i] == quote) {
            // Two quotes in a row stand for one in the content and do not end the text: 'it''s'
            // reads as it's. The pair is tested before the closing quote is accepted.
            if (i + 1 < src.size() && src[i + 1] == quote) {
                content += quote;
                i += 2;
                continue;
            }
            end = i + 1;
            return true;
        }
        content += src[i++];
    }
    end = src.size();
    return false;
}

} // namespace
} // namespace detail

AnsiString AnsiExtractQuotedStr(AnsiString& src, char quote) {
    if (src.empty() || src[0] != quote) return {};
    AnsiString content;
    std::size_t end = 0;
    // The result is not needed here: without a closing quote end is src.size(), so the erase below
    // empties src.
    detail::ReadQuoted(src, quote, content, end);
    src.erase(0, end);
    return content;
}

AnsiString AnsiDequotedStr(const AnsiString& s, char quote) {
    if (s.empty() || s[0] != quote) return s;
    AnsiString content;
    std::size_t end = 0;
    // An unterminated text is handed back whole, with its opening quote, instead of the partial
    // content.
    return detail::ReadQuoted(s, quote, content, end) ? content : s;
}

AnsiString AdjustLineBreaks(const AnsiString& s) {
    AnsiString out;
    out.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += "\r\n";
            // Skips the LF of an existing CR LF pair, which would otherwise yield a second break.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else if (s[i] == '\n') {
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

// ---- Numbers ----

AnsiString IntToStr(int value) {
    return std::to_string(value);
}
AnsiString IntToStr(long value) {
    return std::to_string(value);
}
AnsiString IntToStr(long long value) {
    return std::to_string(value);
}
AnsiString IntToStr(unsigned value) {
    return std::to_string(value);
}
AnsiString IntToStr(unsigned long value) {
    return std::to_string(value);
}
AnsiString IntToStr(unsigned long long value) {
    return std::to_string(value);
}

AnsiString IntToHex(int value, int digits) {
    // Converting to unsigned first keeps the value in the width of int; going straight to 64 bits
    // would extend the sign and show -1 with sixteen F digits instead of eight.
    return detail::ToHex(static_cast<unsigned>(value), digits);
}
AnsiString IntToHex(long value, int digits) {
    return detail::ToHex(static_cast<UInt64>(value), digits);
}
AnsiString IntToHex(long long value, int digits) {
    return detail::ToHex(static_cast<UInt64>(value), digits);
}
AnsiString IntToHex(unsigned value, int digits) {
    return detail::ToHex(value, digits);
}
AnsiString IntToHex(unsigned long value, int digits) {
    return detail::ToHex(value, digits);
}
AnsiString IntToHex(unsigned long long value, int digits) {
    return detail::ToHex(value, digits);
}

bool TryStrToInt(const AnsiString& s, Integer& value) {
    return detail::TryParseInt(s, value);
}
Integer StrToInt(const AnsiString& s) {
    return detail::ParseIntOrThrow<Integer>(s);
}
Integer StrToIntDef(const AnsiString& s, Integer def) {
    return detail::ParseIntOr(s, def);
}
bool TryStrToInt64(const AnsiString& s, Int64& value) {
    return detail::TryParseInt(s, value);
}
Int64 StrToInt64(const AnsiString& s) {
    return detail::ParseIntOrThrow<Int64>(s);
}
Int64 StrToInt64Def(const AnsiString& s, Int64 def) {
    return detail::ParseIntOr(s, def);
}

bool TryStrToBool(const AnsiString& s, bool& value) {
    if (SameText(s, "True")) {
        value = true;
        return true;
    }
    if (SameText(s, "False")) {
        value = false;
        return true;
    }
    // Numbers are tried only after both words, so "-1", "0" and "$10" work too, and both output
    // forms of BoolToStr can be read back.
    Int64 n = 0;
    if (!TryStrToInt64(s, n)) return false;
    value = n != 0;
    return true;
}

bool StrToBool(const AnsiString& s) {
    bool value = false;
    if (!TryStrToBool(s, value)) throw EConvertError("'" + s + "' is not a valid boolean value");
    return value;
}

bool StrToBoolDef(const AnsiString& s, bool def) {
    bool value = false;
    return TryStrToBool(s, value) ? value : def;
}

AnsiString BoolToStr(bool b, bool useBoolStrs) {
    if (useBoolStrs) return b ? "True" : "False";
    return b ? "-1" : "0";
}

// ---- File names ----

AnsiString ExtractFileName(const AnsiString& path) {
    return path.substr(detail::NameStart(path));
}

AnsiString ExtractFilePath(const AnsiString& path) {
    return path.substr(0, detail::NameStart(path));
}

AnsiString ExtractFileDir(const AnsiString& path) {
    AnsiString dir = ExtractFilePath(path);
    // Keep the delimiter of a root: "\", "/" or "C:\".
    const bool root = dir.size() == 1 || (dir.size() == 3 && dir[1] == ':');
    // Only one delimiter is removed, so "a//b" gives "a/". A bare drive part such as "C:" does not
    // end in a delimiter and stays whole.
    if (!dir.empty() && detail::IsPathDelim(dir.back()) && !root) dir.pop_back();
    return dir;
}

AnsiString ExtractFileExt(const AnsiString& path) {
    const std::size_t dot = detail::ExtStart(path);
    return dot == AnsiString::npos ? AnsiString() : path.substr(dot);
}

AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext) {
    const std::size_t dot = detail::ExtStart(path);
    // ext is appended even when there was no extension: "name" with ".txt" becomes "name.txt".
    return (dot == AnsiString::npos ? path : path.substr(0, dot)) + ext;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    if (!path.empty() && detail::IsPathDelim(path.back())) return path;
    // Follow the path's own style: its last delimiter, a backslash after a drive, else '/'.
    const std::size_t last = path.find_last_of("\\/");
    // Only the last delimiter sets the style, so "C:\a/b" gets '/'. An empty path reaches the last
    // line and becomes "/".
    if (last != AnsiString::npos) return path + path[last];
    const bool drive = path.size() == 2 && path[1] == ':' && IsCharAlpha(path[0]);
    return path + (drive ? '\\' : '/');
}

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    // Roots are not spared here, unlike in ExtractFileDir: "/" becomes "" and "C:\" becomes "C:".
    if (!path.empty() && detail::IsPathDelim(path.back())) return path.substr(0, path.size() - 1);
    return path;
}

bool SameFileName(const AnsiString& a, const AnsiString& b) {
    // Both delimiters fold to '/' before the bytes are compared. The names are compared as texts
    // only, so "a/../b" and "b" count as different.
    return detail::CompareFolded(a, b, [](char c) { return c == '\\' ? '/' : AnsiLowerCase(c); }) == 0;
}
