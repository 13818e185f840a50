#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/ansi.h"

TEST(Ansi, EveryByteRoundTripsThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        const AnsiString one(1, static_cast<char>(b));
        const std::string utf8 = AnsiToUtf8(one);
        EXPECT_EQ(Utf8ToAnsi(utf8), one) << "byte " << b;
        char back = 0;
        ASSERT_TRUE(TryUnicodeToChar(CharToUnicode(one[0]), back)) << "byte " << b;
        EXPECT_EQ(back, one[0]);
    }
}

TEST(Ansi, CodePointsOfTheHighBytes) {
    const struct {
        unsigned char byte;
        char32_t cp;
        const char* utf8;
    } cases[] = {
        {0x41, U'A', "A"},
        {0x80, 0x20AC, "\xE2\x82\xAC"}, // euro
        {0x81, 0x0081, "\xC2\x81"},     // undefined byte keeps its C1 code point
        {0x8A, 0x0160, "\xC5\xA0"},     // S caron
        {0x8C, 0x0152, "\xC5\x92"},     // OE
        {0x8D, 0x008D, "\xC2\x8D"},
        {0x8F, 0x008F, "\xC2\x8F"},
        {0x90, 0x0090, "\xC2\x90"},
        {0x92, 0x2019, "\xE2\x80\x99"}, // right single quote
        {0x96, 0x2013, "\xE2\x80\x93"}, // en dash
        {0x97, 0x2014, "\xE2\x80\x94"}, // em dash
        {0x99, 0x2122, "\xE2\x84\xA2"}, // trade mark
        {0x9D, 0x009D, "\xC2\x9D"},
        {0x9F, 0x0178, "\xC5\xB8"}, // Y diaeresis
        {0xA0, 0x00A0, "\xC2\xA0"},
        {0xA3, 0x00A3, "\xC2\xA3"}, // pound
        {0xE9, 0x00E9, "\xC3\xA9"}, // e acute
        {0xFF, 0x00FF, "\xC3\xBF"},
    };
    for (const auto& c : cases) {
        const char ch = static_cast<char>(c.byte);
        EXPECT_EQ(CharToUnicode(ch), c.cp) << int(c.byte);
        EXPECT_EQ(UnicodeToChar(c.cp), ch) << int(c.byte);
        EXPECT_EQ(AnsiToUtf8(AnsiString(1, ch)), c.utf8) << int(c.byte);
    }
}

TEST(Ansi, CharactersWithoutAByteBecomeQuestionMarks) {
    EXPECT_EQ(UnicodeToChar(0x0080), '?'); // C1 code point whose byte holds the euro
    EXPECT_EQ(UnicodeToChar(0x0100), '?');
    EXPECT_EQ(UnicodeToChar(0x4E2D, '_'), '_');
    char out = 'x';
    EXPECT_FALSE(TryUnicodeToChar(0x1F600, out));
    EXPECT_EQ(out, 'x');
    // A (Cyrillic), CJK, emoji between ASCII letters.
    EXPECT_EQ(Utf8ToAnsi("a\xD0\x90"
                         "b\xE4\xB8\xAD"
                         "c\xF0\x9F\x98\x80"
                         "d"),
              "a?b?c?d");
    EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"
                         "5 \xC2\xA3"
                         "3"),
              "\x80"
              "5 \xA3"
              "3");
}

TEST(Ansi, MalformedUtf8IsReplacedByteByByte) {
    const struct {
        std::string in;
        AnsiString out;
    } cases[] = {
        {"\xFF", "?"},      // never a UTF-8 byte
        {"a\x80z", "a?z"},  // stray continuation byte
        {"a\xC3", "a?"},    // truncated at the end
        {"\xE2\x82", "??"}, // truncated three-byte sequence
        {"\xC3"
         "A",
         "?A"},                       // lead byte followed by ASCII
        {"\xC0\xAF", "??"},           // overlong '/'
        {"\xE0\x80\xAF", "???"},      // overlong three-byte form
        {"\xED\xA0\x80", "???"},      // surrogate half
        {"\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.in), c.out) << c.in;
}

TEST(Ansi, CaseMappingPairs) {
    const struct {
        unsigned char upper, lower;
    } pairs[] = {{'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xC9, 0xE9}, {0xD6, 0xF6}, {0xD8, 0xF8},
                 {0xDE, 0xFE}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (const auto& p : pairs) {
        const char up = static_cast<char>(p.upper), low = static_cast<char>(p.lower);
        EXPECT_EQ(AnsiUpperCase(low), up) << int(p.lower);
        EXPECT_EQ(AnsiLowerCase(up), low) << int(p.upper);
        EXPECT_TRUE(IsCharUpper(up) && !IsCharLower(up)) << int(p.upper);
        EXPECT_TRUE(IsCharLower(low) && !IsCharUpper(low)) << int(p.lower);
        EXPECT_TRUE(IsCharAlpha(up) && IsCharAlpha(low));
    }
    // No capital in the character set, or not letters at all: unchanged both ways.
    for (int b : {0xDF, 0xB5, 0x83, 0xD7, 0xF7, 0xAA, 0xBA, int('1'), int('_'), 0x80, 0xA3}) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(AnsiUpperCase(c), c) << int(b);
        EXPECT_EQ(AnsiLowerCase(c), c) << int(b);
    }
    EXPECT_EQ(AnsiUpperCase(AnsiString("caf\xE9 \x9C"
                                       "uvre \xFF"
                                       "")),
              "CAF\xC9 \x8CUVRE \x9F");
    EXPECT_EQ(AnsiLowerCase(AnsiString("\xC9T\xC9 \x8A"
                                       "KODA \xDF")),
              "\xE9t\xE9 \x9Akoda \xDF");
}

TEST(Ansi, LetterAndDigitTestsOverAllBytes) {
    int alpha = 0, upper = 0, lower = 0, digit = 0;
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        alpha += IsCharAlpha(c);
        upper += IsCharUpper(c);
        lower += IsCharLower(c);
        digit += IsCharDigit(c);
        EXPECT_EQ(IsCharAlphaNumeric(c), IsCharAlpha(c) || IsCharDigit(c)) << b;
        if (IsCharUpper(c) || IsCharLower(c)) {
            EXPECT_TRUE(IsCharAlpha(c)) << b;
        }
        // Every capital has a small partner that maps back.
        if (IsCharUpper(c)) {
            EXPECT_EQ(AnsiUpperCase(AnsiLowerCase(c)), c) << b;
        }
    }
    // ASCII, the 30 accented letters of 0xC0..0xFE and s caron/oe/z caron/y diaeresis in both cases;
    // the smalls add sharp s, micro sign and f with hook.
    EXPECT_EQ(upper, 26 + 30 + 4);
    EXPECT_EQ(lower, 26 + 30 + 4 + 3);
    EXPECT_EQ(alpha, upper + lower + 2); // the two ordinal indicators have no case
    EXPECT_EQ(digit, 10);
    EXPECT_FALSE(IsCharAlpha('\xB2')); // superscript two is not a letter ...
    EXPECT_FALSE(IsCharDigit('\xB2')); // ... nor a decimal digit
}
