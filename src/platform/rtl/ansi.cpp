/*
 * Converts text between single-byte Windows-1252 and UTF-8, and answers case and character-class
 * questions about single bytes. Both directions of conversion go through code points and share one
 * table for bytes 0x80..0x9F, read by index one way and searched the other. Case changes and class
 * tests are lookups in tables built at compile time. The only shared state is constant, so the
 * functions can be called in any order.
 */
#include "platform/rtl/ansi.h"

#include <array>

namespace detail {
namespace {

// Code points of bytes 0x80..0x9F; all other bytes are the code point of the same value.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98..9F
};

// Bits that combine: a capital carries kAlpha and kUpper, so one mask can test several classes at
// once.
enum : unsigned char { kAlpha = 1, kUpper = 2, kLower = 4, kDigit = 8 };

// Each array is indexed by the byte value; a kind of 0 means neither letter nor digit.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> kind{};
};

constexpr CaseTables MakeCaseTables() {
    CaseTables t;
    // Every byte first maps to itself, so signs, digits and letters without a partner pass through
    // case changes unaltered.
    for (int i = 0; i < 256; ++i) {
        t.upper[i] = static_cast<unsigned char>(i);
        t.lower[i] = static_cast<unsigned char>(i);
    }
    // Enters both directions and both kinds together, so the upper and lower tables cannot
    // disagree about a pair.
    auto pair = [&t](int up, int low) {
        t.upper[low] = static_cast<unsigned char>(up);
        t.lower[up] = static_cast<unsigned char>(low);
        t.kind[up] = kAlpha | kUpper;
        t.kind[low] = kAlpha | kLower;
    };
    for (int c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 32);
    // Capitals lie 32 below their small letters, as 0xC9 and 0xE9. The range stops at 0xDE because
    // 0xDF has no capital and 0xFF has its partner at 0x9F.
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c != 0xD7) pair(c, c + 32); // 0xD7/0xF7 are the multiplication and division signs
    }
    pair(0x8A, 0x9A); // S / s caron
    pair(0x8C, 0x9C); // OE / oe
    pair(0x8E, 0x9E); // Z / z caron
    pair(0x9F, 0xFF); // Y / y diaeresis
    // Small letters without a capital in this character set: f with hook, micro sign, sharp s.
    for (int c : {0x83, 0xB5, 0xDF})
        t.kind[c] = kAlpha | kLower;
    // Feminine and masculine ordinal indicators: letters with no case.
    t.kind[0xAA] = kAlpha;
    t.kind[0xBA] = kAlpha;
    for (int c = '0'; c <= '9'; ++c)
        t.kind[c] = kDigit;
    return t;
}

constexpr CaseTables kTables = MakeCaseTables();

// char may be signed: byte 0xE9 would then be -23 and index before the start of a table.
inline unsigned char U(char c) {
    return static_cast<unsigned char>(c);
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // The euro sign 0x20AC takes this branch and becomes E2 82 AC: the top 4 bits, then two
        // groups of 6.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at s[i]. Returns its length, or 0 when the bytes there do not
// form one (the caller then skips a single byte).
std::size_t DecodeUtf8(const std::string& s, std::size_t i, char32_t& cp) {
    const unsigned char b0 = U(s[i]);
    std::size_t len;
    char32_t minimum;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte (0x80..0xBF) or a byte from 0xF8 up cannot start a sequence.
        return 0;
    }
    // Needs i to be within s; the subtraction would wrap round otherwise.
    if (s.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = U(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects values written longer than needed (C0 80 gives 0, below the minimum 0x80),
    // surrogates, and values past the end of Unicode.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace
} // namespace detail

char32_t CharToUnicode(char c) {
    const unsigned char b = detail::U(c);
    return (b >= 0x80 && b <= 0x9F) ? detail::kHighControls[b - 0x80] : char32_t{b};
}

bool TryUnicodeToChar(char32_t cp, char& out) {
    // Code points 0x80..0x9F are left to the table search: 0x81 is found there and maps to itself,
    // but 0x80 is not, since that byte means 0x20AC.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out = static_cast<char>(cp);
        return true;
    }
    for (std::size_t i = 0; i < detail::kHighControls.size(); ++i) {
        if (detail::kHighControls[i] == cp) {
            // The position gives the byte: 0x2019 is entry 18, so it becomes 0x92.
            out = static_cast<char>(0x80 + i);
            return true;
        }
    }
    // Here out is left untouched, so callers must test the result before reading it.
    return false;
}

char UnicodeToChar(char32_t cp, char fallback) {
    char c;
    return TryUnicodeToChar(cp, c) ? c : fallback;
}

std::string AnsiToUtf8(const AnsiString& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s)
        detail::AppendUtf8(out, CharToUnicode(c));
    return out;
}

AnsiString Utf8ToAnsi(const std::string& s) {
    AnsiString out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        const std::size_t len = detail::DecodeUtf8(s, i, cp);
        if (len == 0) {
            out += '?';
            ++i;
        } else {
            out += UnicodeToChar(cp);
            i += len;
        }
    }
    return out;
}

char AnsiUpperCase(char c) {
    // A small letter without a capital, such as 0xDF, comes back as it is.
    return static_cast<char>(detail::kTables.upper[detail::U(c)]);
}
char AnsiLowerCase(char c) {
    return static_cast<char>(detail::kTables.lower[detail::U(c)]);
}

AnsiString AnsiUpperCase(const AnsiString& s) {
    // Each byte is replaced by one byte, so length and positions stay the same.
    AnsiString out(s);
    for (char& c : out)
        c = AnsiUpperCase(c);
    return out;
}

AnsiString AnsiLowerCase(const AnsiString& s) {
    AnsiString out(s);
    for (char& c : out)
        c = AnsiLowerCase(c);
    return out;
}

bool IsCharAlpha(char c) {
    return detail::kTables.kind[detail::U(c)] & detail::kAlpha;
}
bool IsCharAlphaNumeric(char c) {
    // Only '0' to '9' count as digits; superscripts such as 0xB2 do not.
    return detail::kTables.kind[detail::U(c)] & (detail::kAlpha | detail::kDigit);
}
bool IsCharUpper(char c) {
    return detail::kTables.kind[detail::U(c)] & detail::kUpper;
}
bool IsCharLower(char c) {
    // Not the same as being changed by AnsiUpperCase: 0xB5 is lower but has no capital, and 0xAA
    // is a letter that is neither upper nor lower.
    return detail::kTables.kind[detail::U(c)] & detail::kLower;
}
bool IsCharDigit(char c) {
    return detail::kTables.kind[detail::U(c)] & detail::kDigit;
}
