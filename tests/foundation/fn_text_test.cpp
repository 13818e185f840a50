/*
 * Checks the string and string-list helpers by comparing exact results for fixed inputs. The tests
 * share no state, and larger sets of cases sit in tables whose loops name the failing case through
 * SCOPED_TRACE. Some helpers return a new text, while others, such as SetBetween, JustifyString
 * and chop, change their argument, so those tests check the variable after the call.
 */
#include <gtest/gtest.h>

#include "foundation/fn_text.h"
#include "platform/rtl/classes.h"

namespace {

// The columns before and befor differ where the separator is missing: GetBefore then returns the
// whole text and GetBefor an empty one. With several separators the first one splits, so a::b::c
// gives a and b::c.
struct PartCase {
    const char* text;
    const char* sep;
    const char* before;
    const char* befor;
    const char* after;
};

TEST(FnText, PartsAroundASeparator) {
    const PartCase cases[] = {
        {"key=value", "=", "key", "key", "value"},
        {"no separator", "=", "no separator", "", ""},
        {"a::b::c", "::", "a", "a", "b::c"},
        {"=start", "=", "", "", "start"},
        {"", "=", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetBefore(c.text, c.sep), c.before);
        EXPECT_EQ(GetBefor(c.text, c.sep), c.befor);
        EXPECT_EQ(GetAfter(c.text, c.sep), c.after);
    }
    EXPECT_EQ(GetBefore("a;b", ';'), "a");
    EXPECT_EQ(GetAfter("a;b", ';'), "b");
}

TEST(FnText, BetweenSeparators) {
    EXPECT_EQ(GetBetween("L:10;T:20;", "T:", ";"), "20");
    EXPECT_EQ(GetBetween("x]y[z", "[", "]"), "") << "second separator only before the first";
    EXPECT_EQ(GetBetween("abc", "[", "]"), "");
    EXPECT_EQ(GetBetween("<a>", '<', '>'), "a");

    AnsiString s = "L:10;T:20;";
    // The text between the separators is replaced and the separators themselves stay.
    SetBetween(s, "99", "T:", ";");
    EXPECT_EQ(s, "L:10;T:99;");
    SetBetween(s, "1", "W:", ";");
    EXPECT_EQ(s, "L:10;T:99;") << "missing separator leaves the text";
}

TEST(FnText, Slashes) {
    EXPECT_EQ(AddSlash(""), "/");
    EXPECT_EQ(AddSlash("/home/x"), "/home/x/");
    EXPECT_EQ(AddSlash("/home/x/"), "/home/x/");
    EXPECT_EQ(AddSlash("\\home\\x\\"), "\\home\\x\\") << "an older folder's backslash is a separator too";
    EXPECT_EQ(AddSlash("\\\\office\\school"), "\\\\office\\school\\") << "a network name keeps its form";
    EXPECT_EQ(DelSlash("a\\"), "a");
    EXPECT_EQ(DelSlash("a/"), "a");
    // One trailing slash goes per call, not the whole run.
    EXPECT_EQ(DelSlash("a\\\\"), "a\\");
    EXPECT_EQ(DelFirstSlash("/a"), "a");
    EXPECT_EQ(DelFirstSlash("\\a"), "a");
    EXPECT_EQ(AddForwardSlash(""), "/");
    EXPECT_EQ(AddForwardSlash("a/"), "a/");
}

TEST(FnText, TrimmingGivenCharacters) {
    EXPECT_EQ(Trim("--a-b--", '-'), "a-b");
    EXPECT_EQ(TrimLeft("--a--", '-'), "a--");
    EXPECT_EQ(TrimRight("--a--", '-'), "--a");
    EXPECT_EQ(Trim("-+-a+-", '-', '+'), "a");
    EXPECT_EQ(TrimBtmCR("\r\nabc\r\n\r"), "\r\nabc");
    EXPECT_EQ(TrimCR("\r\nabc\n\r"), "abc");
}

TEST(FnText, TrimLinesAndEmptyLines) {
    TStringList list;
    // Five lines go in. TrimLines drops the blank ones at the top and bottom but keeps the one in
    // the middle, which leaves three; RemoveEmptyLines then takes that one out as well.
    list.SetText("  \r\nfirst  \r\n\r\nsecond\t\r\n \r\n");
    TrimLines(list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "first");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2], "second");
    RemoveEmptyLines(list);
    EXPECT_EQ(list.Text(), "first\r\nsecond\r\n");
}

TEST(FnText, ListsAndTexts) {
    TStringList list;
    list.Add("a");
    list.Add("b");
    // The separator also follows the last item.
    EXPECT_EQ(ListToStr(list, ";"), "a;b;");
    // The list still holds a and b here; a count of 3 shows they are replaced, not added to.
    StrToList(list, "|", "x|y|z");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2], "z");

    // 25 characters at 10 per page make pages of 10, 10 and 5, and the return value is the page
    // count.
    EXPECT_EQ(StrToPage("1234567890123456789012345", list, 10), 3);
    EXPECT_EQ(list[0], "1234567890");
    EXPECT_EQ(list[2], "12345");

    list.Clear();
    AppendIndentSL(list, "one\r\ntwo", 2);
    AppendSL(list, "three");
    EXPECT_EQ(list.Text(), "  one\r\n  two\r\nthree\r\n");
    IndentSL(list, 1);
    EXPECT_EQ(list[2], " three");
    EXPECT_EQ(Indent(0), "");
    EXPECT_EQ(Indent(3), "   ");
}

