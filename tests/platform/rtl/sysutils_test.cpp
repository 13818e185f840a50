/*
 * Checks string, number and file-name routines by comparing their results with literal
 * expectations. Larger groups of cases sit in a table walked by a loop, which streams the input
 * into the failure message so that a broken row can be found. String positions count from 1. The
 * editing and searching routines answer a bad index by clipping it or doing nothing, whereas the
 * StrTo conversions without a default throw EConvertError. Bytes above 0x7F stand for single
 * characters of a code page, as the case mappings show, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

// Since positions start at 1, 0 is free to mean "not found", and an empty search text also gives
// 0. PosEx includes its start position in the search: from 4 it finds the second "l" of "hello" at
// 4, from 5 it finds none. A start below 1 is not clipped: "h" stands at 1, yet starts of 0 and -3
// give 0.
TEST(SysUtils, PosAndPosEx) {
    EXPECT_EQ(Pos("lo", "hello"), 4);
    EXPECT_EQ(Pos("h", "hello"), 1);
    EXPECT_EQ(Pos("x", "hello"), 0);
    EXPECT_EQ(Pos("", "hello"), 0);
    EXPECT_EQ(Pos("hello!", "hello"), 0);
    EXPECT_EQ(Pos('l', "hello"), 3);
    // Such a char is negative where char is signed, so both sides have to be compared in the same
    // type.
    EXPECT_EQ(Pos('\xE9', "caf\xE9"), 4);
    EXPECT_EQ(PosEx("l", "hello", 4), 4);
    EXPECT_EQ(PosEx("l", "hello", 5), 0);
    EXPECT_EQ(PosEx('l', "hello", 3), 3);
    EXPECT_EQ(PosEx("h", "hello", 0), 0);
    EXPECT_EQ(PosEx("h", "hello", -3), 0);
    EXPECT_EQ(PosEx("o", "hello", 6), 0);
    EXPECT_EQ(PosEx("o", "", 1), 0);
}

// An index below 1 counts as 1 and does not shorten the count: index -5 with count 2 still gives
// "ab". With INT_MAX, adding index and count would overflow an int, so the count has to be cut to
// the remaining length instead.
TEST(SysUtils, CopyClipsIndexAndCount) {
    const struct {
        int index, count;
        const char* out;
    } cases[] = {{1, 3, "abc"}, {2, 2, "bc"}, {4, 10, "def"},        {6, 1, "f"},
                 {7, 1, ""},    {100, 1, ""}, {0, 2, "ab"},          {-5, 2, "ab"},
                 {3, 0, ""},    {3, -1, ""},  {1, INT_MAX, "abcdef"}};
    for (const auto& c : cases)
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.out) << c.index << "," << c.count;
    EXPECT_EQ(Copy("", 1, 1), "");
}

// Unlike Copy, an index below 1 is not clipped: index 0 with count 2 removes nothing. Only a count
// that runs past the end is cut, so index 5 with count 10 leaves "abcd".
TEST(SysUtils, DeleteIgnoresOutOfRange) {
    const struct {
        int index, count;
        const char* out;
    } cases[] = {{1, 2, "cdef"},   {3, 2, "abef"},    {5, 10, "abcd"},  {6, 1, "abcde"},   {7, 1, "abcdef"},
                 {0, 2, "abcdef"}, {-1, 2, "abcdef"}, {2, 0, "abcdef"}, {2, -3, "abcdef"}, {1, INT_MAX, ""}};
    for (const auto& c : cases) {
        // Delete edits its argument in place, so every row needs a fresh string.
        AnsiString s = "abcdef";
        Delete(s, c.index, c.count);
        EXPECT_EQ(s, c.out) << c.index << "," << c.count;
    }
}

// Insert clips at both ends: an index below 1 puts the text in front, and one beyond the length
// plus 1 appends it, so no call is ignored as it is with Delete.
TEST(SysUtils, InsertClipsIndex) {
    const struct {
        int index;
        const char* out;
    } cases[] = {{1, "XYabc"},  {2, "aXYbc"}, {4, "abcXY"}, {5, "abcXY"},
                 {99, "abcXY"}, {0, "XYabc"}, {-4, "XYabc"}};
    for (const auto& c : cases) {
        AnsiString s = "abc";
        Insert("XY", s, c.index);
        EXPECT_EQ(s, c.out) << c.index;
    }
}

TEST(SysUtils, DelimitersAndStringOfChar) {
    // The first argument is a set of characters, not a substring. Backslashes stand at 3 and 7 and
    // a slash at 5, so the last match of either kind is 7.
    EXPECT_EQ(LastDelimiter("\\/", "C:\\a/b\\c.txt"), 7);
    EXPECT_EQ(LastDelimiter(".", "abc"), 0);
    EXPECT_EQ(LastDelimiter("", "abc"), 0);
    EXPECT_TRUE(IsDelimiter(",;", "a;b", 2));
    EXPECT_FALSE(IsDelimiter(",;", "a;b", 1));
    // Positions 0 and 4 lie just outside the three characters and must give false without a read
    // beyond the string.
    EXPECT_FALSE(IsDelimiter(",;", "a;b", 0));
    EXPECT_FALSE(IsDelimiter(",;", "a;b", 4));
    EXPECT_EQ(StringOfChar('-', 3), "---");
    EXPECT_EQ(StringOfChar('-', 0), "");
    EXPECT_EQ(StringOfChar('-', -2), "");
}

// The ends lose control characters such as 0x01 and 0x1F as well as spaces, while the blank
// between x and y stays.
TEST(SysUtils, TrimRemovesBlanksAndControls) {
    const AnsiString s = " \t\r\n x y\x01 \x1F";
    EXPECT_EQ(Trim(s), "x y");
    EXPECT_EQ(TrimLeft(s), "x y\x01 \x1F");
    EXPECT_EQ(TrimRight(s), " \t\r\n x y");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
    // Non-breaking space (0xA0) and other high bytes are not blanks.
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
}

TEST(SysUtils, CaseMappings) {
    // The plain mappings touch ASCII letters only: z changes while the accented byte beside it
    // stays as it was.
    EXPECT_EQ(UpperCase("abc \xE9z"), "ABC \xE9Z");
    EXPECT_EQ(LowerCase("ABC \xC9Z"), "abc \xC9z");
    // The Ansi versions also map accented letters of the code page, here 0xE9 to 0xC9 and back.
    EXPECT_EQ(AnsiUpperCase(AnsiString("abc \xE9z")), "ABC \xC9Z");
    EXPECT_EQ(AnsiLowerCase(AnsiString("ABC \xC9Z")), "abc \xE9z");
}

// Only the sign of a comparison is part of the contract, so unequal cases are checked against 0
// and not against an exact number. CompareStr goes by byte value, which puts "B" (0x42) before "a"
// (0x61), and a prefix sorts before the longer text.
TEST(SysUtils, Comparisons) {
    EXPECT_EQ(CompareStr("abc", "abc"), 0);
    EXPECT_LT(CompareStr("B", "a"), 0);
    EXPECT_LT(CompareStr("ab", "abc"), 0);
    EXPECT_GT(CompareStr("\xE9", "z"), 0); // high bytes compare unsigned

    EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
    EXPECT_LT(CompareText("apple", "Banana"), 0);
    EXPECT_GT(CompareText("abc", "AB"), 0);
    EXPECT_NE(CompareText("\xE9", "\xC9"), 0); // ASCII only
    EXPECT_TRUE(SameText("Tarvelix", "TARVELIX"));
    EXPECT_FALSE(SameText("Tarvelix", "Tarvelix "));

    EXPECT_EQ(AnsiCompareText("\xC9T\xC9", "\xE9t\xE9"), 0);
    EXPECT_EQ(AnsiCompareText("\x8A"
                              "koda",
                              "\x9A"
                              "KODA"),
              0);
    // An order taken from upper-cased bytes would fail here, because '_' is 0x5F and 'A' is 0x41.
    EXPECT_LT(AnsiCompareText("a_b", "aab"), 0); // punctuation before letters
    // The accented letter sorts after Z, not beside its base letter.
    EXPECT_LT(AnsiCompareText("Z", "\xE9"), 0);
    EXPECT_TRUE(AnsiSameText("\x8C"
                             "uvre",
                             "\x9C"
                             "UVRE"));
    // The sharp s is not expanded to two letters for the comparison.
    EXPECT_FALSE(AnsiSameText("\xDF", "SS"));

    // Case matters only when the letters are otherwise equal, and then lower case comes first. "A"
    // therefore precedes "b" although "a" precedes "A", the reverse of the byte order for "a" and
    // "A".
    EXPECT_LT(AnsiCompareStr("a", "A"), 0);
    EXPECT_LT(AnsiCompareStr("A", "b"), 0);
    EXPECT_GT(AnsiCompareStr("\xC9", "\xE9"), 0);
    EXPECT_GT(AnsiCompareStr("abC", "abc"), 0);
    EXPECT_EQ(AnsiCompareStr("abc", "abc"), 0);
    EXPECT_TRUE(AnsiSameStr("abc", "abc"));
    EXPECT_FALSE(AnsiSameStr("abc", "ABC"));
}

// Without rfReplaceAll only the first match changes: ignoring case, "aXbxc" becomes "a_bxc". An
// empty search text leaves the input alone, and the search resumes after the inserted text, so
// replacing "x" by "xx" ends after one step. Ignoring case includes accented letters.
TEST(SysUtils, StringReplaceFlags) {
    const struct {
        const char *s, *from, *to;
        TReplaceFlags flags;
        const char* out;
    } cases[] = {
        {"a-b-c", "-", "+", rfNone, "a+b-c"},
        {"a-b-c", "-", "+", rfReplaceAll, "a+b+c"},
        {"aXbxc", "x", "", rfReplaceAll, "aXbc"},
        {"aXbxc", "x", "", rfReplaceAll | rfIgnoreCase, "abc"},
        {"aXbxc", "x", "_", rfIgnoreCase, "a_bxc"},
        {"caf\xC9 caf\xE9", "CAF\xE9", "tea", rfReplaceAll | rfIgnoreCase, "tea tea"},
        {"aaaa", "aa", "a", rfReplaceAll, "aa"}, // no rescanning of replaced text
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"", "a", "x", rfReplaceAll, ""},
        {"abc", "abcd", "x", rfReplaceAll, "abc"},
        {"x", "x", "xx", rfReplaceAll, "xx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.out) << c.s << " " << c.from;
}

// The break character stays at the end of the line it closes and may stand beyond maxCol: with a
// limit of 5, "aaaaa " has six characters before the break. A hyphen works the same way, so
// "well-known words" at 6 splits after "well-".
TEST(SysUtils, WrapText) {
    const struct {
        const char* in;
        const char* breakStr;
        const char* breakChars;
        int maxCol;
        const char* out;
    } cases[] = {
        {"the quick brown fox jumps", "\r\n", " ", 10, "the quick \r\nbrown fox \r\njumps"},
        {"aaaaa bbbbb", "\r\n", " ", 5, "aaaaa \r\nbbbbb"},
        {"well-known words", "\r\n", " -", 6, "well-\r\nknown \r\nwords"},
        {"abcdefghij", "\r\n", " ", 3, "abcdefghij"}, // no break character: left whole
        {"abcdefghij xy", "\r\n", " ", 3, "abcdefghij \r\nxy"},
        {"aaa\r\nbbb ccc", "\r\n", " ", 5, "aaa\r\nbbb \r\nccc"}, // existing breaks restart the count
        {"Dr. Smith's car.", "\r", "\t -.", 8, "Dr. \rSmith's \rcar."},
        {"short", "\r\n", " ", 45, "short"},
        {"", "\r\n", " ", 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapText(c.in, c.breakStr, c.breakChars, c.maxCol), c.out) << c.in;

    const AnsiString longLine =
        "one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
    // The short form supplies its own break text and limit. The first line has 45 characters
    // including its trailing space, and "ten" would have brought it to 48.
    EXPECT_EQ(WrapText(longLine), "one two three four five six seven eight nine \r\n"
                                  "ten eleven twelve thirteen fourteen");
}

TEST(SysUtils, Quoting) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");

    EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
    EXPECT_EQ(AnsiDequotedStr("''", '\''), "");
    // Text that does not start with the quote, or never closes it, comes back unchanged. Once the
    // closing quote is found, whatever follows is dropped.
    EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
    EXPECT_EQ(AnsiDequotedStr("'open", '\''), "'open");
    EXPECT_EQ(AnsiDequotedStr("'a' tail", '\''), "a");
    EXPECT_EQ(AnsiDequotedStr("", '\''), "");

    // The extracting version consumes its source: the quoted part is returned with its doubled
    // quote reduced to one, and src keeps ",rest" for the caller to go on with. Unquoted text
    // gives an empty result and leaves src alone. An unterminated quote takes everything to the
    // end, where AnsiDequotedStr would return the text whole.
    AnsiString src = "\"a\"\"b\",rest";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "a\"b");
    EXPECT_EQ(src, ",rest");
    src = "none";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "");
    EXPECT_EQ(src, "none");
    src = "\"unterminated";
    EXPECT_EQ(AnsiExtractQuotedStr(src, '"'), "unterminated");
    EXPECT_EQ(src, "");

    // Quoting and dequoting must be exact inverses, above all for values that themselves begin or
    // end with a quote.
    for (const AnsiString s : {"", "x", "'", "''", "a'b'c", "'start", "end'"})
        EXPECT_EQ(AnsiDequotedStr(QuotedStr(s), '\''), s) << s;
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF. Only that order forms a pair, so
// "\n\r" counts as two breaks, and "\r\r\n" is a lone CR followed by a pair.
TEST(SysUtils, AdjustLineBreaks) {
    EXPECT_EQ(AdjustLineBreaks("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(AdjustLineBreaks("\n\n"), "\r\n\r\n");
    EXPECT_EQ(AdjustLineBreaks("\r\r\n"), "\r\n\r\n");
    EXPECT_EQ(AdjustLineBreaks("\n\r"), "\r\n\r\n");
    EXPECT_EQ(AdjustLineBreaks("plain"), "plain");
}

TEST(SysUtils, IntToStrAndHex) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    // INT_MIN has no positive counterpart in an int, so a conversion that simply negates its
    // argument would overflow.
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
    EXPECT_EQ(IntToStr(Int64{-9223372036854775807LL - 1}), "-9223372036854775808");
    EXPECT_EQ(IntToStr(UInt64{18446744073709551615ULL}), "18446744073709551615");
    EXPECT_EQ(IntToStr(std::size_t{7}), "7");
    EXPECT_EQ(IntToStr(static_cast<short>(-3)), "-3");

    // The second argument is a minimum width: it pads with zeros but never cuts digits. Negative
    // values show the full width of their type, 8 digits for an int and 16 for an Int64.
    EXPECT_EQ(IntToHex(255, 2), "FF");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x1ABC, 1), "1ABC");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(Int64{-1}, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(Int64{0x123456789A}, 12), "00123456789A");
    EXPECT_EQ(IntToHex(0xDEADBEEFu, 8), "DEADBEEF");
}

// Leading blanks, one sign and a "$" or "0x" prefix are accepted, with the sign before the prefix.
// Hexadecimal input may fill all 32 bits, so "$FFFFFFFF" is -1, while decimal input must stay
// within the signed range.
TEST(SysUtils, StrToIntAcceptsTheIntegerForms) {
    const struct {
        const char* in;
        Integer out;
    } cases[] = {{"0", 0},
                 {"123", 123},
                 {"-123", -123},
                 {"+7", 7},
                 {"  42", 42},
                 {"\t5", 5},
                 {"007", 7},
                 {"$FF", 255},
                 {"$ff", 255},
                 {"0x1F", 31},
                 {"0X1f", 31},
                 {"-$10", -16},
                 {"$FFFFFFFF", -1},
                 {"$80000000", INT_MIN},
                 {"2147483647", INT_MAX},
                 {"-2147483648", INT_MIN}};
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(c.in), c.out) << c.in;
        // No row expects 99, so the later comparison proves that the call wrote v.
        Integer v = 99;
        EXPECT_TRUE(TryStrToInt(c.in, v)) << c.in;
        EXPECT_EQ(v, c.out);
    }
}

// Blanks are allowed in front but not behind or inside, and a sign may not follow the prefix. The
// numeric rows lie just past each limit: "$100000000" needs 33 bits.
TEST(SysUtils, StrToIntRejectsWithThePlatformMessage) {
    for (const char* bad : {"", " ", "-", "+", "$", "0x", "12 ", "1 2", "12a", "a12", "1.5", "2147483648",
                            "-2147483649", "$100000000", "99999999999999999999", "--1", "$-1", "0x 1"}) {
        // A failed conversion must leave the output variable untouched.
        Integer v = 99;
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
        EXPECT_EQ(v, 99) << bad;
        EXPECT_EQ(StrToIntDef(bad, -7), -7) << bad;
        // Caught by hand because the message is checked too; it repeats the input in quotes, even
        // when that is empty or blank.
        try {
            StrToInt(bad);
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), AnsiString("'") + bad + "' is not a valid integer value");
        }
    }
    EXPECT_EQ(StrToIntDef("12", -7), 12);
}

TEST(SysUtils, StrToInt64Range) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    // This value is 2^32, which would be lost if the parser passed through a 32-bit integer.
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    // One above the signed maximum in decimal, then a hexadecimal value that needs 65 bits: both
    // fall back to the default.
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 5), 5);
    EXPECT_EQ(StrToInt64Def("$10000000000000000", 5), 5);
    Int64 v = 0;
    EXPECT_TRUE(TryStrToInt64(" -0x10", v));
    EXPECT_EQ(v, -16);
    EXPECT_THROW(StrToInt64("1e3"), EConvertError);
}

// The words match in any case, and a number is true when it is not 0, so both spellings that
// BoolToStr produces can be read back.
TEST(SysUtils, Booleans) {
    EXPECT_TRUE(StrToBool("True"));
    EXPECT_TRUE(StrToBool("TRUE"));
    EXPECT_FALSE(StrToBool("false"));
    EXPECT_TRUE(StrToBool("-1"));
    EXPECT_TRUE(StrToBool("2"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_TRUE(StrToBoolDef("maybe", true));
    EXPECT_FALSE(StrToBoolDef("maybe", false));
    try {
        StrToBool("yes");
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'yes' is not a valid boolean value");
    }
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false), "0");
    EXPECT_EQ(BoolToStr(true, true), "True");
    EXPECT_EQ(BoolToStr(false, true), "False");
}

// The split falls after the last backslash, slash or colon, so in each row filePath followed by
// name restores the path. The directory drops its final delimiter except where that would damage a
// root or drive: "C:\" and "C:" stay whole. The extension begins at the last dot of the name
// alone, so "dir.d/file" has none and ".ini" is all extension.
TEST(SysUtils, FileNameParts) {
    const struct {
        const char *path, *name, *filePath, *dir, *ext;
    } cases[] = {
        {"C:\\Data\\Pupils.dat", "Pupils.dat", "C:\\Data\\", "C:\\Data", ".dat"},
        {"/home/u/data/pupils.dat", "pupils.dat", "/home/u/data/", "/home/u/data", ".dat"},
        {"data\\sub/file.tar.gz", "file.tar.gz", "data\\sub/", "data\\sub", ".gz"},
        {"C:file.txt", "file.txt", "C:", "C:", ".txt"},
        {"C:\\", "", "C:\\", "C:\\", ""},
        {"/", "", "/", "/", ""},
        {"\\", "", "\\", "\\", ""},
        {"file", "file", "", "", ""},
        {"dir.d/file", "file", "dir.d/", "dir.d", ""},
        {"dir.d\\file", "file", "dir.d\\", "dir.d", ""},
        {"folder/", "", "folder/", "folder", ""},
        {".ini", ".ini", "", "", ".ini"},
        {"name.", "name.", "", "", "."},
        {"a:b/c", "c", "a:b/", "a:b", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
        EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}

// The new extension brings its own dot. Only the last one is replaced, a name without one gains
// it, and a dot in a directory name is left alone.
TEST(SysUtils, ChangeFileExt) {
    EXPECT_EQ(ChangeFileExt("C:\\Data\\Pupils.dat", ".bak"), "C:\\Data\\Pupils.bak");
    EXPECT_EQ(ChangeFileExt("/tmp/report", ".txt"), "/tmp/report.txt");
    EXPECT_EQ(ChangeFileExt("a.b/c", ".x"), "a.b/c.x");
    EXPECT_EQ(ChangeFileExt("a.b\\c.d", ""), "a.b\\c");
    EXPECT_EQ(ChangeFileExt("archive.tar.gz", ".zip"), "archive.tar.zip");
}

// An added delimiter copies the last one in the path: "a\b/c" gains a slash and "a/b\c" a
// backslash. With none to copy it is a slash, except after a drive colon. One already present is
// not doubled.
TEST(SysUtils, TrailingPathDelimiter) {
    const struct {
        const char *in, *included, *excluded;
    } cases[] = {
        {"C:\\Data", "C:\\Data\\", "C:\\Data"},
        {"C:\\Data\\", "C:\\Data\\", "C:\\Data"},
        {"/home/u", "/home/u/", "/home/u"},
        {"/home/u/", "/home/u/", "/home/u"},
        {"data", "data/", "data"},
        {"C:", "C:\\", "C:"},
        {"a\\b/c", "a\\b/c/", "a\\b/c"},
        {"a/b\\c", "a/b\\c\\", "a/b\\c"},
        {"", "/", ""},
        {"/", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.in), c.included) << c.in;
        EXPECT_EQ(ExcludeTrailingPathDelimiter(c.in), c.excluded) << c.in;
    }
}

// Case is ignored, accented letters included, and both kinds of slash count as equal.
TEST(SysUtils, SameFileName) {
    EXPECT_TRUE(SameFileName("C:\\Data\\PUPILS.DAT", "c:/data/pupils.dat"));
    EXPECT_TRUE(SameFileName("caf\xC9.txt", "CAF\xE9.TXT"));
    EXPECT_FALSE(SameFileName("a.dat", "a.da"));
    EXPECT_FALSE(SameFileName("a.dat", "b.dat"));
}