TEST(FnText, ExtractStringsKeepsEmptyItems) {
    TStringList list;
    EXPECT_EQ(ExtractStrings2(",", " ", "a,,b", list), 3);
    EXPECT_EQ(list[1], "");
    list.Clear();
    // Blanks before an item are skipped but those after it stay, hence "x ". A comma inside single
    // or double quotes does not split, and the quotes remain part of the item.
    EXPECT_EQ(ExtractStrings2(",", " ", "  x , \"p,q\",'r,s'", list), 3);
    EXPECT_EQ(list[0], "x ");
    EXPECT_EQ(list[1], "\"p,q\"");
    EXPECT_EQ(list[2], "'r,s'");
    list.Clear();
    EXPECT_EQ(ExtractStrings2(";", "", "a\r\nb;", list), 2);
}

struct AlignCase {
    const char* text;
    int width;
    TJAlignment align;
    char fill;
    const char* expected;
};

TEST(FnText, AlignString) {
    // Centring abc in 10 leaves 7 fill characters, and the odd one goes to the left: 4 and 3. A
    // text wider than the field is returned whole. With a tab or comma as fill the width is
    // ignored and a single separator follows the text.
    const AlignCase cases[] = {
        {"abc", 6, jaLeft, '.', "abc..."},
        {"abc", 6, jaRight, '.', "...abc"},
        {"abc", 10, jaCenter, '.', "....abc..."},
        {"abc", 2, jaCenter, '.', "abc"},
        {"abcdef", 3, jaLeft, ' ', "abcdef"},
        {"a b c", 7, jaJustify, ' ', "a  b  c"},
        {"abc", 10, jaLeft, '\t', "abc\t"},
        {"abc", 10, jaLeft, ',', "\"abc\","},
        // Quotes inside a comma-separated field are doubled so the row stays intact.
        {"say \"hi\"", 10, jaLeft, ',', "\"say \"\"hi\"\"\","},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(AlignString(c.text, c.width, c.align, c.fill), c.expected);
    }
    // Unlike AlignString, this one cuts a text that is too long.
    EXPECT_EQ(AlignStrChop("abcdef", 4, jaLeft, ' '), "abcd");
}

TEST(FnText, JustifyString) {
    AnsiString s = "a b c";
    EXPECT_EQ(JustifyString(s, 7), 2);
    EXPECT_EQ(s, "a  b  c");
    s = "  one two three ";
    // The return value is the number of blanks added. Trimmed, the text has 13 characters, so 16
    // needs 3 more; the gaps become 3 and 2 wide, with the extra blank in the earlier gap. A
    // single word has no gap to widen and gives 0.
    EXPECT_EQ(JustifyString(s, 16), 3);
    EXPECT_EQ(s, "one   two  three");
    s = "  single  ";
    EXPECT_EQ(JustifyString(s, 20), 0);
    EXPECT_EQ(s, "single");
}

TEST(FnText, TabsAndLines) {
    EXPECT_EQ(MakeLine(3), "\x97\x97\x97");
    // The longest first column is abcd with 4 characters, and one is added as a gap. Lines without
    // a tab do not count, so the text none gives 0.
    EXPECT_EQ(TabulaColumn1MaxLength("ab\tc\r\nabcd\te\r\nnone"), 5);
    EXPECT_EQ(TabulaColumn1MaxLength("none"), 0);
    // At width 5, ab gets three blanks. Nothing follows the tab after xyz, so no padding is left
    // at that line's end.
    EXPECT_EQ(ReplaceTabsWithSpaces("ab\tc\r\nxyz\t\r\nplain\r\n", 5), "ab   c\r\nxyz\r\nplain\r\n");
}

TEST(FnText, StrToMemoWraps) {
    // A break is a bare carriage return placed after the blank, which stays on the upper line.
    EXPECT_EQ(StrToMemo("aaa bbb ccc", 5), "aaa \rbbb \rccc");
    EXPECT_EQ(StrToMemo("one\x1Atwo", 80), "one\r\ntwo");
    EXPECT_EQ(StrToMemo("\"aa bb cc\" dd", 4), "\"aa bb cc\" \rdd") << "no break inside quotes";
}

TEST(FnText, NamesAndNumbers) {
    EXPECT_EQ(TitleString("hELLO wORLD"), "Hello World");
    EXPECT_EQ(VarNameToStr("StartDate", " "), "Start Date");
    EXPECT_EQ(VarNameToStr("Day2", "_"), "Day_2");
    // The digits run 0-9, A-Z, a-z, so 61 = 10 + 26 + 25 is the last one, z.
    EXPECT_EQ(utoa62(61, 62), "z");
    EXPECT_EQ(utoa62(0, 10), "0");
    EXPECT_EQ(utoa62(5, 1), "101") << "base 1 is treated as 2";
    EXPECT_EQ(utoa62(255, 16), "FF");
    EXPECT_EQ(reverse("abc"), "cba");
    AnsiString s = "ab";
    EXPECT_EQ(chop(s), 'b');
    EXPECT_EQ(s, "a");
    s.clear();
    // On an empty string chop returns a zero character instead of reading before the start.
    EXPECT_EQ(chop(s), '\0');
}

} // namespace
